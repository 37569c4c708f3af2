// The page as a player: the bar over the bottom with the ten scenes, pause,
// seeks and the link to the moment on screen, ?t= to open at a moment, and
// seeks frame-exact: paused after a seek, the picture is the one the page's
// capture mode draws there, and the one demo-capture draws (within what the
// browser's drawing differs from Mesa's).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, afterEach, before, describe, test } from 'node:test';

import { browserNames, faultsOf, launchBrowser, openPage, pageState, screenshot, sleep } from './browser.mjs';
import { difference } from './difference.mjs';
import { decodePng } from './png.mjs';

const kFps = 30;
// A seek forward, a long one, and one back; each a moment of another scene.
const kSeeks = [33, 85, 12.5];
const kMeanLimit = 3;
const kBlockLimit = 16;
const kTimeout = 300000;
const kSceneNames = ['intro', 'info', 'chair', 'chamber1', 'injection', 'info', 'chair', 'chamber1', 'injection', 'info'];

const frameAt = (seconds) => Math.floor((Math.round(seconds * 1000) * kFps + 999) / 1000);
const frameName = (index) => `frame_${String(index).padStart(6, '0')}.png`;

const capturedRgb = (page, i) => page.evaluate((index) => {
  const { rgb } = brolvanePage.captured[index];
  let text = '';
  for (let at = 0; at < rgb.length; at += 0x8000)
    text += String.fromCharCode.apply(null, rgb.subarray(at, at + 0x8000));
  return btoa(text);
}, i).then((text) => Buffer.from(text, 'base64'));

const shownSeconds = (page) => page.evaluate(() => Module._brolvaneShownSeconds());

let desktopDir;
before(() => {
  desktopDir = mkdtempSync(join(tmpdir(), 'brolvane-seeks-'));
  execFileSync(join(process.env.BROLVANE_NATIVE_BIN, 'demo-capture'),
               ['--at', kSeeks.join(','), '--fps', String(kFps), '--out', desktopDir, '--no-video'],
               { stdio: ['ignore', 'ignore', 'ignore'], env: { ...process.env, BROLVANE_NO_DIALOG: '1' } });
});
after(() => {
  rmSync(desktopDir, { recursive: true, force: true });
});

