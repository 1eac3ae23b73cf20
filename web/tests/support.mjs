// What every browser test and the bench share: a local server for the built page, the
// browser, and the game's page hooks (window.tinybuilder, see web/shell.js).
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync } from 'node:fs';
import { join, resolve, dirname } from 'node:path';
import { before, after } from 'node:test';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { contentFiles, writePack } from '../pack-content.mjs';
import { startSiteServer } from '../server.mjs';

export const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const siteDir = process.env.TB_WEB_SITE || join(root, 'build-web/site');
export const shotsDir = process.env.TB_WEB_SHOTS || join(root, 'build-web/shots');
export const fixturesDir = join(root, 'web/tests/fixtures');
export const FIXTURE_SCENE = 42;

const scenesDir = join(root, 'content/scenes');
export const menu = existsSync(join(scenesDir, '0-menu.json'));
// "1-demolition.json" -> { 1: 'demolition' }, for the screenshots' names.
const sceneNames = Object.fromEntries(
  (menu ? readdirSync(scenesDir) : []).map((f) => /^(\d+)-(.+)\.json$/.exec(f)).filter(Boolean).map((m) => [+m[1], m[2]]));
export const sceneName = (scene) => sceneNames[scene] ?? 'scene';

export function siteBuilt() {
  return existsSync(join(siteDir, 'tinybuilder.wasm')) && existsSync(join(siteDir, 'index.html'));
}

// The game's own content with a fixture folder's files laid over it, as one pack.
export function fixturePack(name = 'content') {
  return writePack({ ...contentFiles(join(root, 'content')), ...contentFiles(join(fixturesDir, name)) });
}

// The fixture content with the grown-ups' gate turned off in its settings.
export function gateOffPack() {
  const files = { ...contentFiles(join(root, 'content')), ...contentFiles(join(fixturesDir, 'content')) };
  files['settings.json'] = Buffer.from(JSON.stringify({ ...JSON.parse(files['settings.json']), parentalGate: false }));
  return writePack(files);
}

// Serves siteDir on 127.0.0.1 at a free port; `extra` maps a path to a body served from memory
// (or to null: that file is missing).
// It counts the bytes it sends, so the bench can tell what a first visit downloads.
export const startServer = (extra = {}, options = {}) => startSiteServer({ siteDir, extra, ...options });

export function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  try {
    return execFileSync('which', ['chromium'], { encoding: 'utf8' }).trim() || null;
  } catch {
    return null;
  }
}

// The server (with `extra`, as for startServer) and the browser that a describe block's tests
// share, as site.server and site.browser: started before the first test, closed after the last.
export function serveAndLaunch(extra) {
  const site = {};
  before(async () => {
    mkdirSync(shotsDir, { recursive: true });
    site.server = await startServer(extra);
    site.browser = await launchBrowser();
  });
  after(async () => {
    await site.browser?.close();
    await site.server?.close();
  });
  return site;
}

export function launchBrowser() {
  return chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required'],
  });
}

// Opens the page and waits until the game has drawn frames of the expected scene. `init` runs
// in the page before any of its own scripts.
export async function openGame(browser, server, { query = '', scene = 0, init = null, ...context } = {}) {
  const ctx = await browser.newContext({ viewport: { width: 1280, height: 720 }, ...context });
  if (init) await ctx.addInitScript(init);
  const page = await ctx.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(String(e)));
  page.on('console', (m) => { if (m.type() === 'error') problems.push(m.text()); });
  await page.goto(server.url + (query ? '?' + query : ''));
  await waitForGame(page, scene);
  return { ctx, page, problems };
}

export async function waitForGame(page, scene, frames = 3) {
  await page.waitForFunction(
    ([s, f]) => { const t = window.tinybuilder; return t.error || (t.running && t.scene === s && t.frames >= f); },
    [scene, frames], { timeout: 60_000 });
  const error = await page.evaluate(() => window.tinybuilder.error);
  if (error) throw new Error(error);
}

