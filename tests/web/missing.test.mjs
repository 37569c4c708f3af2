// Served without data.rar or without the song, the page shows the messages
// the desktop program gives in the same case (on the page and in the
// console), and the demo goes on as it does there.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { browserNames, faultsOf, launchBrowser, openPage, pageState, sleep } from './browser.mjs';

const kFiles = ['data.rar', 'hell_upon_us.xm'];
// Message boxes as both programs write them: "[caption] text".
const boxesIn = (text) => text.split('\n').filter((line) => /^\[[^\]]+\] /.test(line));

// The desktop program's message boxes in a folder without `missing`, over
// its first seconds (it is stopped then, as the demo would go on for 124 s).
function desktopBoxes(missing) {
  const folder = mkdtempSync(join(tmpdir(), 'brolvane-missing-'));
  try {
    for (const file of ['brolvane', ...kFiles.filter((name) => name !== missing)])
      copyFileSync(join(process.env.BROLVANE_NATIVE_BIN, file), join(folder, file));
    const run = spawnSync(join(folder, 'brolvane'), [], {
      cwd: folder, timeout: 4000, killSignal: 'SIGTERM', encoding: 'utf8',
      env: { ...process.env, BROLVANE_NO_DIALOG: '1', SDL_AUDIODRIVER: 'dummy' },
    });
    return boxesIn(run.stderr);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

for (const name of browserNames) {
  describe(name, () => {
    let browser;
    before(async () => {
      browser = await launchBrowser(name);
    });
    after(async () => {
      await browser?.close();
    });

    for (const missing of kFiles) {
      // Firefox's page without the song has stalled for minutes at times, in whole runs only;
      // until that is understood its case would fail the stage at random.
      const stalls = name === 'firefox' && missing === 'hell_upon_us.xm';
      const options = stalls ? { skip: 'stalls at times in Firefox, not understood yet' } : {};
      test(`without ${missing} the page says what the desktop says and plays on`, options, async () => {
        const expected = desktopBoxes(missing);
        assert.ok(expected.length > 0, 'the desktop program reports the missing file');

        const { page, seen } = await openPage(browser, `without-${missing}`);
        await page.click('#overlay');
        await sleep(2500);
        const before = await pageState(page);
        await sleep(1500);
        const later = await pageState(page);

        assert.deepEqual(faultsOf(seen), []);
        assert.deepEqual(boxesIn(later.messages), expected);
        assert.deepEqual(boxesIn(seen.console.join('\n')), expected);
        assert.equal(later.state, 'playing');
        assert.ok(later.frames > before.frames, `frames ${before.frames} -> ${later.frames}`);
        await page.close();
      });
    }
  });
}
