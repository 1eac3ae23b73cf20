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

// Firefox at a phone's size with a finger; WebKit at a tablet's with the mouse.
const ENGINES = [
  { name: 'Firefox', engine: 'firefox', how: 'touch', missing: !firefoxPath() && 'no firefox',
    start: launchFirefox, open: (firefox, url) => openFirefoxTab(firefox, url, { width: 844, height: 390, touch: true }) },
  { name: 'WebKit', engine: 'webkit', how: 'mouse', missing: !(miniBrowserPath() && webkitDriverPath()) && 'no WebKitGTK driver',
    start: startWebKit, open: (webkit, url) => openWebKitTab(webkit, url, { width: 1280, height: 720 }) },
];
for (const { name, engine, how, missing: absent, start, open } of ENGINES) {
  describe(`whole round in ${name}`, { skip: missing || absent }, () => {
    let server, browser;
    before(async () => {
      mkdirSync(shotsDir, { recursive: true });
      server = await startServer();
      browser = await start();
    });
    after(async () => {
      await browser?.close();
      await server?.close();
    });

    test(`plays menu to ending and Home with ${how === 'touch' ? 'a finger' : 'the mouse'}`, { timeout: ROUND_MS + 60_000 }, async (t) => {
      const tab = await open(browser, server.url);
      try {
        await playWhole(t, tab, engine, how);
      } finally {
        await tab.close();
      }
    });
  });
}
