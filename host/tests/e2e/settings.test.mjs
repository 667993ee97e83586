// The settings screen inside the real host: the system information and device lists it shows are
// the host's own answers, and "打开日志目录" hands the real log folder to the desktop's opener.
//
// Run from the repository root with the rest of the desktop suite: xvfb-run -a node --test host/tests/e2e/
// No server is needed: the page's own requests may fail, the host commands are what is checked.
import assert from 'node:assert/strict';
import { chmod, mkdir, mkdtemp, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, describe, test } from 'node:test';

import { useApp } from './app_fixture.mjs';
import { repoRoot, waitFor } from './webdriver.mjs';

// The desktop's opener, replaced on PATH by one that writes down what it was asked to open.
const stubDir = await mkdtemp(path.join(tmpdir(), 'kestrix-e2e-opener-'));
const openedFile = path.join(stubDir, 'opened.txt');
await writeFile(path.join(stubDir, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> "${openedFile}"\n`);
await chmod(path.join(stubDir, 'xdg-open'), 0o755);
after(() => rm(stubDir, { recursive: true, force: true }));

const screenshotDir = process.env.KESTRIX_E2E_SCREENSHOTS ?? path.join(repoRoot, 'build', 'ui-e2e', 'screenshots');

async function saveScreenshot(session, name) {
  await mkdir(screenshotDir, { recursive: true });
  const png = await session.command('GET', '/screenshot');
  await writeFile(path.join(screenshotDir, `${name}.png`), Buffer.from(png, 'base64'));
}

const textOf = async (session, selector) => ((await session.textOf(selector)) ?? '').trim();

// The shown text once it matches: tags zoom in, and WebDriver reads no text while they do.
async function expectText(session, selector, expected) {
  const matches = (text) => (expected instanceof RegExp ? expected.test(text) : text === expected);
  await waitFor(`${selector} to read ${expected}`, async () => (matches(await textOf(session, selector)) ? true : undefined), {
    timeoutMs: 5000,
  }).catch(() => {});
  const text = await textOf(session, selector);
  if (expected instanceof RegExp) assert.match(text, expected, selector);
  else assert.equal(text, expected, selector);
}

// A closing dropdown or a passing toast may lie over the tab for a moment: a click it intercepts
// is tried again.
async function openTab(session, name) {
  await waitFor(`the ${name} tab to take a click`, async () => {
    const tab = await session.find(`#tab-${name}`);
    if (tab === undefined) return undefined;
    await session.click(tab);
    return true;
  });
}

