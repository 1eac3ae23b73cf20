// The whole game in the browser with real pointer events: with the mouse from the menu to the
// ending and Home, and with a finger through the menu and the first two stages (the whole
// round with TB_TOUCH_ROUND=whole). What to do next is the autoplay player's judgement, asked from the page
// (tinybuilder.advice, follow, armed); the gestures (act in support.mjs) go at a child's pace, through
// Playwright's mouse, its touchscreen and the DevTools touch events, so the page's own event
// handlers, the device's pointer numbering and the game's hit tests are all in the path.
// Each stage leaves a screenshot of a moment of play in build-web/shots.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import {
  siteBuilt, chromiumPath, menu, sceneName, serveAndLaunch, openGame, errors, shotsDir, handFor, sleep, playRound, checkRoundLog, PLAY_ORDER,
} from './support.mjs';
import { chromiumTab } from './engines.mjs';

const skip = !siteBuilt() ? 'the web build is missing' : !chromiumPath() ? 'no chromium' : !menu ? 'no menu scene yet' : false;

// A whole round takes four to five minutes of real play, so the finger plays the menu and the
// first two stages unless TB_TOUCH_ROUND=whole asks for all of it.
const TOUCH_ORDER = process.env.TB_TOUCH_ROUND === 'whole' ? PLAY_ORDER : PLAY_ORDER.slice(0, 4);
const ROUND_MS = 8 * 60_000;

describe('whole game in the browser', { skip }, () => {
  const site = serveAndLaunch();

  const runs = [
    { how: 'mouse', order: PLAY_ORDER, viewport: { width: 1280, height: 720 }, deviceScaleFactor: 1 },
    // Two device pixels per CSS pixel: the canvas has a pixel per device pixel, and headless
    // Chromium draws it without a GPU, at a third of the frame rate with three.
    { how: 'touch', order: TOUCH_ORDER, viewport: { width: 844, height: 390 }, deviceScaleFactor: 2, hasTouch: true, isMobile: true },
  ];
  for (const { how, order, ...context } of runs) {
    const whole = order === PLAY_ORDER;
    const name = whole ? 'menu to ending and Home' : `scenes ${order.join(', ')}`;
    test(`plays through with the ${how}, ${name}`, { timeout: ROUND_MS + 60_000 }, async (t) => {
      const { ctx, page, problems } = await openGame(site.browser, site.server, { scene: 0, ...context });
      const hand = await handFor(page, how);
      const tab = chromiumTab(page, problems);
      const shotPath = (scene, name = sceneName(scene)) => join(shotsDir, `play-${how}-${scene}-${name}.png`);
      const round = await playRound(tab, hand, order, {
        roundMs: ROUND_MS,
        shot: (scene) => page.screenshot({ path: shotPath(scene) }),
        adShot: () => page.screenshot({ path: join(shotsDir, `play-${how}-ad.png`) }),
      });
      if (whole) {
        await sleep(500);
        await page.screenshot({ path: shotPath(0, 'menu-again') });
      }
      t.diagnostic(`the ${how} round took ${round.seconds} s (${round.spent.join(', ')})`);

      assert.deepEqual(round.scenes, order);
      assert.deepEqual(checkRoundLog(await page.evaluate(() => window.tinybuilder.log), whole), []);
      assert.deepEqual(await errors(page), []);
      assert.deepEqual(problems, []);
      await ctx.close();
    });
  }
});
