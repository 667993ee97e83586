// One answer streamed over the speech service's WebSocket, as the engine streams it: the start
// message, the audio pieces, then the stop message. Needs Node's WebSocket (on Node 20, run with
// --experimental-websocket).

// Resolves with the milliseconds from the stop message to the final result (`waited`) and the
// result's payload. `start` is the StartEvaluation message's text; `paceMs` 0 sends the pieces as
// fast as the socket takes them.
export function streamAnswer(url, start, pieces, paceMs = 0) {
  return new Promise((resolve, reject) => {
    const socket = new WebSocket(url);
    let stoppedAt = 0;
    socket.onopen = () => socket.send(start);
    socket.onmessage = async (event) => {
      const { header, payload } = JSON.parse(event.data);
      if (header.name === 'EvaluationStarted') {
        for (const piece of pieces) {
          socket.send(piece);
          if (paceMs) await new Promise((wake) => setTimeout(wake, paceMs));
        }
        stoppedAt = performance.now();
        socket.send(JSON.stringify({ header: { name: 'StopEvaluation', namespace: 'SpeechEvaluation' } }));
      } else if (header.name === 'EvaluationResult') {
        resolve({ waited: performance.now() - stoppedAt, result: payload });
        socket.close();
      } else if (header.name === 'EvaluationError') {
        reject(new Error(`${header.status} ${header.statusText}`));
      }
    };
    socket.onerror = () => reject(new Error('socket error'));
  });
}
