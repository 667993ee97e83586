// The login screen's background drifts for ever; under Xvfb every frame of it makes the host's
// main thread wait on the X server, which would then be timed along with whatever the page asks
// of the host. Held still, the page's calls are timed alone. A style rule rather than pausing the
// running animations, so that it also holds what the page starts after it was given.
export const holdStill = (session) =>
  session.execute(`const style = document.createElement('style');
    style.textContent = '*, *::before, *::after { animation-play-state: paused !important; }';
    document.head.append(style);`);
