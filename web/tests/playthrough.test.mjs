// The whole game in the browser with real pointer events: with the mouse from the menu to the
// ending and Home, and with a finger through the menu and the first two stages (the whole
// round with TB_TOUCH_ROUND=whole). What to do next is the autoplay player's judgement, asked from the page
// (tinybuilder.advice, follow, armed); the gestures (act in support.mjs) go at a child's pace, through
// Playwright's mouse, its touchscreen and the DevTools touch events, so the page's own event
// handlers, the device's pointer numbering and the game's hit tests are all in the path.
// Each stage leaves a screenshot of a moment of play in build-web/shots.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { root, siteBuilt, chromiumPath, serveAndLaunch, openGame, errors, shotsDir, handFor, act, sleep } from './support.mjs';

const scenesDir = join(root, 'content/scenes');
const menu = existsSync(join(scenesDir, '0-menu.json'));
const skip = !siteBuilt() ? 'the web build is missing' : !chromiumPath() ? 'no chromium' : !menu ? 'no menu scene yet' : false;

// "1-demolition.json" -> { 1: 'demolition' }, for the screenshots' names.
const sceneNames = Object.fromEntries(
  (menu ? readdirSync(scenesDir) : []).map((f) => /^(\d+)-(.+)\.json$/.exec(f)).filter(Boolean).map((m) => [+m[1], m[2]]));

const PLAY_ORDER = [0, 1, 8, 4, 9, 3, 2, 5, 6, 7, 0];  // the ending's Home leads back to the menu
// A whole round takes four to five minutes of real play, so the finger plays the menu and the
// first two stages unless TB_TOUCH_ROUND=whole asks for all of it.
const TOUCH_ORDER = process.env.TB_TOUCH_ROUND === 'whole' ? PLAY_ORDER : PLAY_ORDER.slice(0, 4);
const ROUND_MS = 8 * 60_000;
const SCENE_MS = 150_000;  // far beyond the slowest stage; only a stuck game gets here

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
      const started = Date.now();
      const { ctx, page, problems } = await openGame(site.browser, site.server, { scene: 0, ...context });
      const hand = await handFor(page, how);
      const hook = () => page.evaluate(() => {
        const h = window.tinybuilder;
        return { scene: h.scene, scenes: h.scenes.slice() };
      });

      // One screenshot per scene, of the liveliest moment seen so far: what a tap set going,
      // then a part on its way, then a tool at work.
      const shotRank = new Map();
      const shoot = async (scene, rank, name = sceneNames[scene] ?? 'scene') => {
        if ((shotRank.get(scene) ?? 0) >= rank || (await hook()).scene !== scene) return;
        shotRank.set(scene, rank);
        await page.screenshot({ path: join(shotsDir, `play-${how}-${scene}-${name}.png`) });
      };
      await page.waitForFunction(() => window.tinybuilder.advice().kind === 'tap', null, { timeout: 60_000 });
      await shoot(0, 1);

      let state = await hook();
      let sceneSince = Date.now();
      let last = null;
      let adShot = false;
      const spent = [];
      while (state.scenes.length < order.length) {
        assert.ok(Date.now() - started < ROUND_MS, `the round takes too long; scenes ${state.scenes}, last advice ${JSON.stringify(last)}`);
        assert.ok(Date.now() - sceneSince < SCENE_MS,
          `scene ${state.scene} never ends; scenes ${state.scenes}, last advice ${JSON.stringify(last)}`);
        const a = (last = await page.evaluate(() => window.tinybuilder.advice()));
        const scene = state.scene;
        await act(page, hand, a, {
          tapped: () => shoot(scene, 1),
          midDrag: () => shoot(scene, 2),
          atWork: () => shoot(scene, 3),
          beforeClose: async () => {
            if (adShot) return;
            adShot = true;
            await page.screenshot({ path: join(shotsDir, `play-${how}-ad.png`) });
          },
        });
        const now = await hook();
        if (now.scene !== state.scene) {
          spent.push(`${state.scene}: ${Math.round((Date.now() - sceneSince) / 1000)} s`);
          sceneSince = Date.now();
        }
        state = now;
      }
      if (whole) {
        await sleep(500);
        shotRank.delete(0);
        await shoot(0, 1, 'menu-again');
      }
      t.diagnostic(`the ${how} round took ${Math.round((Date.now() - started) / 1000)} s (${spent.join(', ')})`);

      assert.deepEqual(state.scenes, order);
      const log = await page.evaluate(() => window.tinybuilder.log);
      const said = (text, scene) => log.some((l) => l.text === text && (scene === undefined || l.scene === scene));
      for (const line of ['Package Name IS :com.tinybuilder.game', 'HandleInterstitialLoaded event received',
        'HandleAdLoaded event received', 'RewardedAdLoaded event received'])
        assert.ok(said(line), `the ad manager starts: "${line}"`);
      assert.ok(said('123', 1) && said('456', 1), 'the demolition stage says 123 and 456');
      if (whole) {
        assert.ok(said('Remove', 5), 'painting removes the old paint');
        // The test interstitial comes up over frame cutting and the ending, and is closed by hand.
        for (const scene of [3, 7]) {
          assert.ok(said('HandleInterstitialOpened event received', scene), `an interstitial opens in scene ${scene}`);
          assert.ok(said('HandleInterstitialClosed event received', scene), `the interstitial closes in scene ${scene}`);
        }
      }
      assert.deepEqual(await errors(page), []);
      assert.deepEqual(problems, []);
      await ctx.close();
    });
  }
});