for (const name of browserNames) {
  describe(name, () => {
    let browser;
    before(async () => {
      browser = await launchBrowser(name);
    });
    after(async () => {
      await browser?.close();
    });
    // A page a failed test leaves busy would hold up the next one's.
    afterEach(async () => {
      for (const open of await browser.pages())
        if (open.url() !== 'about:blank')
          await open.close().catch(() => {});
    });

    test('the bar: the ten scenes, the time and the link; pause and seek by the keys', async () => {
      const { page, seen } = await openPage(browser, 'demo');
      assert.match(await page.$eval('#keys', (keys) => keys.textContent), /Space.*Left.*Right.*Home.*F.*Escape/);
      await page.click('#overlay');
      await page.waitForFunction(() => brolvanePage.frames.length > 20, { timeout: kTimeout });
      await page.mouse.move(200, 200);
      await page.mouse.move(300, 300);
      await sleep(300);
      const bar = await page.evaluate(() => ({
        shown: document.getElementById('bar').classList.contains('shown'),
        bands: [...document.querySelectorAll('#bands .band')].map((band) => band.textContent),
        time: document.getElementById('time').textContent,
      }));
      await screenshot(page, `web-${name}-bar`);
      assert.equal(bar.shown, true);
      assert.deepEqual(bar.bands, kSceneNames);
      assert.match(bar.time, /^0:0\d \/ 2:04$/);
      // Hidden after two seconds of rest.
      await sleep(2500);
      assert.equal(await page.$eval('#bar', (element) => element.classList.contains('shown')), false);

      // Space pauses: no frame comes, the time stays; Space plays on.
      await page.keyboard.press(' ');
      const paused = { frames: (await pageState(page)).frames, seconds: await shownSeconds(page) };
      await sleep(1000);
      assert.equal((await pageState(page)).frames, paused.frames);
      assert.equal(await shownSeconds(page), paused.seconds);
      await page.keyboard.press(' ');
      await page.waitForFunction((count) => brolvanePage.frames.length > count + 10, { timeout: 10000 }, paused.frames);

      // Right goes a second on, Home back to the start.
      const before = await shownSeconds(page);
      const seeks = await page.evaluate(() => brolvanePage.seeks.length);
      await page.keyboard.press('ArrowRight');
      await page.waitForFunction((count) => brolvanePage.seeks.length > count, { timeout: 10000 }, seeks);
      const right = await page.evaluate(() => brolvanePage.seeks.at(-1));
      assert.ok(right >= before + 0.9 && right <= before + 1.5, `${before} s -> ${right} s`);
      await page.keyboard.press('Home');
      await page.waitForFunction((count) => brolvanePage.seeks.length > count + 1, { timeout: 10000 }, seeks);
      assert.equal(await page.evaluate(() => brolvanePage.seeks.at(-1)), 0);
      // The sound goes on from the frame after the one on screen (16 ms at 60 frames/s).
      await page.waitForFunction(() => brolvanePage.soundFrom.at(-1) === 0.016, { timeout: 10000 });
      const link = await page.$eval('#moment', (element) => new URL(element.href).searchParams.get('t'));
      assert.ok(Math.abs(Number(link) - await shownSeconds(page)) < 1, `link t=${link}`);
      assert.deepEqual(faultsOf(seen), []);
      await page.close();
    });

    test('?t=85 opens at 85 s once started', async () => {
      const { page, seen } = await openPage(browser, 'demo', '?t=85');
      await page.click('#overlay');
      await page.waitForFunction(() => brolvanePage.seeks.length > 0, { timeout: kTimeout });
      assert.ok(Math.abs(await page.evaluate(() => brolvanePage.seeks[0]) - 85) < 0.02);
      await page.waitForFunction(() => brolvanePage.soundFrom.length > 1, { timeout: 10000 });
      // The sound starts again at the frame after the one the seek showed.
      const soundFrom = await page.evaluate(() => brolvanePage.soundFrom.at(-1));
      assert.ok(soundFrom > 85 && soundFrom < 85.05, `sound from ${soundFrom} s`);
      await sleep(1000);
      const seconds = await shownSeconds(page);
      assert.ok(seconds > 85 && seconds < 88, `${seconds} s shown`);
      assert.deepEqual(faultsOf(seen), []);
      await page.close();
    });

    test(`paused, seeks show the frames of the capture mode and of demo-capture at ${kFps} frames/s`, async () => {
      // The page's capture mode draws the same moments first.
      const capture = await openPage(browser, 'demo', `?at=${kSeeks.join(',')}&fps=${kFps}`, kTimeout);
      await capture.page.waitForFunction(() => brolvanePage.state === 'captured', { timeout: kTimeout, polling: 500 });
      const captured = [];
      for (let i = 0; i < kSeeks.length; ++i)
        captured.push({ index: await capture.page.evaluate((n) => brolvanePage.captured[n].index, i),
                        rgb: await capturedRgb(capture.page, i) });
      await capture.page.close();

      const { page, seen } = await openPage(browser, 'demo', `?fps=${kFps}`);
      await page.click('#overlay');
      await page.waitForFunction(() => brolvanePage.frames.length > 5, { timeout: kTimeout });
      await page.keyboard.press(' ');
      const rows = [];
      for (const [i, seconds] of kSeeks.entries()) {
        await page.evaluate((s) => Module._brolvaneSeek(s), seconds);
        await page.waitForFunction((n) => brolvanePage.captured.length > n, { timeout: kTimeout, polling: 200 }, i);
        const shown = await page.evaluate((n) => {
          const { index, width, height } = brolvanePage.captured[n];
          return { index, width, height };
        }, i);
        assert.equal(shown.index, frameAt(seconds));
        const rgb = await capturedRgb(page, i);
        // The page's own capture of this moment, byte for byte.
        const byCapture = captured.find((frame) => frame.index === shown.index);
        assert.ok(byCapture.rgb.equals(rgb), `${seconds} s: the seek's frame differs from the capture mode's`);
        const desktop = decodePng(readFileSync(join(desktopDir, frameName(shown.index))));
        const { mean, worstBlock } = difference(rgb, desktop.rgb, shown.width, shown.height);
        rows.push({ seconds, index: shown.index, mean, worstBlock });
      }
      assert.deepEqual(faultsOf(seen), []);
      await page.close();
      console.log(`${name}: seek s  frame  = capture mode  against demo-capture: mean |R| |G| |B|, worst 32x32 block`);
      for (const row of rows)
        console.log(`${name}: ${row.seconds.toFixed(1).padStart(6)}  ${String(row.index).padStart(5)}  identical     ` +
                    `${row.mean.map((m) => m.toFixed(2)).join(' ')}  ${row.worstBlock.toFixed(2)}`);
      for (const row of rows) {
        assert.ok(Math.max(...row.mean) < kMeanLimit, `${row.seconds} s: mean difference ${row.mean}`);
        assert.ok(row.worstBlock <= kBlockLimit, `${row.seconds} s: a block differs by ${row.worstBlock}`);
      }
    });
  });
}
