// Drives the simulated exam in the host through WebDriver, as a candidate would: for the desktop
// end-to-end tests and the exam benchmark. The host's mock capture device is the microphone.
import { waitFor } from './webdriver.mjs';

// The seeded quick paper: ten single syllables, nine syllables of words, a short essay, two
// topics, answers of 3 to 15 seconds.
const QUICK_PAPER_ID = '4';
const STEP_TIMEOUT_MS = 60_000;
// Long enough an answer for the evaluation to hear something, short of the quick paper's limits.
const ANSWER_MS = 3000;

const byTestId = (id) => `[data-testid="${id}"]`;

/** Waits for a shown element whose text matches; gives it as WebDriver's element object. */
export function shown(session, selector, text = /./, timeoutMs = STEP_TIMEOUT_MS) {
  return waitFor(
    `${selector} showing ${text}`,
    async () =>
      // WebDriver answers null for nothing found.
      (await session.execute(
        `const [selector, source, flags] = arguments;
         const pattern = new RegExp(source, flags);
         return [...document.querySelectorAll(selector)].find((el) => el.getClientRects().length && pattern.test(el.textContent)) ?? null;`,
        [selector, text.source, text.flags],
      )) ?? undefined,
    { timeoutMs },
  );
}

export const shownTestId = (session, id, text, timeoutMs) => shown(session, byTestId(id), text, timeoutMs);

// Clicking takes the element's id alone.
export const click = (session, element) => session.click(Object.values(element)[0]);

export const clickTestId = async (session, id, text) => click(session, await shownTestId(session, id, text));

export const textOfElement = (session, element) => session.execute('return arguments[0].textContent', [element]);

export const pathIs = (session, wanted, timeoutMs = STEP_TIMEOUT_MS) =>
  waitFor(`the page ${wanted}`, async () => (new URL(await session.url()).pathname === wanted ? true : undefined), {
    timeoutMs,
  });

export const toastShown = (session, text) => shown(session, '.el-message', text);

/**
 * Resolves after a while: the candidate speaking. The wait is the test's own, not a script held
 * open in the page for seconds, which WebKitWebDriver once answered with "Could not parse script
 * result" while the exam was busy.
 */
export const speak = (ms = ANSWER_MS) => new Promise((resolve) => setTimeout(resolve, ms));

/** Where "开始考试" leads, with the quick paper named, through the sound check to item 1. */
export async function enterExam(session) {
  await session.setScriptTimeout(120_000);
  await session.navigate(`app://localhost/test/exam-login?paperId=${QUICK_PAPER_ID}&examType=0&sourcePage=RealExam`);
  await clickTestId(session, 'enter-exam');
  await pathIs(session, '/verify');
  await clickTestId(session, 'verify-next');
  await pathIs(session, '/check-info');
  await clickTestId(session, 'check-confirm');
  await pathIs(session, '/test-voice');
  await clickTestId(session, 'start-sound-check');
  await shownTestId(session, 'sound-check-status', /正在录音/);
  await pathIs(session, '/single-syllable');
}

/** Waits until the item records by itself after its prompt and the learner may finish. */
export async function recordingUnderway(session, timeoutMs = STEP_TIMEOUT_MS) {
  await shownTestId(session, 'shell-mode', /录音/, timeoutMs);
  await shownTestId(session, 'shell-action', /下一题|提交/);
}

/** Answers a reading item and waits for the next one and the item's stored toast. */
export async function answerItem(session, next, stored) {
  await recordingUnderway(session);
  await speak();
  await clickTestId(session, 'shell-action', /下一题/);
  await pathIs(session, next);
  await toastShown(session, stored);
}

/** Item 4: chooses the first topic, speaks once recording starts, and asks to hand the exam in. */
export async function speakOnTopic(session) {
  await clickTestId(session, 'topic-option');
  // The prompt lasts about a minute; recording starts at its end.
  await recordingUnderway(session, 120_000);
  await speak();
  await clickTestId(session, 'shell-action', /提交/);
  const box = '.el-message-box';
  await shown(session, box, /确定要提交考试吗/);
  await click(session, await shown(session, `${box} .el-button--primary`, /确定/));
}
