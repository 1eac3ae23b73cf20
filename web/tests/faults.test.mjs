// Faults found by trying to break the page: art that failed while offline comes back, a
// cancelled touch is neither prevented nor a tap, and the browser's back button (pressed and
// let go at once) asks the menu's exit question. Needs the web build and chromium.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  siteBuilt, chromiumPath, startServer, launchBrowser, openGame, waitForGame, fixturePack, frames, errors, screenOf,
  pixel, FIXTURE_SCENE,
} from './support.mjs';

const skip = !siteBuilt() ? 'the web build is missing (cmake --preset web)' : !chromiumPath() ? 'no chromium' : false;
const query = `content=fixture.json&scene=${FIXTURE_SCENE}`;
const SKY = [143, 211, 255];

describe('web page faults', { skip }, () => {
  let server, browser;
  before(async () => {
    server = await startServer({ '/fixture.json': fixturePack() });
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

  const green = ([r, g, b]) => g > r + 40 && g > b + 40;

  // The button's art fails to load while the network is down; once it is back the art is
  // asked for again, on the browser's 'online' event or by the draw's own backoff.
  for (const how of ['online event', 'backoff']) {
    test(`art that failed to load is drawn once the network is back (${how})`, async () => {
      const ctx = await browser.newContext({ viewport: { width: 1280, height: 720 } });
      let failing = true;
      await ctx.route('**/content/art/**', (route) => (failing ? route.abort('internetdisconnected') : route.continue()));
      const page = await ctx.newPage();
      await page.goto(`${server.url}?${query}`);
      await waitForGame(page, FIXTURE_SCENE);
      await page.waitForFunction(() => (window.tinybuilder.artFailures || 0) > 0);
      await frames(page, 5);
      const at = await screenOf(page, 'PlayButton');
      const spot = [Math.round(at.x - 60), Math.round(at.y)];
      // Meanwhile soft placeholders of each sprite's size (the sky's covers the screen): where
      // the button goes it is a little lighter than beside it, and nowhere the art.
      const soft = await pixel(page, ...spot);
      const beside = await pixel(page, at.x - 200, at.y);
      assert.ok(beside.every((v, i) => v >= SKY[i]) && !green(soft), `no art yet, got ${soft} and ${beside}`);
      assert.ok(soft.every((v, i) => v >= beside[i]) && soft.some((v, i) => v > beside[i] + 5),
        `a faint shape where the button goes, got ${soft} beside ${beside}`);

      failing = false;
      if (how === 'online event') await page.evaluate(() => window.dispatchEvent(new Event('online')));
      await page.waitForFunction(([x, y]) => {
        const c = document.getElementById('canvas');
        const d = c.getContext('2d').getImageData(x, y, 1, 1).data;
        return d[1] > d[0] + 40 && d[1] > d[2] + 40;
      }, spot, { timeout: 30_000 });
      const lines = (await errors(page)).filter((e) => e.startsWith('Art "play-btn"'));
      assert.equal(lines.length, 1, 'one line for the failure, none for the retries');
      await ctx.close();
    });
  }

  test('a cancelled touch is not prevented and presses nothing', async () => {
    const { ctx, page, problems } = await openGame(browser, server, {
      query, scene: FIXTURE_SCENE, hasTouch: true, isMobile: true, viewport: { width: 844, height: 390 },
    });
    const cdp = await ctx.newCDPSession(page);
    const a = await screenOf(page, 'PlayButton');
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: a.x, y: a.y, id: 3 }] });
    await frames(page, 2);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchCancel', touchPoints: [] });
    await frames(page, 2);
    assert.equal((await page.evaluate(() => window.tinybuilder.state())).touches, 0);
    const phases = (await page.evaluate(() => window.tinybuilder.events)).map((e) => e.phase);
    assert.deepEqual(phases.filter((p) => p !== 'move'), ['down', 'cancel']);
    // Even a cancel that says it may be prevented is left alone.
    const prevented = await page.evaluate(() => {
      const c = document.getElementById('canvas');
      const t = new Touch({ identifier: 9, target: c, clientX: 20, clientY: 20 });
      c.dispatchEvent(new TouchEvent('touchstart', { changedTouches: [t], touches: [t], cancelable: true, bubbles: true }));
      const cancel = new TouchEvent('touchcancel', { changedTouches: [t], touches: [], cancelable: true, bubbles: true });
      c.dispatchEvent(cancel);
      return cancel.defaultPrevented;
    });
    assert.equal(prevented, false);
    assert.deepEqual(problems, []);
    await ctx.close();
  });

  test("the browser's back button asks the menu's exit question", async () => {
    const { ctx, page } = await openGame(browser, server, { scene: 0 });
    await page.mouse.click(5, 5);  // browsers keep a history entry only after a gesture
    await page.waitForFunction(() => window.tinybuilder.state().time > 2.7);
    const yes = await screenOf(page, 'YesBtn');
    await page.goBack();
    await page.waitForFunction(() => window.tinybuilder.state().backPresses >= 1);
    await frames(page, 3);
    assert.equal((await page.evaluate(([x, y]) => window.tinybuilder.pick(x, y), [yes.x, yes.y])).name, 'YesBtn');
    await ctx.close();
  });
});
