// The web page on a fixture scene (web/tests/fixtures/content): drawing, layout on every
// screen shape, input from mouse and fingers, the back key, hiding the tab, quitting, and
// content that fails to load. Needs the web build (build-web/site) and chromium.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import {
  siteBuilt, chromiumPath, serveAndLaunch, openGame, waitForGame, fixturePack, frames,
  errors, screenOf, pixel, tap, shotsDir, FIXTURE_SCENE,
} from './support.mjs';

const skip = !siteBuilt() ? 'the web build is missing (cmake --preset web)' : !chromiumPath() ? 'no chromium' : false;
const query = `content=fixture.pack&scene=${FIXTURE_SCENE}`;
const SKY = [143, 211, 255];
const near = (a, b, tol = 2) => Math.abs(a - b) <= tol;

describe('web page', { skip }, () => {
  const site = serveAndLaunch({ '/fixture.pack': fixturePack() });

  const open = (options = {}) => openGame(site.browser, site.server, { query, scene: FIXTURE_SCENE, ...options });

  test('draws the scene whole from its first frame: art where the world has it, tint, text, no errors', async () => {
    // What the canvas shows once the first frame is drawn, before a later one can add to it.
    const keepFirstFrame = () => {
      const look = () => {
        const c = document.getElementById('canvas');
        if (!(window.tinybuilder && window.tinybuilder.frames >= 1)) return requestAnimationFrame(look);
        window.firstFrame = { pixels: c.getContext('2d').getImageData(0, 0, c.width, c.height), k: c.width / c.getBoundingClientRect().width };
      };
      requestAnimationFrame(look);
    };
    const { ctx, page, problems } = await open({ init: keepFirstFrame });
    const button = await screenOf(page, 'PlayButton');
    const first = await page.evaluate(([x, y]) => {
      const { pixels, k } = window.firstFrame;
      const i = (Math.round(y * k) * pixels.width + Math.round(x * k)) * 4;
      return [pixels.data[i], pixels.data[i + 1], pixels.data[i + 2]];
    }, [button.x - 60, button.y]);
    assert.ok(first[1] > first[0] + 40 && first[1] > first[2] + 40, `the play button is drawn in the first frame, got ${first}`);
    await frames(page, 5);
    await page.screenshot({ path: join(shotsDir, 'fixture-1280x720.png') });

    // Left of the white triangle the button is green.
    const [r, g, b] = await pixel(page, button.x - 60, button.y);
    assert.ok(g > r + 40 && g > b + 40, `the play button is green, got ${[r, g, b]}`);
    // Wood multiplied by brick red: red stays, green falls to well under half of it (untinted
    // wood keeps about two thirds).
    const box = await screenOf(page, 'RedBox');
    const red = await pixel(page, box.x, box.y);
    assert.ok(red[0] > 80 && red[1] < 0.45 * red[0], `the tinted box is red, got ${red}`);

    assert.deepEqual(await errors(page), []);
    assert.deepEqual(problems, []);
    const state = await page.evaluate(() => window.tinybuilder.state());
    assert.equal(state.scene, FIXTURE_SCENE);
    assert.ok(state.voices >= 1, 'the looping tune plays in the mixer');
    await ctx.close();
  });

  // The safe area (x in [-6.4, 6.4], y in [-3.6, 3.6]) is always whole on screen and fills
  // the shorter axis; the canvas has a pixel per device pixel, up to two per CSS pixel; the
  // page never scrolls. A phone held upright shows the picture asking to turn it, whole.
  const shapes = [
    { name: 'phone-portrait', width: 390, height: 844, dpr: 3, touch: true },
    { name: 'phone-landscape', width: 844, height: 390, dpr: 3, touch: true },
    { name: 'tablet', width: 1024, height: 768, dpr: 2, touch: true },
    { name: 'desktop-wide', width: 1920, height: 1080, dpr: 1, touch: false },
  ];
  for (const s of shapes) {
    test(`keeps the layout on ${s.name} ${s.width}x${s.height}@${s.dpr}`, async () => {
      const { ctx, page } = await open({
        viewport: { width: s.width, height: s.height }, deviceScaleFactor: s.dpr, hasTouch: s.touch, isMobile: s.touch,
      });
      const m = await page.evaluate(() => {
        const c = document.getElementById('canvas');
        const r = c.getBoundingClientRect();
        const e = document.scrollingElement;
        const turn = document.querySelector('#turn svg').getBoundingClientRect();
        return { w: c.width, h: c.height, cw: r.width, ch: r.height, iw: innerWidth, ih: innerHeight,
          sw: e.scrollWidth, sh: e.scrollHeight,
          turn: { shown: turn.width > 0, left: turn.left, top: turn.top, right: turn.right, bottom: turn.bottom } };
      });
      const density = Math.min(2, s.dpr);
      assert.ok(near(m.cw, m.iw, 1) && near(m.ch, m.ih, 1), `the canvas fills the window: ${JSON.stringify(m)}`);
      assert.ok(near(m.w, m.cw * density, 1) && near(m.h, m.ch * density, 1), `${density} canvas pixels per CSS pixel: ${JSON.stringify(m)}`);
      assert.ok(m.sw <= m.iw && m.sh <= m.ih, 'nothing scrolls');
      const upright = s.touch && s.height > s.width;
      assert.equal(m.turn.shown, upright, 'the picture asking to turn the phone shows only when a phone is upright');
      if (upright) {
        assert.ok(m.turn.left >= 0 && m.turn.top >= 0 && m.turn.right <= m.iw && m.turn.bottom <= m.ih, `the picture is whole: ${JSON.stringify(m.turn)}`);
        assert.equal((await page.evaluate(() => window.tinybuilder.state())).paused, true, 'the game rests while upright');
      }

      const tl = await screenOf(page, 'SafeTopLeft');
      const br = await screenOf(page, 'SafeBottomRight');
      assert.ok(tl.x >= -1 && tl.y >= -1 && br.x <= m.cw + 1 && br.y <= m.ch + 1, `safe area on screen: ${JSON.stringify({ tl, br })}`);
      const fillsWidth = near(tl.x, 0, 1) && near(br.x, m.cw, 1);
      const fillsHeight = near(tl.y, 0, 1) && near(br.y, m.ch, 1);
      assert.ok(fillsWidth || fillsHeight, 'the safe area touches the edges of the shorter axis');
      assert.ok(near((br.x - tl.x) / (br.y - tl.y), 12.8 / 7.2, 0.01), 'the world is not stretched');

      // The world's hit test and the drawing agree on where the button is.
      const button = await screenOf(page, 'PlayButton');
      const hit = await page.evaluate(([x, y]) => window.tinybuilder.pick(x, y), [button.x, button.y]);
      assert.equal(hit.name, 'PlayButton');
      await page.waitForFunction(() => document.getElementById('canvas') && window.tinybuilder.frames > 20);
      await page.screenshot({ path: join(shotsDir, `fixture-${s.name}.png`) });
      await ctx.close();
    });
  }

  test('a phone turned to landscape gets a canvas of its new size, and the game plays on', async () => {
    const { ctx, page } = await open({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, hasTouch: true, isMobile: true });
    assert.equal((await page.evaluate(() => window.tinybuilder.state())).paused, true, 'upright, the game rests');
    await page.setViewportSize({ width: 844, height: 390 });
    await page.waitForFunction(() => !window.tinybuilder.state().paused);
    await frames(page, 3);
    const size = await page.evaluate(() => {
      const c = document.getElementById('canvas');
      return { w: c.width, h: c.height, iw: innerWidth, ih: innerHeight };
    });
    assert.ok(near(size.w, size.iw * 2, 1) && near(size.h, size.ih * 2, 1), `the canvas follows the window: ${JSON.stringify(size)}`);
    const button = await screenOf(page, 'PlayButton');
    assert.equal((await page.evaluate(([x, y]) => window.tinybuilder.pick(x, y), [button.x, button.y])).name, 'PlayButton');
    await ctx.close();
  });

  const downsAndUps = (events) => events.filter((e) => e.phase === 'down' || e.phase === 'up').map((e) => `${e.phase}:${e.id}`);

  test('a mouse click arrives once as pointer 0 and reaches the world', async () => {
    const { ctx, page } = await open();
    const at = await screenOf(page, 'PlayButton');
    await page.mouse.move(at.x, at.y);
    await page.mouse.down();
    await frames(page, 2);
    assert.equal((await page.evaluate(() => window.tinybuilder.state())).mouseHeld, true);
    await page.mouse.up();
    await frames(page, 2);
    assert.equal((await page.evaluate(() => window.tinybuilder.state())).mouseHeld, false);
    assert.deepEqual(downsAndUps(await page.evaluate(() => window.tinybuilder.events)), ['down:0', 'up:0']);
    await ctx.close();
  });

  test('fingers arrive once each, numbered from 1, never also as the mouse', async () => {
    const { ctx, page } = await open({ hasTouch: true, isMobile: true, viewport: { width: 844, height: 390 }, deviceScaleFactor: 2 });
    await tap(page, 'PlayButton', 'touch');
    await frames(page, 2);
    assert.deepEqual(downsAndUps(await page.evaluate(() => window.tinybuilder.events)), ['down:1', 'up:1']);

    // Two fingers, the first lifts, a third comes: it takes the smallest free id again.
    const cdp = await ctx.newCDPSession(page);
    const a = await screenOf(page, 'PlayButton');
    const b = await screenOf(page, 'RedBox');
    const pt = (p, id) => ({ x: p.x, y: p.y, id });
    await page.evaluate(() => { window.tinybuilder.events.length = 0; });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [pt(a, 10), pt(b, 11)] });
    await frames(page, 2);
    assert.equal((await page.evaluate(() => window.tinybuilder.state())).touches, 2);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [pt(a, 10)] });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [pt(a, 12)] });
    await frames(page, 2);
    assert.equal((await page.evaluate(() => window.tinybuilder.state())).touches, 2);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await frames(page, 2);
    const seen = downsAndUps(await page.evaluate(() => window.tinybuilder.events));
    assert.deepEqual(seen.slice(0, 4), ['down:1', 'down:2', 'up:1', 'down:1']);
    assert.deepEqual(seen.slice(4).sort(), ['up:1', 'up:2'], 'the last two fingers lift together');
    assert.equal((await page.evaluate(() => window.tinybuilder.state())).touches, 0);
    assert.ok(!(await page.evaluate(() => window.tinybuilder.events)).some((e) => e.id === 0), 'no emulated mouse');
    await ctx.close();
  });

  // A quick tap can land and lift between two frames, most of all on a slow phone; the tap
  // buttons only look for fingers that went down in the frame, so the lift must wait a frame.
  test('a tap quicker than a frame still presses a button', async () => {
    const { ctx, page } = await open({ query: '', scene: 0, hasTouch: true, isMobile: true, viewport: { width: 844, height: 390 } });
    await page.waitForFunction(() => window.tinybuilder.advice().object === 'PlayBtn', null, { timeout: 30_000 });
    const pressed = await page.evaluate(() => {
      const a = window.tinybuilder.advice();
      const canvas = document.getElementById('canvas');
      const touch = new Touch({ identifier: 7, target: canvas, clientX: a.from.x, clientY: a.from.y });
      // Both in one task: no frame can run between them.
      canvas.dispatchEvent(new TouchEvent('touchstart', { changedTouches: [touch], touches: [touch], cancelable: true, bubbles: true }));
      canvas.dispatchEvent(new TouchEvent('touchend', { changedTouches: [touch], touches: [], cancelable: true, bubbles: true }));
      return a.object;
    });
    assert.equal(pressed, 'PlayBtn');
    await page.waitForFunction(() => window.tinybuilder.scene === 1, null, { timeout: 30_000 });
    assert.deepEqual(downsAndUps(await page.evaluate(() => window.tinybuilder.events)), ['down:1', 'up:1']);
    await ctx.close();
  });

  test('Escape and the browser back button are the back key, and the page stays', async () => {
    const { ctx, page } = await open();
    await page.mouse.click(5, 5);  // browsers keep a history entry only after a gesture
    await page.keyboard.press('Escape');
    await frames(page, 2);
    assert.equal((await page.evaluate(() => window.tinybuilder.state())).backPresses, 1);
    const url = page.url();
    for (const expected of [2, 3]) {
      await page.goBack();
      await page.waitForFunction((n) => window.tinybuilder.state().backPresses >= n, expected);
      assert.equal(page.url(), url);
    }
    assert.equal(await page.evaluate(() => window.tinybuilder.running), true);
    await ctx.close();
  });

  test('game time stands still while the tab is hidden', async () => {
    const { ctx, page } = await open();
    const setHidden = (hidden) => page.evaluate((h) => {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    await setHidden(true);
    const hidden = await page.evaluate(() => window.tinybuilder.state());
    assert.equal(hidden.paused, true);
    await frames(page, 10);
    assert.equal((await page.evaluate(() => window.tinybuilder.state())).time, hidden.time);
    await setHidden(false);
    await frames(page, 10);
    const shown = await page.evaluate(() => window.tinybuilder.state());
    assert.equal(shown.paused, false);
    assert.ok(shown.time > hidden.time);
    await ctx.close();
  });

  test('quitting rests on a Play screen; Play starts the game again', async () => {
    const { ctx, page } = await open();
    await page.evaluate(() => window.tinybuilder.quit());
    await page.waitForFunction(() => window.tinybuilder.resting);
    assert.equal(await page.isVisible('#play'), true);
    const resting = await page.evaluate(() => window.tinybuilder.state());
    assert.equal(resting.resting, true);
    assert.equal(resting.voices, 0, 'sound stops');
    await page.screenshot({ path: join(shotsDir, 'resting.png') });

    await page.click('#play');
    await page.waitForFunction((s) => window.tinybuilder.scenes.filter((i) => i === s).length === 2, FIXTURE_SCENE);
    await frames(page, 3);
    const again = await page.evaluate(() => window.tinybuilder.state());
    assert.equal(again.resting, false);
    assert.equal(again.scene, FIXTURE_SCENE);
    assert.ok(again.voices >= 1);
    assert.equal(await page.isVisible('#play'), false);
    await ctx.close();
  });

  test('preferences survive a reload, in localStorage', async () => {
    const { ctx, page } = await open();
    assert.equal(await page.evaluate(() => window.tinybuilder.query('pref level')), null);
    await page.evaluate(() => window.tinybuilder.query('setpref level 7'));
    assert.equal(await page.evaluate(() => localStorage.getItem('tinybuilder.level')), '7');
    await page.reload();
    await waitForGame(page, FIXTURE_SCENE);
    assert.equal(await page.evaluate(() => window.tinybuilder.query('pref level')), 7);
    await ctx.close();
  });

  test('music turned off stays off after a reload: the mixer starts with its music bus silent', async () => {
    const { ctx, page } = await open();
    assert.equal((await page.evaluate(() => window.tinybuilder.state())).musicGain, 1);
    await page.evaluate(() => window.tinybuilder.query('setpref Music 0'));
    assert.equal(await page.evaluate(() => localStorage.getItem('tinybuilder.Music')), '0');
    await page.reload();
    await waitForGame(page, FIXTURE_SCENE);
    assert.equal((await page.evaluate(() => window.tinybuilder.state())).musicGain, 0);
    await ctx.close();
  });

  test('links open in a new tab only when the link rule allows them', async () => {
    const { ctx, page } = await open();
    const cases = [
      ['https://example.org/privacy', true],
      ['javascript:alert(1)', false],
      ['file:///etc/passwd', false],
      ['https://example.org/a b', false],
    ];
    for (const [url, allowed] of cases) {
      const tab = allowed ? ctx.waitForEvent('page') : null;
      assert.equal(await page.evaluate((u) => window.tinybuilder.query('open ' + u), url), allowed, url);
      if (tab) {
        const opened = await tab;
        // noopener: the new tab cannot reach back into the game.
        assert.equal(await opened.evaluate(() => window.opener), null);
        await opened.close();
      }
    }
    assert.deepEqual(await page.evaluate(() => window.tinybuilder.opened), ['https://example.org/privacy']);
    await ctx.close();
  });

  test('reachability follows the browser going offline and back', async () => {
    const { ctx, page } = await open();
    assert.equal((await page.evaluate(() => window.tinybuilder.state())).reachable, true);
    await ctx.setOffline(true);
    assert.equal((await page.evaluate(() => window.tinybuilder.state())).reachable, false);
    await ctx.setOffline(false);
    assert.equal((await page.evaluate(() => window.tinybuilder.state())).reachable, true);
    await ctx.close();
  });

  test('sound starts with the first click and is fed from the mixer', async () => {
    const { ctx, page } = await open();
    assert.equal(await page.evaluate(() => window.tinybuilder.audio), undefined, 'no sound before a gesture');
    await page.mouse.click(5, 5);
    await page.waitForFunction(() => window.tinybuilder.audio === 'running' && window.tinybuilder.audioBlocks > 2,
      null, { timeout: 30_000 });
    await ctx.close();
  });

  test('content that cannot be loaded is reported', async () => {
    const ctx = await site.browser.newContext();
    const page = await ctx.newPage();
    await page.goto(site.server.url + '?content=missing.json');
    await assert.rejects(waitForGame(page, 0), /content could not be loaded: missing.json: HTTP 404/);
    await ctx.close();
  });
});
