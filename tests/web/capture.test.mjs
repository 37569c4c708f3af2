// Frames of the page's capture mode against demo-capture's on the desktop, at
// the same moments: the browser's drawing (our fixed-function layer over
// WebGL) must come out as Mesa's OpenGL draws it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { browserNames, faultsOf, launchBrowser, openPage } from './browser.mjs';
import { difference } from './difference.mjs';
import { decodePng } from './png.mjs';

// One or more moments in each of the ten scenes, flashes included.
const kMoments = [1, 4.5, 8, 12, 20, 28, 33, 40, 46, 50, 58, 66, 74, 85, 92, 96, 102, 110, 116, 123.5];
const kFps = 30;
const kScenes = 10;
const kMeanLimit = 3;
const kBlockLimit = 16;
const kCaptureTimeout = 600000;

const frameAt = (seconds) => Math.floor((Math.round(seconds * 1000) * kFps + 999) / 1000);

let desktopDir;
before(() => {
  desktopDir = mkdtempSync(join(tmpdir(), 'brolvane-desktop-'));
  execFileSync(join(process.env.BROLVANE_NATIVE_BIN, 'demo-capture'),
               ['--at', kMoments.join(','), '--fps', String(kFps), '--out', desktopDir, '--no-video'],
               { stdio: ['ignore', 'ignore', 'ignore'], env: { ...process.env, BROLVANE_NO_DIALOG: '1' } });
});
after(() => {
  rmSync(desktopDir, { recursive: true, force: true });
});

const frameRgb = (page, i) => page.evaluate((index) => {
  const { rgb } = brolvanePage.captured[index];
  let text = '';
  for (let at = 0; at < rgb.length; at += 0x8000)
    text += String.fromCharCode.apply(null, rgb.subarray(at, at + 0x8000));
  return btoa(text);
}, i);

for (const name of browserNames) {
  describe(name, () => {
    let browser;
    before(async () => {
      browser = await launchBrowser(name);
    });
    after(async () => {
      await browser?.close();
    });

    test('the capture mode draws the desktop frames at 20 moments', async () => {
      // The capture runs in one task of the page, which answers nothing until it
      // is done: on a small machine that is longer than a page's loading.
      const { page, seen } = await openPage(browser, 'demo', `?at=${kMoments.join(',')}&fps=${kFps}`, kCaptureTimeout);
      await page.waitForFunction(() => brolvanePage.state === 'captured', { timeout: kCaptureTimeout, polling: 500 });
      const captured = await page.evaluate(() => ({
        error: brolvanePage.captureError,
        frames: brolvanePage.captured.map(({ index, tick, scene, width, height }) => ({ index, tick, scene, width, height })),
      }));
      assert.deepEqual(faultsOf(seen), []);
      assert.equal(captured.error, null);
      assert.deepEqual(captured.frames.map((frame) => frame.index), kMoments.map(frameAt));

      const rows = [];
      for (const [i, frame] of captured.frames.entries()) {
        const name = `frame_${String(frame.index).padStart(6, '0')}.png`;
        const desktop = decodePng(readFileSync(join(desktopDir, name)));
        assert.equal(desktop.width, frame.width);
        assert.equal(desktop.height, frame.height);
        const browserRgb = Buffer.from(await frameRgb(page, i), 'base64');
        const { mean, worstBlock } = difference(browserRgb, desktop.rgb, frame.width, frame.height);
        rows.push({ seconds: kMoments[i], scene: frame.scene, mean, worstBlock });
      }
      console.log(`${name}: moment s  scene  mean |R|   |G|   |B|  worst 32x32 block`);
      for (const row of rows)
        console.log(`${row.seconds.toFixed(1).padStart(8)}  ${String(row.scene).padStart(5)}  ` +
                    `${row.mean.map((m) => m.toFixed(2).padStart(5)).join(' ')}  ${row.worstBlock.toFixed(2).padStart(8)}`);
      assert.deepEqual([...new Set(rows.map((row) => row.scene))], [...Array(kScenes).keys()]);
      for (const row of rows) {
        assert.ok(Math.max(...row.mean) < kMeanLimit, `${row.seconds} s: mean difference ${row.mean}`);
        assert.ok(row.worstBlock <= kBlockLimit, `${row.seconds} s: a block differs by ${row.worstBlock}`);
      }
      await page.close();
    });
  });
}
