// The browsers the page is tried in, each with the demo's page in it with
// every page error and console line kept: Debian's Chromium, headless with
// WebGL on SwiftShader, and Firefox ESR, driven through WebDriver BiDi in a
// window on the X display (headless it has no WebGL 2 here), which plays
// through the PulseAudio server test-web.sh starts.
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const puppeteer = require('puppeteer-core');

export const baseUrl = process.env.BROLVANE_WEB_URL;
if (!baseUrl)
  throw new Error('BROLVANE_WEB_URL names the server of the page folders (scripts/test-web.sh sets it)');

const kLaunch = {
  chromium: {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox', // as root in CI
      '--use-angle=swiftshader',
      '--enable-unsafe-swiftshader',
      '--mute-audio',
    ],
  },
  firefox: {
    browser: 'firefox',
    executablePath: '/usr/bin/firefox-esr',
    headless: false,
    extraPrefsFirefox: {
      // Silent, whatever the sound server plays to.
      'media.volume_scale': '0.0',
    },
  },
};

// BROLVANE_BROWSERS=chromium (or firefox) tries one of them only.
export const browserNames = (process.env.BROLVANE_BROWSERS || 'chromium,firefox').split(',');

// environment: variables to set for the browser on top of the tests' own.
export async function launchBrowser(name, environment = {}) {
  return puppeteer.launch({ ...kLaunch[name], env: { ...process.env, ...environment } });
}

// Opens folder/index.html?query and waits until the page has loaded the
// program and its files. Errors, console lines and dialogs are collected.
export async function openPage(browser, folder, query = '', timeout = 60000) {
  const { page, seen } = await newPage(browser);
  const started = Date.now();
  await page.goto(`${baseUrl}/${folder}/index.html${query}`);
  await page.waitForFunction(() => window.brolvanePage && brolvanePage.state !== 'loading',
                             { timeout });
  return { page, seen, openMs: Date.now() - started };
}

export async function newPage(browser) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1024, height: 768 });
  const seen = { errors: [], console: [], dialogs: [] };
  page.on('pageerror', (error) => seen.errors.push(error.message));
  page.on('console', (message) => seen.console.push(message.text()));
  page.on('dialog', (dialog) => {
    seen.dialogs.push(dialog.message());
    dialog.accept();
  });
  return { page, seen };
}

export const pageState = (page) => page.evaluate(() => ({
  state: brolvanePage.state,
  frames: brolvanePage.frames.length,
  exitCode: brolvanePage.exitCode,
  failure: brolvanePage.failure,
  messages: document.getElementById('messages').textContent,
  overlay: document.getElementById('overlay').hidden ? null : document.getElementById('overlay').textContent,
}));

// What must never show: a page error, or emscripten's abort in the console.
export function faultsOf(seen) {
  return [...seen.errors, ...seen.console.filter((line) => line.includes('Aborted('))];
}

// A screenshot for a person to look at, when BROLVANE_SCREENSHOTS names a folder.
export async function screenshot(page, name) {
  const folder = process.env.BROLVANE_SCREENSHOTS;
  if (folder)
    await page.screenshot({ path: `${folder}/${name}.png` });
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
