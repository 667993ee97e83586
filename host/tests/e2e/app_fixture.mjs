// What every end-to-end group needs from the running app: a driver and session per group, and a
// wait for the UI to be up.
import assert from 'node:assert/strict';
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

/** Signs the demo learner in through the server and keeps the session as the login screen does. */
export async function signIn(session, origin, password) {
  const reply = await fetch(`${origin}/pcapi/pc_user/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ mobile: '13800138000', password }),
  }).then((answer) => answer.json());
  assert.equal(reply.code, 1, reply.msg);
  const user = reply.data.userInfo;
  await session.execute(
    `const [token, user] = arguments;
     localStorage.setItem('token', token);
     localStorage.setItem('userId', String(user.id));
     localStorage.setItem('userInfo', JSON.stringify({ ...user, userId: String(user.id), name: user.nickname || '学员' }));`,
    [user.token, user],
  );
  return user;
}