// Waits for `n` more frames of the game; a busy machine only makes it slower.
export async function frames(page, n) {
  const start = await page.evaluate(() => window.tinybuilder.frames);
  await page.waitForFunction(([s, k]) => window.tinybuilder.frames >= s + k, [start, n], { timeout: 60_000 });
}

export const hook = (page, fn, arg) => page.evaluate(fn, arg);
export const screenOf = (page, name) => page.evaluate((n) => window.tinybuilder.screenOf(n), name);
export const errors = (page) =>
  page.evaluate(() => window.tinybuilder.log.filter((l) => l.level === 'error').map((l) => l.text));

// A tap on a named object, the way a player makes it: with the mouse or with a finger.
export async function tap(page, name, how = 'mouse') {
  const at = await screenOf(page, name);
  if (!at) throw new Error(`no object named ${name}`);
  if (how === 'touch') await page.touchscreen.tap(at.x, at.y);
  else await page.mouse.click(at.x, at.y);
  return at;
}

// The colour the canvas shows at CSS pixels (x, y), as [r, g, b].
export function pixel(page, x, y) {
  return page.evaluate(([cx, cy]) => {
    const c = document.getElementById('canvas');
    const k = c.width / c.getBoundingClientRect().width;
    const d = c.getContext('2d').getImageData(Math.round(cx * k), Math.round(cy * k), 1, 1).data;
    return [d[0], d[1], d[2]];
  }, [x, y]);
}

