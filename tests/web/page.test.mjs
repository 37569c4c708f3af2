// The page in a real browser: it loads without a fault, the click starts the
// music and the demo, the demo moves on frame by frame, and Escape ends it.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { browserNames, faultsOf, launchBrowser, openPage, pageState, screenshot, sleep } from './browser.mjs';

const audioOf = (page) => page.evaluate(() => {
  const context = Module.SDL2 && Module.SDL2.audioContext;
  return context ? { state: context.state, time: context.currentTime } : null;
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

    // Viewport (CSS pixels), device pixel ratio, and the drawing buffer the
    // demo must get: the canvas's device pixels, up to 800 x 600 pixels.
    const kCanvasCases = [
      [640, 480, 1, [640, 480]],
      [640, 480, 2, [800, 600]],
      [1024, 768, 1, [800, 600]],
    ];
    for (const [width, height, ratio, buffer] of kCanvasCases) {
      test(`at ${width} x ${height} CSS pixels with a pixel ratio of ${ratio} the demo draws ${buffer.join(' x ')}`,
           async () => {
             const { page, seen } = await openPage(browser, 'demo');
             await page.setViewport({ width, height, deviceScaleFactor: ratio });
             await page.click('#overlay');
             await page.waitForFunction(() => brolvanePage.frames.length > 5 || brolvanePage.state === 'ended',
                                        { timeout: 60000 });
             assert.equal((await pageState(page)).state, 'playing');
             const canvas = await page.evaluate(() => {
               const element = document.getElementById('canvas');
               const box = element.getBoundingClientRect();
               return { shown: brolvanePage.canvasShown, buffer: [element.width, element.height],
                        css: [box.width * devicePixelRatio, box.height * devicePixelRatio] };
             });
             // What the browser shows, in its own rounding of the CSS size.
             canvas.shown.forEach((pixels, i) => assert.ok(Math.abs(pixels - canvas.css[i]) < 1, JSON.stringify(canvas)));
             assert.deepEqual(canvas.buffer, buffer, JSON.stringify(canvas));
             assert.deepEqual(faultsOf(seen), []);
             await page.close();
           });
    }

    test('the click starts the music and the demo, Escape ends it', async () => {
      const { page, seen } = await openPage(browser, 'demo');
      await screenshot(page, `web-${name}-start`);
      assert.equal((await pageState(page)).state, 'ready');
      assert.equal(await page.$eval('#prompt', (prompt) => prompt.textContent), 'click to start');
      // No sound before the gesture.
      assert.equal(await audioOf(page), null);

      await page.click('#overlay');
      await sleep(1000);
      const first = await audioOf(page);
      const framesFirst = (await pageState(page)).frames;
      await sleep(3000);
      const second = await audioOf(page);
      const state = await pageState(page);

      assert.deepEqual(faultsOf(seen), []);
      assert.equal(state.state, 'playing');
      assert.equal(await page.$eval('#overlay', (overlay) => overlay.hidden), true);
      // The screen stays on while it plays.
      assert.equal(await page.evaluate(() => brolvanePage.wakeLock), 'held');
      assert.equal(second.state, 'running');
      // The sound clock runs in real time (with some slack for a busy machine).
      assert.ok(second.time - first.time > 2.0, `audio time ${first.time} -> ${second.time}`);
      assert.ok(state.frames - framesFirst > 10, `frames ${framesFirst} -> ${state.frames}`);

      // Escape ends it, as closing the window does on the desktop. It is held
      // down as a person would: the main loop looks at the key between frames.
      await page.keyboard.down('Escape');
      await page.waitForFunction(() => brolvanePage.state === 'ended', { timeout: 10000 });
      await page.keyboard.up('Escape');
      assert.equal((await pageState(page)).exitCode, 0);
      await page.waitForFunction(() => brolvanePage.wakeLock === 'released', { timeout: 5000 });
      assert.deepEqual(faultsOf(seen), []);
      await page.close();
    });
  });
}
