// The whole demo in the browser, as a person sees it after the click: ten
// scenes in order, the end by itself after 124 s with exit code 0, and the
// note flags the scenes see at the rows the desktop kit lists for our song.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { browserNames, faultsOf, launchBrowser, openPage, pageState, screenshot, sleep } from './browser.mjs';

const kScenes = 10;
const kDemoSeconds = 124;
const kRowSeconds = 0.125; // 6 ticks at the song's tempo
const kBlockSeconds = kRowSeconds / 6; // one tick: one mixing block
const cueFile = new URL('../song/hell_upon_us.cues', import.meta.url);

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

for (const name of browserNames) {
  describe(name, () => {
    let browser;
    let run;
    before(async () => {
      browser = await launchBrowser(name);
      const { page, seen, openMs } = await openPage(browser, 'demo');
      await page.click('#overlay');
      await sleep(5000);
      await page.mouse.move(300, 300);
      await sleep(300);
      await screenshot(page, `web-${name}-playing`);
      await page.waitForFunction(() => brolvanePage.state === 'ended',
                                 { timeout: (kDemoSeconds + 60) * 1000, polling: 500 });
      const record = await page.evaluate(() => ({
        frames: brolvanePage.frames,
        firstFrameMs: brolvanePage.firstFrameMs,
        startMs: brolvanePage.startMs,
        readyMs: brolvanePage.readyMs,
      }));
      run = { ...record, seen, openMs, state: await pageState(page) };
      await page.close();
    });
    after(async () => {
      await browser?.close();
    });

    test('the demo plays its ten scenes in order and ends by itself', () => {
      assert.deepEqual(faultsOf(run.seen), []);
      assert.equal(run.state.exitCode, 0);
      const order = run.frames.map((frame) => frame[1]).filter((s, i, all) => i === 0 || s !== all[i - 1]);
      assert.deepEqual(order, [...Array(kScenes).keys()]);
      const lastMs = run.frames.at(-1)[0];
      assert.ok(Math.abs(lastMs / 1000 - kDemoSeconds) < 2, `last frame at ${lastMs} ms`);

      const perScene = [];
      for (let scene = 0; scene < kScenes; ++scene) {
        const times = run.frames.filter((frame) => frame[1] === scene).map((frame) => frame[0]);
        const rates = times.slice(1).map((t, i) => 1000 / (t - times[i]));
        perScene.push(median(rates).toFixed(1));
      }
      console.log(`${name}: first frame ${(run.firstFrameMs - run.startMs).toFixed(0)} ms after the click, ` +
                  `${run.firstFrameMs.toFixed(0)} ms after navigation (page ready at ${run.readyMs.toFixed(0)} ms)`);
      console.log(`${name}: median frames per second by scene: ${perScene.join(' ')}`);
    });

    // Printed, not asserted: the machine is shared. Every scene's first frame
    // should come within 33 ms of the one before, and 99 of 100 frames within 20 ms.
    test('frame intervals at the scene starts and over the whole run', () => {
      const intervals = run.frames.slice(1).map((frame, i) => ({ ms: frame[0] - run.frames[i][0], scene: frame[1],
                                                                 starts: frame[1] !== run.frames[i][1] }));
      const sorted = intervals.map((interval) => interval.ms).sort((a, b) => a - b);
      const percentile = (p) => sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))];
      const starts = intervals.filter((interval) => interval.starts);
      assert.equal(starts.length, kScenes - 1);
      console.log(`${name}: frame interval at each scene start (scene: ms): ` +
                  starts.map((interval) => `${interval.scene}: ${interval.ms.toFixed(1)}`).join(', '));
      console.log(`${name}: ${sorted.length} intervals, median ${percentile(0.5).toFixed(1)} ms, ` +
                  `99th percentile ${percentile(0.99).toFixed(1)} ms, worst ${sorted.at(-1).toFixed(1)} ms, ` +
                  `${sorted.filter((ms) => ms > 33).length} over 33 ms`);
    });

    test('the scenes see the note flags of the rows the desktop kit lists', () => {
      const cues = readFileSync(cueFile, 'utf8').trim().split('\n').slice(1)
        .map((line) => line.trim().split(/\s+/).map(Number))
        .map(([channel, seconds]) => ({ channel, seconds }));
      const channels = [...new Set(cues.map((cue) => cue.channel))];
      // Each frame's flags with the seconds of sound heard since the song began,
      // up to the last second, where the demo ends.
      const lastSecond = kDemoSeconds - 1;
      const heard = run.frames.map(([, , mask, seconds]) => ({ mask, seconds }))
        .filter((frame) => frame.seconds > 0 && frame.seconds < lastSecond);
      const distanceToRow = (channel, seconds) => Math.min(...cues.filter((cue) => cue.channel === channel)
        .map((cue) => Math.max(cue.seconds - seconds, seconds - cue.seconds - kRowSeconds, 0)));

      // A flag is up exactly while a listed row of its channel is heard, within
      // one mixing block, also after a stall of the page's thread.
      let worst = 0;
      let samples = 0;
      for (const channel of channels)
        for (const frame of heard) {
          const set = (frame.mask & (1 << channel)) !== 0;
          const outside = distanceToRow(channel, frame.seconds);
          const inside = Math.min(...cues.filter((cue) => cue.channel === channel)
            .map((cue) => Math.min(frame.seconds - cue.seconds, cue.seconds + kRowSeconds - frame.seconds)));
          const miss = set ? outside : (inside > 0 ? inside : 0);
          worst = Math.max(worst, miss);
          samples += 1;
          assert.ok(miss <= kBlockSeconds, `channel ${channel} at ${frame.seconds.toFixed(3)} s: ` +
                    `flag ${set}, ${(miss * 1000).toFixed(1)} ms from where the listing has it`);
        }
      // Every listed row before the last second is seen (a row lasts six
      // blocks, longer than any frame).
      const rows = cues.filter((cue) => cue.seconds + kRowSeconds <= lastSecond);
      const seenRows = rows.filter((cue) => heard.some((frame) => (frame.mask & (1 << cue.channel)) &&
        distanceToRow(cue.channel, frame.seconds) === 0 &&
        Math.abs(frame.seconds - cue.seconds) < kRowSeconds));
      assert.deepEqual(rows.filter((cue) => !seenRows.includes(cue)), [], `${seenRows.length} of ${rows.length} rows seen`);
      console.log(`${name}: ${seenRows.length} of ${rows.length} listed rows before ${lastSecond} s seen in ${heard.length} frames; ` +
                  `${samples} flag readings at most ${(worst * 1000).toFixed(1)} ms off the listed rows ` +
                  `(a mixing block is ${(kBlockSeconds * 1000).toFixed(1)} ms)`);
    });
  });
}
