// What the page says when it cannot play: the program's own files missing or
// broken, the page opened from disk, a browser that keeps the sound off. It
// says so on the page, with no uncaught error; a click while it still loads
// is kept and starts the demo once it is ready.
import assert from 'node:assert/strict';
import { pathToFileURL } from 'node:url';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { baseUrl, browserNames, faultsOf, launchBrowser, newPage, openPage, pageState, screenshot, sleep }
  from './browser.mjs';

const site = process.env.BROLVANE_WEB_SITE;
if (!site)
  throw new Error('BROLVANE_WEB_SITE names the folder the server serves (scripts/test-web.sh sets it)');

// Folder served, what the page must say, and the screenshot's name.
const kBrokenFolders = [
  ['without-brolvane.wasm', /^brolvane\.wasm could not be loaded \(HTTP 404/, 'no-wasm'],
  ['without-brolvane.js', /^brolvane\.js could not be loaded$/, 'no-js'],
  ['broken-brolvane.wasm', /^brolvane\.wasm failed to start \(.+\)$/, 'bad-wasm'],
];

const failureOf = async (page) => {
  await page.waitForFunction(() => window.brolvanePage && brolvanePage.state === 'failed', { timeout: 30000 });
  return pageState(page);
};

for (const name of browserNames) {
  describe(name, () => {
    let browser;
    before(async () => {
      browser = await launchBrowser(name);
    });
    after(async () => {
      await browser?.close();
    });

    for (const [folder, says, shot] of kBrokenFolders) {
      test(`${folder}: the page says what failed`, async () => {
        const { page, seen } = await newPage(browser);
        await page.goto(`${baseUrl}/${folder}/index.html`);
        const state = await failureOf(page);
        await screenshot(page, `web-${name}-${shot}`);
        assert.match(state.failure, says);
        assert.equal(state.overlay, state.failure);
        assert.deepEqual(faultsOf(seen), []);
        await page.close();
      });
    }

    test('opened from disk, the page says to serve it and how', async () => {
      const { page, seen } = await newPage(browser);
      await page.goto(pathToFileURL(join(site, 'demo', 'index.html')).href);
      const state = await failureOf(page);
      await screenshot(page, `web-${name}-file`);
      assert.match(state.failure, /must be served over HTTP/);
      assert.match(state.failure, /python3 -m http\.server --bind 127\.0\.0\.1/);
      assert.deepEqual(faultsOf(seen), []);
      await page.close();
    });

    test('a click while the page loads starts the demo once it is ready', async () => {
      const { page, seen } = await newPage(browser);
      // The data arrives late, so the click surely lands while it loads.
      await page.setRequestInterception(true);
      page.on('request', (request) => {
        if (request.url().endsWith('data.rar'))
          sleep(1500).then(() => request.continue());
        else
          request.continue();
      });
      await page.goto(`${baseUrl}/demo/index.html`);
      assert.equal((await pageState(page)).state, 'loading');
      await page.click('#overlay');
      assert.equal(await page.evaluate(() => brolvanePage.startWanted), true);
      await page.waitForFunction(() => brolvanePage.frames.length > 10, { timeout: 30000 });
      const state = await pageState(page);
      assert.equal(state.state, 'playing');
      assert.equal(state.overlay, null);
      assert.deepEqual(faultsOf(seen), []);
      await page.close();
    });
  });
}

// A browser whose audio context stays suspended after the click: Firefox with
// no sound server to play to. The page says what the desktop program says
// when no sound output opens, and ends as it does, with exit code 1.
describe('firefox without a sound server', { skip: !browserNames.includes('firefox') }, () => {
  let browser;
  before(async () => {
    browser = await launchBrowser('firefox', { PULSE_SERVER: 'unix:/nonexistent' });
  });
  after(async () => {
    await browser?.close();
  });

  test('the sound stays off: "Music initialization failed", and the demo ends', async () => {
    const { page, seen } = await openPage(browser, 'demo');
    await page.click('#overlay');
    await page.waitForFunction(() => brolvanePage.state === 'ended', { timeout: 30000 });
    const state = await pageState(page);
    await screenshot(page, 'web-firefox-no-sound');
    assert.equal(state.exitCode, 1);
    assert.equal(state.frames, 0);
    assert.equal(state.messages, '[Error] Music initialization failed\n');
    assert.equal(state.overlay, 'Music initialization failed');
    assert.deepEqual(faultsOf(seen), []);
    await page.close();
  });
});
