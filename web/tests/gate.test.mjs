// The grown-ups' gate in the page, on the real menu: a fresh question on every load (the seed
// comes from the browser's random source), the question inside its panel in the page's own
// bold font, and the back key closing it. Needs the web build (build-web/site) and chromium.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { siteBuilt, chromiumPath, serveAndLaunch, openGame, frames, errors, tap, shotsDir } from './support.mjs';

const skip = !siteBuilt() ? 'the web build is missing (cmake --preset web)' : !chromiumPath() ? 'no chromium' : false;
const PROMPT_WIDTH = 5.0;  // ParentalGate::kPromptWidth, world units

describe('parental gate in the page', { skip }, () => {
  const site = serveAndLaunch();

  // Opens the menu, taps Rate once the buttons have landed, and reads the question.
  async function openGate(context = {}) {
    const opened = await openGame(site.browser, site.server, context);
    const { page } = opened;
    await page.waitForFunction(() => window.tinybuilder.state().time > 3, null, { timeout: 60_000 });
    await tap(page, 'RateBtn');
    await page.waitForFunction(() => window.tinybuilder.text('GatePrompt') !== null, null, { timeout: 30_000 });
    return { ...opened, prompt: await page.evaluate(() => window.tinybuilder.text('GatePrompt')) };
  }

  test('every load asks a new question, and it fits its panel in the page font', async () => {
    const questions = new Set();
    for (let load = 0; load < 4; ++load) {
      const { ctx, page, prompt, problems } = await openGate();
      questions.add(prompt.text);
      assert.ok(prompt.width <= PROMPT_WIDTH + 1e-3, `"${prompt.text}" is ${prompt.width} wide at ${prompt.fontSize}`);
      if (load === 0) {
        await frames(page, 3);
        await page.screenshot({ path: join(shotsDir, 'gate-1280x720.png') });
      }
      assert.deepEqual(await errors(page), []);
      assert.deepEqual(problems, []);
      await ctx.close();
    }
    assert.ok(questions.size >= 3, `four loads asked ${[...questions].join(' | ')}`);
  });

  test("a parent whose browser speaks Japanese is asked in Japanese, in the game's own face", async () => {
    const { ctx, page, prompt, problems } = await openGate({ locale: 'ja-JP' });
    assert.ok(prompt.text.startsWith('保護者の方へ'), prompt.text);
    assert.ok(prompt.width <= PROMPT_WIDTH + 1e-3, `"${prompt.text}" is ${prompt.width} wide at ${prompt.fontSize}`);
    await page.waitForFunction(() => document.fonts.check('bold 20px "Tiny Builder Japanese"', '保護者'), null,
      { timeout: 30_000 });
    await frames(page, 3);
    await page.screenshot({ path: join(shotsDir, 'gate-ja-1280x720.png') });
    assert.deepEqual(await errors(page), []);
    assert.deepEqual(problems, []);
    await ctx.close();
  });

  test('the back key closes the gate and opens nothing else', async () => {
    const { ctx, page } = await openGate();
    await page.keyboard.press('Escape');
    await frames(page, 3);
    assert.equal(await page.evaluate(() => window.tinybuilder.text('GatePrompt')), null);
    const state = await page.evaluate(() => window.tinybuilder.state());
    assert.equal(state.scene, 0);
    assert.ok(state.backPresses >= 1, 'the key reached the game');
    await ctx.close();
  });
});