// Playing by the autoplay player's advice (tinybuilder.advice, follow, armed) with real
// pointer events, at a child's pace.
const STEP = 6;  // CSS pixels a finger travels per frame
const WIGGLE = 6;  // how far the held tool rubs to either side, as the autoplay player does
export const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));
export const nextFrame = (page) => page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => ok())));
const lerp = (a, b, f) => ({ x: a.x + (b.x - a.x) * f, y: a.y + (b.y - a.y) * f });
// The mouse as a hand, for Playwright's and puppeteer's mouse alike (move, down, up).
export const mouseHand = (mouse) => ({
  tap: async (p) => {
    await mouse.move(p.x, p.y);
    await mouse.down();
    await sleep(100);
    await mouse.up();
  },
  down: async (p) => { await mouse.move(p.x, p.y); await mouse.down(); },
  move: (p) => mouse.move(p.x, p.y),
  up: () => mouse.up(),
});
// One hand, the mouse or a finger, with the same four verbs.
export async function handFor(page, how) {
  if (how === 'mouse') return mouseHand(page.mouse);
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
// A hand whose driver takes a whole list of moves at once (hand.slide) gets each half of the
// stretch as one list, a move a frame: a round trip to that driver per move would be slower
// than a child.
async function glide(page, hand, from, to, midway) {
  const steps = Math.max(1, Math.ceil(Math.hypot(to.x - from.x, to.y - from.y) / STEP));
  if (hand.slide) {
    const half = Math.ceil(steps / 2);
    const points = (a, b) => Array.from({ length: b - a }, (_, k) => lerp(from, to, (a + k + 1) / steps));
    await hand.slide(points(0, half));
    await midway?.();
    await hand.slide(points(half, steps));
    return;
  }
  for (let k = 1; k <= steps; k++) {
    await hand.move(lerp(from, to, k / steps));
    await nextFrame(page);
    if (k === Math.ceil(steps / 2)) await midway?.();
  }
}

// Makes the gesture one piece of advice asks for. The optional hooks run at the liveliest
// moments (after a tap, halfway through a drag, with a tool at work, before an ad closes).
export async function act(page, hand, a, { tapped, midDrag, atWork, beforeClose } = {}) {
  switch (a.kind) {
    case 'tap':
      await hand.tap(a.from);
      await sleep(600);
      await tapped?.();
      break;
    case 'drag':
      await hand.down(a.from);
      await nextFrame(page);
      await glide(page, hand, a.from, a.to, midDrag);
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
          if (k === 12) await atWork?.();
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
      await beforeClose?.();
      await hand.tap(a.from);
      await sleep(300);
      break;
    default:  // nothing to do yet, or the ad's close control is still counting down
      await sleep(250);
  }
}

// The order a whole round plays in: the ending's Home leads back to the menu.
export const PLAY_ORDER = [0, 1, 8, 4, 9, 3, 2, 5, 6, 7, 0];
const SCENE_MS = 150_000;  // far beyond the slowest stage; only a stuck game gets here

// Plays the scenes of `order` by the game's advice with `hand`, in a tab (a Playwright page or
// one of engines.mjs). `shot(scene, rank)` is asked for a screenshot at the liveliest moment
// seen so far in each scene (1 what a tap set going, 2 a part on its way, 3 a tool at work),
// `adShot()` once before an ad is closed. Returns the scenes seen and the seconds each took.
export async function playRound(tab, hand, order, { roundMs, shot, adShot }) {
  const started = Date.now();
  const hook = () => tab.evaluate(() => ({ scene: window.tinybuilder.scene, scenes: window.tinybuilder.scenes.slice() }));
  const shotRank = new Map();
  const shoot = async (scene, rank) => {
    if ((shotRank.get(scene) ?? 0) >= rank || (await hook()).scene !== scene) return;
    shotRank.set(scene, rank);
    await shot(scene);
  };
  await tab.waitFor(() => window.tinybuilder.advice().kind === 'tap', null, 60_000);
  await shoot(0, 1);

  let state = await hook();
  let sceneSince = Date.now();
  let last = null;
  let adShown = false;
  const spent = [];
  while (state.scenes.length < order.length) {
    if (Date.now() - started > roundMs) throw new Error(`the round takes too long; scenes ${state.scenes}, last advice ${JSON.stringify(last)}`);
    if (Date.now() - sceneSince > SCENE_MS)
      throw new Error(`scene ${state.scene} never ends; scenes ${state.scenes}, last advice ${JSON.stringify(last)}`);
    const a = (last = await tab.evaluate(() => window.tinybuilder.advice()));
    const scene = state.scene;
    await act(tab, hand, a, {
      tapped: () => shoot(scene, 1),
      midDrag: () => shoot(scene, 2),
      atWork: () => shoot(scene, 3),
      beforeClose: async () => {
        if (adShown) return;
        adShown = true;
        await adShot?.();
      },
    });
    const now = await hook();
    if (now.scene !== state.scene) {
      spent.push(`${state.scene}: ${Math.round((Date.now() - sceneSince) / 1000)} s`);
      sceneSince = Date.now();
    }
    state = now;
  }
  return { scenes: state.scenes, spent, seconds: Math.round((Date.now() - started) / 1000) };
}

// What a round must have said in the game's log: the ad manager's start, the demolition
// stage's count, and for a whole round the paint removed and both interstitials.
export function checkRoundLog(log, whole) {
  const said = (text, scene) => log.some((l) => l.text === text && (scene === undefined || l.scene === scene));
  const missing = [];
  const expect = (ok, what) => { if (!ok) missing.push(what); };
  for (const line of ['Package Name IS :com.tinybuilder.game', 'HandleInterstitialLoaded event received',
    'HandleAdLoaded event received', 'RewardedAdLoaded event received'])
    expect(said(line), `the ad manager starts: "${line}"`);
  expect(said('123', 1) && said('456', 1), 'the demolition stage says 123 and 456');
  if (whole) {
    expect(said('Remove', 5), 'painting removes the old paint');
    // The test interstitial comes up over frame cutting and the ending, and is closed by hand.
    for (const scene of [3, 7]) {
      expect(said('HandleInterstitialOpened event received', scene), `an interstitial opens in scene ${scene}`);
      expect(said('HandleInterstitialClosed event received', scene), `the interstitial closes in scene ${scene}`);
    }
  }
  return missing;
}
