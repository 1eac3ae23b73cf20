// The page draws its text in the game's own face, the desktop program's, loaded after the
// first frame: the gate's keys come out unlike the browser's fonts, and a page whose face
// cannot be fetched still asks the gate's question in those. In Chromium, Firefox and WebKit,
// each leaving screenshots of the gate and of the grown-ups' corner in build-web/shots. An
// engine that is not installed is skipped.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { siteBuilt, chromiumPath, launchBrowser, startServer, shotsDir, waitForGame, mouseHand } from './support.mjs';
import {
  chromiumTab, firefoxPath, launchFirefox, openFirefoxTab, miniBrowserPath, webkitDriverPath, startWebKit, openWebKitTab,
} from './engines.mjs';

const missing = !siteBuilt() && 'the web build is missing (cmake --preset web)';
const FACE = 'tinybuilder-font.woff2';
const ENGLISH_NUMBERS = ['zero', 'one', 'two', 'three', 'four', 'five', 'six', 'seven', 'eight', 'nine'];
const KEY_SPACING = 1.15;  // world units between two keys of the gate's pad
const PROMPT_WIDTH = 5.0;  // ParentalGate::kPromptWidth, world units

async function openChromium(browser, url) {
  const ctx = await browser.newContext({ viewport: { width: 1280, height: 720 } });
  const page = await ctx.newPage();
  await page.goto(url);
  return { ...chromiumTab(page, []), hand: () => mouseHand(page.mouse) };
}

const ENGINES = [
  { name: 'Chromium', missing: !chromiumPath() && 'no chromium', start: launchBrowser, open: openChromium },
  { name: 'Firefox', missing: !firefoxPath() && 'no firefox', start: launchFirefox, open: (b, url) => openFirefoxTab(b, url) },
  { name: 'WebKit', missing: !(miniBrowserPath() && webkitDriverPath()) && 'no WebKitGTK driver', start: startWebKit,
    open: (webkit, url) => openWebKitTab(webkit, url) },
];

// The canvas's pixels in a box of world units around a named object (or between two), as
// one string of RGB values, read in the page.
const pixelsAround = (tab, from, to, halfWidth, halfHeight) => tab.evaluate(([names, w, h, spacing]) => {
  const t = window.tinybuilder;
  const [a, b] = names.map((n) => t.screenOf(n));
  const unit = (t.screenOf('GateKey1').x - t.screenOf('GateKey0').x) / spacing;  // CSS pixels
  const c = document.getElementById('canvas');
  const k = c.width / c.getBoundingClientRect().width;
  const x = Math.round((Math.min(a.x, b.x) - w * unit) * k), y = Math.round((Math.min(a.y, b.y) - h * unit) * k);
  const width = Math.round((Math.abs(b.x - a.x) + 2 * w * unit) * k), height = Math.round((Math.abs(b.y - a.y) + 2 * h * unit) * k);
  return Array.from(c.getContext('2d').getImageData(x, y, width, height).data.filter((_, i) => i % 4 !== 3)).join(',');
}, [[from, to], halfWidth, halfHeight, KEY_SPACING]);

const rgbOf = (pixels) => {
  const v = pixels.split(',').map(Number);
  return Array.from({ length: v.length / 3 }, (_, i) => v.slice(3 * i, 3 * i + 3));
};
const unlike = (p, q) => Math.max(...p.map((c, i) => Math.abs(c - q[i]))) > 48;
// The share of pixels that differ between two pictures of one box.
const differing = (a, b) => {
  const p = rgbOf(a), q = rgbOf(b);
  assert.equal(p.length, q.length, 'both boxes are the same size');
  return p.filter((c, i) => unlike(c, q[i])).length / p.length;
};
// The share of pixels unlike the box's commonest colour (the panel's): what is written on it.
const written = (pixels) => {
  const p = rgbOf(pixels);
  const counts = new Map();
  for (const c of p) counts.set(c.join(), (counts.get(c.join()) || 0) + 1);
  const panel = [...counts].sort((x, y) => y[1] - x[1])[0][0].split(',').map(Number);
  return p.filter((c) => unlike(c, panel)).length / p.length;
};

const framesLater = async (tab, n) => {
  const start = await tab.evaluate(() => window.tinybuilder.frames);
  await tab.waitFor((s) => window.tinybuilder.frames >= s, start + n, 30_000);
};

// The gate as drawn now: its keys' pixels and its question's.
const gateNow = async (tab) => ({
  face: await tab.evaluate(() => window.tinybuilder.gameFace),
  prompt: await tab.evaluate(() => window.tinybuilder.text('GatePrompt')),
  keys: await pixelsAround(tab, 'GateKey0', 'GateKey9', 0.5, 0.5),
  question: await pixelsAround(tab, 'GatePrompt', 'GatePrompt', 2.5, 0.36),
});

// The menu, then the grown-ups' button once the buttons have landed (and the face has
// loaded or failed, unless told): the gate as drawn, and a screenshot.
async function gateOf(tab, shot, { faceSettled = true } = {}) {
  await waitForGame({ evaluate: tab.evaluate, waitForFunction: (fn, arg, { timeout }) => tab.waitFor(fn, arg, timeout) }, 0);
  await tab.waitFor((settled) => (!settled || window.tinybuilder.gameFace !== 'loading') && window.tinybuilder.state().time > 3,
    faceSettled, 60_000);
  await tab.hand('mouse').tap(await tab.evaluate(() => window.tinybuilder.screenOf('GrownUpsBtn')));
  await tab.waitFor(() => window.tinybuilder.text('GatePrompt') !== null, null, 30_000);
  await framesLater(tab, 5);
  const gate = await gateNow(tab);
  await tab.screenshot(join(shotsDir, shot));
  return gate;
}

