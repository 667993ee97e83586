// The simulated exam in the real host with its mock capture devices, on the seeded quick paper:
// the resident memory of the host's process tree after the whole exam against after the first
// item (nothing should pile up from item to item), and the time from the last item's stop to the
// result screen. Run under a display: xvfb-run -a node bench/exam_bench.mjs
import { KestrixServer } from '../server/tests/kestrix_server.mjs';
import { signIn } from '../host/tests/e2e/app_fixture.mjs';
import { answerItem, enterExam, pathIs, speakOnTopic } from '../host/tests/e2e/exam_driver.mjs';
import { Harness } from '../host/tests/e2e/webdriver.mjs';
import { label, ratioLines, setting, spread } from './figures.mjs';
import { treeRssKiB } from './process_tree.mjs';

// A whole exam takes about two and a half minutes, most of it the prompts' own length.
const EXAMS = setting('BENCH_EXAMS', 3, 1);
// Memory is read once the page has settled after a screen change.
const SETTLE_MS = 2000;
const settle = () => new Promise((resolve) => setTimeout(resolve, SETTLE_MS));

async function oneExam(server) {
  const harness = await Harness.start({ args: ['--mock-capture-devices'] });
  try {
    const session = await harness.newSession();
    await signIn(session, server.origin, server.demoPassword);
    await enterExam(session);
    await answerItem(session, '/multi-syllable', /单音节测试提交成功/);
    await settle();
    const afterFirstMiB = treeRssKiB(await harness.appPid()) / 1024;
    await answerItem(session, '/read-essay', /多音节测试提交成功/);
    await answerItem(session, '/topic-speaking', /短文测试提交成功/);
    await speakOnTopic(session);
    const stopped = performance.now();
    await pathIs(session, '/result', 300_000);
    const toResultMs = performance.now() - stopped;
    await settle();
    return { afterFirstMiB, afterAllMiB: treeRssKiB(await harness.appPid()) / 1024, toResultMs };
  } catch (error) {
    // What the app got to (its processes, its log's end) goes with the failure.
    console.error(await harness.diagnostics());
    throw error;
  } finally {
    await harness.stop();
  }
}

const server = await KestrixServer.start();
process.on('exit', () => server.process.kill('SIGTERM'));
const exams = [];
for (let run = 0; run < EXAMS; run++) exams.push(await oneExam(server));
await server.stop();

console.log(`exam: ${EXAMS} whole exam${EXAMS === 1 ? '' : 's'} on the quick paper in the host, each in a fresh app`);
console.log(
  ratioLines(
    'process tree memory after the whole exam',
    exams.map((exam) => exam.afterAllMiB),
    'after the first item',
    exams.map((exam) => exam.afterFirstMiB),
    { digits: 0, unit: 'MiB', goal: '<= 1.2x' },
  ),
);
console.log(`${label('last item stopped to the result screen')} ${spread(exams.map((exam) => exam.toResultMs / 1000), { digits: 1, unit: 's' })}`);
