// The whole round in the two other engines a child's phone or tablet may have: Firefox (with a
// finger, through WebDriver BiDi) and WebKit (with the mouse: its driver has no touch), each
// played by the game's advice as the Chromium playthrough is, with no page error and a
// screenshot per scene in build-web/shots. An engine that is not installed is skipped.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import {
  siteBuilt, menu, sceneName, startServer, shotsDir, errors, sleep, playRound, checkRoundLog, waitForGame, PLAY_ORDER,
} from './support.mjs';
import {
  firefoxPath, launchFirefox, openFirefoxTab, miniBrowserPath, webkitDriverPath, startWebKit, openWebKitTab,
} from './engines.mjs';

// Beyond a whole round on a busy machine; WebKit under Xvfb draws in software, slowest of the three.
const ROUND_MS = 12 * 60_000;
const missing = !siteBuilt() ? 'the web build is missing' : !menu ? 'no menu scene yet' : false;

// waitForGame and errors take a Playwright page; a tab answers the same evaluate.
const asPage = (tab) => ({ evaluate: tab.evaluate, waitForFunction: (fn, arg, { timeout }) => tab.waitFor(fn, arg, timeout) });

async function playWhole(t, tab, engine, how) {
  const shot = (scene, name = sceneName(scene)) => tab.screenshot(join(shotsDir, `play-${engine}-${how}-${scene}-${name}.png`));
  await waitForGame(asPage(tab), 0);
  const round = await playRound(tab, tab.hand(how), PLAY_ORDER, {
    roundMs: ROUND_MS,
    shot,
    adShot: () => tab.screenshot(join(shotsDir, `play-${engine}-${how}-ad.png`)),
  });
  await sleep(500);
  await shot(0, 'menu-again');
  t.diagnostic(`the ${engine} round took ${round.seconds} s (${round.spent.join(', ')})`);
  assert.deepEqual(round.scenes, PLAY_ORDER);
  assert.deepEqual(checkRoundLog(await tab.evaluate(() => window.tinybuilder.log), true), []);
  assert.deepEqual(await errors(asPage(tab)), []);
  assert.deepEqual([...tab.problems, ...((await tab.pageErrors?.()) ?? [])], []);
}

describe('whole round in Firefox', { skip: missing || (!firefoxPath() && 'no firefox') }, () => {
  let server, browser;
  before(async () => {
    mkdirSync(shotsDir, { recursive: true });
    server = await startServer();
    browser = await launchFirefox();
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

  test('plays menu to ending and Home with a finger', { timeout: ROUND_MS + 60_000 }, async (t) => {
    const tab = await openFirefoxTab(browser, server.url, { width: 844, height: 390, touch: true });
    try {
      await playWhole(t, tab, 'firefox', 'touch');
    } finally {
      await tab.close();
    }
  });
});

describe('whole round in WebKit', { skip: missing || (!(miniBrowserPath() && webkitDriverPath()) && 'no WebKitGTK driver') }, () => {
  let server, webkit;
  before(async () => {
    mkdirSync(shotsDir, { recursive: true });
    server = await startServer();
    webkit = await startWebKit();
  });
  after(async () => {
    webkit?.close();
    await server?.close();
  });

  test('plays menu to ending and Home with the mouse', { timeout: ROUND_MS + 60_000 }, async (t) => {
    const tab = await openWebKitTab(webkit, server.url, { width: 1280, height: 720 });
    try {
      await playWhole(t, tab, 'webkit', 'mouse');
    } finally {
      await tab.close();
    }
  });
});