// Answers the gate (the question is in English) and leaves a screenshot of the corner.
async function cornerOf(tab, prompt, shot) {
  const words = prompt.split('\n')[1].split(', ');
  for (const word of words) {
    await tab.hand('mouse').tap(await tab.evaluate((n) => window.tinybuilder.screenOf(n), 'GateKey' + ENGLISH_NUMBERS.indexOf(word)));
    await framesLater(tab, 2);
  }
  await tab.waitFor(() => window.tinybuilder.text('CornerTitle') !== null, null, 30_000);
  await framesLater(tab, 30);  // the icons settle
  await tab.screenshot(join(shotsDir, shot));
}

for (const { name, missing: absent, start, open } of ENGINES) {
  describe(`the game's face in ${name}`, { skip: missing || absent }, () => {
    let withFace, withoutFace, browser;
    before(async () => {
      mkdirSync(shotsDir, { recursive: true });
      withFace = await startServer();
      withoutFace = await startServer({ ['/' + FACE]: null });
      browser = await start();
    });
    after(async () => {
      await browser?.close();
      await withFace?.close();
      await withoutFace?.close();
    });

    test('draws the gate in the game\'s face, and asks its question without it', { timeout: 300_000 }, async () => {
      const engine = name.toLowerCase();
      const shipped = await open(browser, withFace.url);
      let own, fallback;
      try {
        own = await gateOf(shipped, `font-${engine}-gate.png`);
        assert.equal(own.face, 'loaded');
        assert.ok(await shipped.evaluate(() => document.fonts.check('bold 20px "Tiny Builder"', '0123456789')));
        await cornerOf(shipped, own.prompt.text, `font-${engine}-corner.png`);
      } finally {
        await shipped.close();
      }
      const bare = await open(browser, withoutFace.url);
      try {
        fallback = await gateOf(bare, `font-${engine}-gate-no-face.png`);
        assert.equal(fallback.face, 'failed');
        assert.equal(await bare.evaluate(() => window.tinybuilder.error), null, 'the game plays on');
        await cornerOf(bare, fallback.prompt.text, `font-${engine}-corner-no-face.png`);
      } finally {
        await bare.close();
      }
      assert.ok(withoutFace.sent.some((s) => s.path === '/' + FACE && s.status === 404), 'the face was asked for and missing');
      assert.ok(written(fallback.question) > 0.03, `the question shows without the face (${written(fallback.question)})`);
      assert.ok(written(own.question) > 0.03, `the question shows in the face (${written(own.question)})`);
      // The same ten digits on the same keys: only the face differs.
      const share = differing(own.keys, fallback.keys);
      assert.ok(share > 0.01, `the keys look the same in both faces (${share} of pixels differ)`);
    });
  });
}

// A face that arrives while the gate is up: the question, fitted to its panel in the
// browser's fonts, stays in them (in the face it might run under the close cross), while
// the keys' digits, fitted to nothing, change to the face; the next question is fitted in it.
describe('the game\'s face arriving late', { skip: missing || (!chromiumPath() && 'no chromium') }, () => {
  let server, browser;
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

  test('a question fitted before the face came keeps its fonts until it is fitted again', { timeout: 120_000 }, async () => {
    const ctx = await browser.newContext({ viewport: { width: 1280, height: 720 } });
    const page = await ctx.newPage();
    let arrive;
    const held = new Promise((ok) => { arrive = ok; });
    await page.route('**/' + FACE, async (route) => {
      await held;
      await route.continue();
    });
    await page.goto(server.url);
    const tab = { ...chromiumTab(page, []), hand: () => mouseHand(page.mouse) };
    try {
      const before = await gateOf(tab, 'font-late-before.png', { faceSettled: false });
      assert.equal(before.face, 'loading');
      arrive();
      await tab.waitFor(() => window.tinybuilder.gameFace === 'loaded', null, 30_000);
      await framesLater(tab, 5);
      const after = await gateNow(tab);
      await tab.screenshot(join(shotsDir, 'font-late-after.png'));
      assert.equal(after.prompt.text, before.prompt.text);
      assert.equal(differing(before.question, after.question), 0, 'the fitted question changed its face');
      assert.ok(differing(before.keys, after.keys) > 0.01, 'the digits stayed in the browser\'s fonts');
      // A wrong key asks a new question, fitted in the face now.
      const key = (before.prompt.text.split('\n')[1].split(', ').map((w) => ENGLISH_NUMBERS.indexOf(w))[0] + 1) % 10;
      await tab.hand('mouse').tap(await tab.evaluate((n) => window.tinybuilder.screenOf(n), 'GateKey' + key));
      await tab.waitFor((old) => window.tinybuilder.text('GatePrompt').text !== old, before.prompt.text, 30_000);
      const fitted = await tab.evaluate(() => window.tinybuilder.text('GatePrompt'));
      assert.ok(fitted.width <= PROMPT_WIDTH + 1e-3, `"${fitted.text}" is ${fitted.width} wide`);
    } finally {
      await ctx.close();
    }
  });
});
