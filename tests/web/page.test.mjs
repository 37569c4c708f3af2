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

    test('the click starts the music and the demo, Escape ends it', async () => {
      const { page, seen } = await openPage(browser, 'demo');
      await screenshot(page, `web-${name}-start`);
      assert.equal((await pageState(page)).state, 'ready');
      assert.equal(await page.$eval('#overlay', (overlay) => overlay.textContent), 'click to start');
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
      assert.deepEqual(faultsOf(seen), []);
      await page.close();
    });
  });
}
