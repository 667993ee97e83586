// A client of the speech-evaluation service of kestrix-server, as the engine speaks to it: a token
// signed with the development application's secret, then an answer streamed over the WebSocket.
// Needs Node's WebSocket (on Node 20, run with --experimental-websocket).
import { createHmac } from 'node:crypto';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const speechApp = JSON.parse(await readFile(path.join(repoRoot, 'server/seed/speech_app.json'), 'utf8'));

export const SAMPLE_RATE = 16000;
const PIECE_BYTES = (SAMPLE_RATE * 2 * 300) / 1000; // 300 ms, as the engine sends

// A voiced, syllable-like sound of `seconds`: an answer for when what was said does not matter.
export function hum(seconds = 1) {
  const count = Math.round(seconds * SAMPLE_RATE);
  const pcm = Buffer.alloc(count * 2);
  for (let i = 0; i < count; i++) {
    const t = i / SAMPLE_RATE;
    const envelope = 0.6 + 0.4 * Math.sin(2 * Math.PI * 4 * t);
    pcm.writeInt16LE(Math.round(8000 * envelope * Math.sin(2 * Math.PI * 180 * t)), i * 2);
  }
  return pcm;
}

export async function speechToken(origin) {
  const timestamp = String(Math.floor(Date.now() / 1000));
  const signature = createHmac('sha1', speechApp.appSecret)
    .update(`appID=${speechApp.appId}&timestamp=${timestamp}`)
    .digest('base64');
  const response = await fetch(`${origin}/auth/v2/createToken/${speechApp.appId}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ signature, timestamp, sdk: 'test' }),
  });
  const answer = await response.json();
  if (answer.status !== '00000') throw new Error(`token: ${JSON.stringify(answer)}`);
  return answer.data.token;
}

// Streams one answer: the start message, the audio pieces, then the stop message. Resolves with
// the milliseconds from the stop message to the final result (`waited`) and the result's payload.
// `paceMs` 0 sends the pieces as fast as the socket takes them.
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
    // A server that goes away mid-answer closes the socket without an error.
    socket.onclose = () => reject(new Error('socket closed before the result'));
  });
}

// Evaluates 16 kHz 16-bit mono `pcm` in `mode` ("chapter" against `refText`, or "freedom"),
// streamed in the engine's pieces.
export function evaluateAnswer(origin, token, { mode = 'chapter', refText = '', pcm }, paceMs = 0) {
  const url = `${origin.replace('http', 'ws')}/soe/zh-cmn-Hans-CN/${mode}/v2/ws?Authorization=${token}&sdk=test&version=1&os=linux&deviceId=test`;
  const start = JSON.stringify({
    header: { name: 'StartEvaluation', namespace: 'SpeechEvaluation' },
    payload: { langType: 'zh-cmn-Hans-CN', sampleRate: SAMPLE_RATE, params: { mode, refText } },
  });
  const pieces = [];
  for (let at = 0; at < pcm.length; at += PIECE_BYTES) pieces.push(pcm.subarray(at, at + PIECE_BYTES));
  return streamAnswer(url, start, pieces, paceMs);
}
