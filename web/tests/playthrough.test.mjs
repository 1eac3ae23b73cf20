// The whole game in the browser, once with the mouse and once with fingers. Until the menu
// and the stages exist this only checks that the menu starts cleanly; each stage's moves go
// into `stages` below, in play order, as taps and drags on objects by name.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { root, siteBuilt, chromiumPath, startServer, launchBrowser, openGame, errors, shotsDir } from './support.mjs';

const menu = existsSync(join(root, 'content/scenes/0-menu.json'));
const skip = !siteBuilt() ? 'the web build is missing' : !chromiumPath() ? 'no chromium' : !menu ? 'no menu scene yet' : false;

// [scene index, async (page, how) => { ...the moves that finish it... }]
const stages = [];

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

  for (const how of ['mouse', 'touch']) {
    test(`plays through with the ${how}`, async () => {
      const touch = how === 'touch';
      const { ctx, page, problems } = await openGame(browser, server, {
        scene: 0, hasTouch: touch, isMobile: touch,
        viewport: touch ? { width: 844, height: 390 } : { width: 1280, height: 720 }, deviceScaleFactor: touch ? 3 : 1,
      });
      await page.screenshot({ path: join(shotsDir, `menu-${how}.png`) });
      for (const [index, play] of stages) {
        await page.waitForFunction((i) => window.tinybuilder.scene === i, index, { timeout: 60_000 });
        await play(page, how);
      }
      assert.deepEqual(await errors(page), []);
      assert.deepEqual(problems, []);
      await ctx.close();
    });
  }
});
