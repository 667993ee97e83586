// What every end-to-end group needs from the running app: a driver and session per group, and a
// wait for the UI to be up.
import { after, before } from 'node:test';

import { Harness, waitFor } from './webdriver.mjs';

export const VERSION = '2.7.0';

export const escapeRegex = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// A signed-out start lands on the login screen, which shows "体验版本 V2.7.0"; a version line on
// a card shows "版本 2.7.0".
const VERSION_LINES = [`版本 ${VERSION}`, `体验版本 V${VERSION}`];

export function appVersionShown(session) {
  return waitFor('the version line', async () => {
    const text = await session.textOf('[data-testid="app-version"]');
    return VERSION_LINES.includes(text) ? text : undefined;
  });
}

// Starts a driver, an app session and waits for the UI, for one describe block. `options` go to
// Harness.start, or come from a function called when the group starts.
export function useApp(options = {}) {
  const ctx = {};
  before(async () => {
    ctx.harness = await Harness.start(typeof options === 'function' ? await options() : options);
    ctx.session = await ctx.harness.newSession();
    await appVersionShown(ctx.session);
  });
  after(async () => {
    await ctx.harness?.stop();
  });
  return ctx;
}
