// Faults found by trying to break the page: a cancelled touch is neither prevented nor a tap,
// and the browser's back button (pressed and let go at once) asks the menu's exit question.
// Needs the web build and chromium.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  siteBuilt, chromiumPath, serveAndLaunch, openGame, fixturePack, frames, screenOf, FIXTURE_SCENE,
} from './support.mjs';

const skip = !siteBuilt() ? 'the web build is missing (cmake --preset web)' : !chromiumPath() ? 'no chromium' : false;
const query = `content=fixture.pack&scene=${FIXTURE_SCENE}`;

describe('web page faults', { skip }, () => {
  const site = serveAndLaunch({ '/fixture.pack': fixturePack() });

  test('a cancelled touch is not prevented and presses nothing', async () => {
    const { ctx, page, problems } = await openGame(site.browser, site.server, {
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
    const { ctx, page } = await openGame(site.browser, site.server, { scene: 0 });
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
