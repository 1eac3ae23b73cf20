// What every browser test and the bench share: a local server for the built page, the
// browser, and the game's page hooks (window.tinybuilder, see web/shell.js).
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { contentFiles, writePack } from '../pack-content.mjs';
import { startSiteServer } from '../server.mjs';

export const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const siteDir = process.env.TB_WEB_SITE || join(root, 'build-web/site');
export const shotsDir = process.env.TB_WEB_SHOTS || join(root, 'build-web/shots');
export const fixturesDir = join(root, 'web/tests/fixtures');
export const FIXTURE_SCENE = 42;

export function siteBuilt() {
  return existsSync(join(siteDir, 'tinybuilder.wasm')) && existsSync(join(siteDir, 'index.html'));
}

// The game's own content with a fixture folder's files laid over it, as one pack.
export function fixturePack(name = 'content') {
  return writePack({ ...contentFiles(join(root, 'content')), ...contentFiles(join(fixturesDir, name)) });
}

// Serves siteDir on 127.0.0.1 at a free port; `extra` maps a path to a body served from memory.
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

export function launchBrowser() {
  return chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required'],
  });
}

// Opens the page and waits until the game has drawn frames of the expected scene.
export async function openGame(browser, server, { query = '', scene = 0, ...context } = {}) {
  const ctx = await browser.newContext({ viewport: { width: 1280, height: 720 }, ...context });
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
