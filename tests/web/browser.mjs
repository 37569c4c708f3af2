// Headless Chromium (Debian's) with WebGL on SwiftShader, and the demo's page
// in it with every page error and console line kept.
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const puppeteer = require('puppeteer-core');

export const baseUrl = process.env.BROLVANE_WEB_URL;
if (!baseUrl)
  throw new Error('BROLVANE_WEB_URL names the server of the page folders (scripts/test-web.sh sets it)');

export async function launchBrowser() {
  return puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox', // as root in CI
      '--use-angle=swiftshader',
      '--enable-unsafe-swiftshader',
      '--mute-audio',
    ],
  });
}

// Opens folder/index.html?query and waits until the page has loaded the
// program and its files. Errors, console lines and dialogs are collected.
export async function openPage(browser, folder, query = '', timeout = 60000) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1024, height: 768 });
  const seen = { errors: [], console: [], dialogs: [] };
  page.on('pageerror', (error) => seen.errors.push(error.message));
  page.on('console', (message) => seen.console.push(message.text()));
  page.on('dialog', (dialog) => {
    seen.dialogs.push(dialog.message());
    dialog.accept();
  });
  const started = Date.now();
  await page.goto(`${baseUrl}/${folder}/index.html${query}`);
  await page.waitForFunction(() => window.brolvanePage && brolvanePage.state !== 'loading',
                             { timeout });
  return { page, seen, openMs: Date.now() - started };
}

export const pageState = (page) => page.evaluate(() => ({
  state: brolvanePage.state,
  frames: brolvanePage.frames.length,
  exitCode: brolvanePage.exitCode,
  messages: document.getElementById('messages').textContent,
}));

// What must never show: a page error, or emscripten's abort in the console.
export function faultsOf(seen) {
  return [...seen.errors, ...seen.console.filter((line) => line.includes('Aborted('))];
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
