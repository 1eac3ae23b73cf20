// The page's sound on its own thread (an AudioWorklet fed ahead by the game): a stalled main
// thread leaves no gap in what the output plays, and while the output is held (a phone call,
// a hidden page) the mix moves on, so it comes back with only the sounds still due. The
// fixture scene loops a tune and knocks twice a second; a silent one has a button that
// knocks when pressed, which must be heard within 50 ms. Needs the web build and chromium.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { siteBuilt, chromiumPath, serveAndLaunch, openGame, fixturePack, sleep, screenOf } from './support.mjs';

const skip = !siteBuilt() ? 'the web build is missing (cmake --preset web)' : !chromiumPath() ? 'no chromium' : false;
const SCENE = 43;
const TAP_SCENE = 44;

describe('sound off the main thread', { skip }, () => {
  const site = serveAndLaunch({ '/fixture.pack': fixturePack() });

  // The first click starts the sound; the output then plays what the game sends.
  const openPlaying = async (scene = SCENE) => {
    const game = await openGame(site.browser, site.server, { query: `content=fixture.pack&scene=${scene}`, scene });
    await game.page.mouse.click(5, 5);
    await game.page.waitForFunction(() => window.tinybuilder.audio === 'running' && window.tinybuilder.audioBlocks > 20,
      null, { timeout: 30_000 });
    return game;
  };
  const sound = (page) => page.evaluate(() => ({
    blocks: window.tinybuilder.audioBlocks, gaps: window.tinybuilder.audioGaps, voices: window.tinybuilder.state().voices,
  }));

  test('a main thread stalled for 100 ms in the frame loop leaves no gap in the output', async () => {
    const { ctx, page, problems } = await openPlaying();
    await sleep(300);
    const before = await sound(page);
    // Five frames, each stalled for 100 ms in a frame callback, as a slow phone's worst frames.
    for (let k = 0; k < 5; k++) {
      await page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => {
        const until = performance.now() + 100;
        while (performance.now() < until);
        ok();
      })));
      await sleep(150);
    }
    await sleep(300);
    const after = await sound(page);
    assert.ok(after.blocks > before.blocks + 100, `the output played on: ${JSON.stringify({ before, after })}`);
    assert.equal(after.gaps, before.gaps, 'no sample of the output found nothing to play');
    assert.deepEqual(problems, []);
    await ctx.close();
  });

  test("a tap's sound is heard within 50 ms of the press, every time", async (t) => {
    const { ctx, page, problems } = await openPlaying(TAP_SCENE);
    const at = await screenOf(page, 'Knock');
    // Where the output was when the press reached the page, in the game's samples.
    await page.evaluate(() => addEventListener('mousedown', () => {
      window.pressHeardAt = Math.round(window.tinybuilder.audioContext.currentTime * 44100);
    }, true));
    const late = [];
    for (let k = 0; k < 3; k++) {
      await sleep(400);  // the knock before has died away
      await page.mouse.click(at.x, at.y);
      // The output's clock counts whole blocks, so a sound may begin in the very block the
      // press was read in.
      await page.waitForFunction(() => window.tinybuilder.audioOnset >= window.pressHeardAt, null, { timeout: 10_000 });
      late.push(await page.evaluate(() => (window.tinybuilder.audioOnset - window.pressHeardAt) / 44.1));
    }
    t.diagnostic(`ms from press to sound: ${late.map((ms) => ms.toFixed(1))}`);
    assert.ok(late.every((ms) => ms >= 0 && ms <= 50), `ms from press to sound: ${late.map((ms) => ms.toFixed(1))}`);
    assert.deepEqual(problems, []);
    await ctx.close();
  });

  test('held for 10 s of play, the output resumes with only the sounds still due', async () => {
    const { ctx, page, problems } = await openPlaying();
    await page.evaluate(() => window.tinybuilder.audioContext.suspend());
    await page.waitForFunction(() => window.tinybuilder.audio === 'suspended');
    await sleep(10_000);
    // The tune, and the knock of the latest swing if it is still sounding: twenty swings
    // went by while nothing was heard, and none of them waits to be played.
    const held = await sound(page);
    assert.ok(held.voices <= 2, `voices after 10 s held: ${held.voices}`);
    await page.evaluate(() => window.tinybuilder.audioContext.resume());
    await page.waitForFunction(() => window.tinybuilder.audio === 'running');
    assert.ok((await sound(page)).voices <= 2, 'nothing bursts out on resume');
    await sleep(500);
    const back = await sound(page);
    assert.ok(back.blocks > held.blocks, 'the output plays again');
    assert.deepEqual(problems, []);
    await ctx.close();
  });
});