describe('the settings screen in the host', () => {
  const app = useApp(() => ({ env: { PATH: `${stubDir}:${process.env.PATH}` } }));

  test('shows the system information and the device lists the host answers', async () => {
    const { session } = app;
    // The guard asks only for a token and the layout for a named learner.
    await session.execute(
      `localStorage.setItem('token', 'desktop-e2e'); localStorage.setItem('userInfo', JSON.stringify({ name: '学员' }));
       localStorage.removeItem('setting_env_cache'); localStorage.removeItem('setting_device_cache');`,
    );
    await session.navigate('app://localhost/setting');
    const os = await waitFor('the system information', async () => (await textOf(session, '[data-testid="env-os"]')) || undefined);

    const info = await session.call('get_system_info');
    assert.equal(info.ok, true, JSON.stringify(info));
    assert.equal(os, `${info.value.os} ${info.value.osVersion}`.trim());
    await expectText(session, '[data-testid="env-computer-type"]', info.value.computerType);
    await expectText(session, '[data-testid="env-architecture"]', info.value.architecture);
    await expectText(session, '[data-testid="env-hostname"]', info.value.hostname);
    await expectText(session, '[data-testid="env-network-type"]', info.value.networkType);
    const network = await session.call('check_network');
    await expectText(session, '[data-testid="env-network-status"]', network.value.connected ? /^已连接（\d+ms）$/ : /^未连接$/);
    await saveScreenshot(session, 'desktop-setting-env');

    const audio = await session.call('get_audio_devices');
    const video = await session.call('get_video_devices');
    assert.equal(audio.value.success, true);
    const entries = JSON.parse(audio.value.data);
    const cameras = JSON.parse(video.value.data);
    const mics = entries.filter((entry) => entry.kind === 'audioinput');
    const speakers = entries.filter((entry) => entry.kind === 'audiooutput');
    const preselected = (list) => (list.find((entry) => entry.isDefault) ?? list[0])?.label;

    await openTab(session, 'device');
    await waitFor('the device lists', () => session.find('[data-testid="current-mic"]'));
    await expectText(session, '[data-testid="current-mic"]', preselected(mics) ?? '未选择');
    await expectText(session, '[data-testid="current-speaker"]', preselected(speakers) ?? '默认输出');
    const optionLabels = (selectTestId) =>
      session.execute(
        `const select = document.querySelector('[data-testid="' + arguments[0] + '"]');
         const id = select && select.querySelector('[aria-controls]')?.getAttribute('aria-controls');
         const list = id ? document.getElementById(id) : null;
         return list ? [...list.querySelectorAll('.el-select-dropdown__item')].map((item) => item.textContent.trim()) : [];`,
        [selectTestId],
      );
    // The kit renders a select's options when it is first opened.
    for (const [testId, list] of [
      ['mic-select', mics],
      ['speaker-select', speakers],
      ['camera-select', cameras],
    ]) {
      await session.click(await session.find(`[data-testid="${testId}"]`));
      const labels = await waitFor(`the options of ${testId}`, async () => {
        const shown = await optionLabels(testId);
        return shown.length === list.length ? shown : undefined;
      });
      assert.deepEqual(labels, list.map((entry) => entry.label), testId);
      await session.click(await session.find('#tab-device'));
    }
    await saveScreenshot(session, 'desktop-setting-device');
  });

  test('"打开日志目录" asks the desktop to open the real log folder', async () => {
    const { session } = app;
    await openTab(session, 'feedback');
    const link = await waitFor('the log folder link', () =>
      session.execute(
        `return [...document.querySelectorAll('.el-link')].find((link) => link.textContent.includes('打开日志目录')) ? true : undefined`,
      ),
    );
    assert.equal(link, true);
    await session.execute(
      `[...document.querySelectorAll('.el-link')].find((link) => link.textContent.includes('打开日志目录')).click()`,
    );
    const logDir = await session.call('get_log_dir');
    const opened = await waitFor('the opener to be asked', async () => {
      const text = await readFile(openedFile, 'utf8').catch(() => '');
      return text ? text.trim().split('\n') : undefined;
    });
    assert.deepEqual(opened, [logDir.value]);
    assert.equal(logDir.value, path.join(app.harness.dataRoot, 'logs'));
  });

  test('the computer tab shows the kept recordings and clears them once confirmed', async () => {
    const { session } = app;
    const root = app.harness.dataRoot;
    // Two answers saved as the page saves them (still unsent), one older that went out, and a note
    // the learner left in a recording folder.
    for (const name of ['a', 'b']) {
      const saved = await session.call('save_recording', { fileName: name, data: [1, 2, 3, 4], recordingType: 'read_essay' });
      assert.equal(saved.ok, true, saved.error);
    }
    const older = path.join(root, '20250314', '09-05');
    await mkdir(older, { recursive: true });
    await writeFile(path.join(older, 'read_essay_sent.wav'), Buffer.alloc(3 * 1024 * 1024));
    await writeFile(path.join(older, 'notes.txt'), 'kept');

    for (const theme of ['dark', 'light']) {
      await session.execute(
        `localStorage.setItem('token', 'desktop-e2e'); localStorage.setItem('userInfo', JSON.stringify({ name: '学员' }));
         localStorage.setItem('app-theme', arguments[0]);`,
        [theme],
      );
      await session.navigate('app://localhost/setting?tab=device');
      await expectText(session, '[data-testid="kept-recordings"]', '3 个，共 3.0 MB（2 个待上传）');
      await saveScreenshot(session, `desktop-setting-recordings-${theme}`);
    }

    await session.click(await session.find('[data-testid="clear-recordings"]'));
    const confirm = await waitFor('the confirmation', () => session.find('.el-message-box .el-button--primary'));
    await new Promise((resolve) => setTimeout(resolve, 400)); // the dialog fades in
    await saveScreenshot(session, 'desktop-setting-recordings-confirm-light');
    await session.click(confirm);
    await expectText(session, '[data-testid="kept-recordings"]', '0 个，共 0 B');
    const left = (await readdir(root, { recursive: true })).filter((entry) => !entry.startsWith('logs')).sort();
    assert.deepEqual(left, ['20250314', path.join('20250314', '09-05'), path.join('20250314', '09-05', 'notes.txt')]);
  });
});
