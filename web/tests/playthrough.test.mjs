// The whole game in the browser with real pointer events: with the mouse from the menu to the
// ending and Home, and with a finger through the menu and the first two stages (the whole
// round with TB_TOUCH_ROUND=whole). What to do next is the autoplay player's judgement, asked from the page
// (tinybuilder.advice, follow, armed); the gestures are made here at a child's pace, through
// Playwright's mouse, its touchscreen and the DevTools touch events, so the page's own event
// handlers, the device's pointer numbering and the game's hit tests are all in the path.
// Each stage leaves a screenshot of a moment of play in build-web/shots.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { root, siteBuilt, chromiumPath, startServer, launchBrowser, openGame, errors, shotsDir } from './support.mjs';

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
const STEP = 6;  // CSS pixels a finger travels per frame
const WIGGLE = 6;  // how far the held tool rubs to either side, as the autoplay player does
const ROUND_MS = 8 * 60_000;
const SCENE_MS = 150_000;  // far beyond the slowest stage; only a stuck game gets here

const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));
const nextFrame = (page) => page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => ok())));
const lerp = (a, b, f) => ({ x: a.x + (b.x - a.x) * f, y: a.y + (b.y - a.y) * f });

// One hand, the mouse or a finger, with the same four verbs.
async function handFor(page, how) {
  if (how === 'mouse') {
    return {
      tap: async (p) => {
        await page.mouse.move(p.x, p.y);
        await page.mouse.down();
        await sleep(100);
        await page.mouse.up();
      },
      down: async (p) => { await page.mouse.move(p.x, p.y); await page.mouse.down(); },
      move: (p) => page.mouse.move(p.x, p.y),
      up: () => page.mouse.up(),
    };
  }
  // Playwright's touchscreen only taps; a finger that stays down and moves needs DevTools.
  const cdp = await page.context().newCDPSession(page);
  const touch = (type, p) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: p ? [{ x: p.x, y: p.y, id: 1 }] : [] });
  return {
    tap: (p) => page.touchscreen.tap(p.x, p.y),
    down: (p) => touch('touchStart', p),
    move: (p) => touch('touchMove', p),
    up: () => touch('touchEnd'),
  };
}

// A stretch of a drag at a few pixels a frame; `midway` runs once half of it is done.
async function glide(page, hand, from, to, midway) {
  const steps = Math.max(1, Math.ceil(Math.hypot(to.x - from.x, to.y - from.y) / STEP));
  for (let k = 1; k <= steps; k++) {
    await hand.move(lerp(from, to, k / steps));
    await nextFrame(page);
    if (k === Math.ceil(steps / 2)) await midway?.();
  }
}

describe('whole game in the browser', { skip }, () => {
  let server, browser;
  before(async () => {
    mkdirSync(shotsDir, { recursive: true });
    server = await startServer();
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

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
      const { ctx, page, problems } = await openGame(browser, server, { scene: 0, ...context });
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
        switch (a.kind) {
          case 'tap':
            await hand.tap(a.from);
            await sleep(600);
            await shoot(scene, 1);
            break;
          case 'drag':
            await hand.down(a.from);
            await nextFrame(page);
            await glide(page, hand, a.from, a.to, () => shoot(scene, 2));
            await sleep(a.holdSeconds * 1000 + 50);
            await hand.up();
            await sleep(300);
            break;
          case 'pressThenFollowArrow': {
            // The press arms the tool and points the arrow; only then is the way known.
            await hand.down(a.from);
            await sleep(150);
            const way = await page.evaluate(([x, y]) => window.tinybuilder.follow(x, y), [a.from.x, a.from.y]);
            if (way.kind === 'drag') {
              await glide(page, hand, a.from, way.to);
              // Rub at the arrow until the tool is taken from the hand or time is up. A few
              // frames in, the tool is at work (or has just been taken and works on its own).
              const until = Date.now() + way.holdSeconds * 1000;
              for (let k = 0; Date.now() < until; k++) {
                if (k === 12) await shoot(scene, 3);
                if (k >= 12 && !(await page.evaluate(() => window.tinybuilder.armed()))) break;
                await hand.move({ x: way.to.x + Math.sin(k * 0.4) * WIGGLE, y: way.to.y });
                await nextFrame(page);
              }
            }
            await hand.up();
            await sleep(400);
            break;
          }
          case 'closeAd':
            if (!adShot) {
              adShot = true;
              await page.screenshot({ path: join(shotsDir, `play-${how}-ad.png`) });
            }
            await hand.tap(a.from);
            await sleep(300);
            break;
          default:  // nothing to do yet, or the ad's close control is still counting down
            await sleep(250);
        }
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
