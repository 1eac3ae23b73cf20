// The web game as an app: the same pack as the native build, the site sent precompressed,
// and in Chromium one visit that leaves everything in the service worker's cache, so that
// with the network off the menu shows and the first stage plays to its Next button; the
// manifest and its icons; the screen kept awake only while a stage is played.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { request } from 'node:http';
import { join } from 'node:path';
import { gunzipSync, brotliDecompressSync } from 'node:zlib';
import { contentFiles, writePack } from '../pack-content.mjs';
import { root, siteDir, siteBuilt, chromiumPath, startServer, launchBrowser, waitForGame, errors, handFor, act } from './support.mjs';

const nativePack = join(root, 'build-desktop/tinybuilder.pack');

test('the page packs the content byte for byte as tinybuilder-pack does', { skip: !existsSync(nativePack) && 'no native build' }, () => {
  assert.ok(writePack(contentFiles(join(root, 'content'))).equals(readFileSync(nativePack)));
});

const get = (url, acceptEncoding) => new Promise((ok, fail) => {
  const req = request(url, { headers: acceptEncoding === undefined ? {} : { 'Accept-Encoding': acceptEncoding } }, (res) => {
    const parts = [];
    res.on('data', (d) => parts.push(d));
    res.on('end', () => ok({ headers: res.headers, body: Buffer.concat(parts) }));
  });
  req.on('error', fail);
  req.end();
});

describe('the site over the wire', { skip: !siteBuilt() && 'the web build is missing' }, () => {
  let server;
  before(async () => { server = await startServer(); });
  after(() => server?.close());

  const cases = [
    { accept: 'gzip, deflate, br', encoding: 'br' },
    { accept: 'gzip, deflate', encoding: 'gzip' },
    { accept: 'br;q=0, gzip', encoding: 'gzip' },
    { accept: 'identity', encoding: undefined },
    { accept: undefined, encoding: undefined },
  ];
  const files = [
    ['index.html', 'text/html; charset=utf-8'], ['tinybuilder.js', 'text/javascript; charset=utf-8'],
    ['tinybuilder.wasm', 'application/wasm'], ['tinybuilder.pack', 'application/octet-stream'],
    ['manifest.webmanifest', 'application/manifest+json'], ['sw.js', 'text/javascript; charset=utf-8'],
  ];
  test('each file goes as its brotli or gzip copy when taken, with its own type', async () => {
    for (const [file, type] of files) {
      const original = readFileSync(join(siteDir, file));
      for (const { accept, encoding } of cases) {
        const { headers, body } = await get(server.url + file, accept);
        const what = `${file} for "${accept}"`;
        assert.equal(headers['content-encoding'], encoding, what);
        assert.equal(headers['content-type'], type, what);
        assert.equal(headers.vary, 'Accept-Encoding', what);
        const decoded = encoding === 'br' ? brotliDecompressSync(body) : encoding === 'gzip' ? gunzipSync(body) : body;
        assert.ok(decoded.equals(original), `${what} decodes to the file`);
        if (encoding) assert.ok(body.length < original.length, `${what} is smaller`);
      }
    }
    const png = await get(server.url + 'icon-192.png', 'gzip, br');
    assert.equal(png.headers['content-encoding'], undefined, 'a PNG goes as it is');
    assert.equal((await get(server.url + '..%2f..%2fetc/passwd')).body.toString(), 'outside the site');
  });
});

const skip = !siteBuilt() ? 'the web build is missing' : !chromiumPath() ? 'no chromium' : false;

describe('the installed app', { skip }, () => {
  let server, browser;
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

  test('after one visit it starts and plays offline; the cache holds every file the page fetched', { timeout: 300_000 }, async () => {
    const ctx = await browser.newContext({ viewport: { width: 1280, height: 720 } });
    const page = await ctx.newPage();
    const fetched = new Set();
    page.on('request', (r) => { if (r.url().startsWith(server.url)) fetched.add(new URL(r.url()).pathname); });
    await page.goto(server.url);
    await waitForGame(page, 0);
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 60_000 });
    const cached = await page.evaluate(async () => {
      const names = await caches.keys();
      const cache = await caches.open(names.find((n) => n.startsWith('tinybuilder-')));
      return { names, paths: (await cache.keys()).map((r) => new URL(r.url).pathname) };
    });
    assert.equal(cached.names.length, 1, `one cache: ${cached.names}`);
    // The worker's own script is fetched by the browser itself, fresh, to look for updates.
    fetched.delete('/sw.js');
    for (const path of fetched) assert.ok(cached.paths.includes(path), `${path} is cached (${cached.paths})`);
    assert.ok(fetched.has('/tinybuilder.pack') && fetched.has('/tinybuilder.wasm'), [...fetched].join(' '));

    await ctx.setOffline(true);
    await page.reload();
    await waitForGame(page, 0);
    // What an installed app reads comes from the cache too: the manifest and both icons.
    const manifest = await page.evaluate(async () => (await fetch(document.querySelector('link[rel=manifest]').href)).json());
    assert.equal(manifest.name, 'Tiny Builder');
    assert.ok(manifest.short_name && manifest.short_name.length <= 12, 'a short name fits under an icon');
    assert.equal(manifest.display, 'fullscreen');
    assert.equal(manifest.orientation, 'landscape');
    assert.match(manifest.theme_color, /^#[0-9a-f]{6}$/);
    assert.match(manifest.background_color, /^#[0-9a-f]{6}$/);
    assert.equal(new URL(manifest.start_url, server.url).href, server.url);
    const sizes = await page.evaluate((icons) => Promise.all(icons.map((icon) => new Promise((ok) => {
      const img = new Image();
      img.onload = () => ok(`${img.naturalWidth}x${img.naturalHeight}`);
      img.onerror = () => ok('broken');
      img.src = icon.src;
    }))), manifest.icons);
    assert.deepEqual(sizes, manifest.icons.map((i) => i.sizes));
    assert.deepEqual(manifest.icons.map((i) => i.sizes).sort(), ['192x192', '512x512']);
    assert.equal(await page.evaluate(() => window.tinybuilder.playing), false, 'the menu lets the screen sleep');

    // The menu's Play, then the first stage, by the autoplay player's advice, to its Next button.
    const hand = await handFor(page, 'mouse');
    const started = Date.now();
    let sawPlaying = false, sawNext = false;
    for (;;) {
      const h = await page.evaluate(() => ({ scene: window.tinybuilder.scene, playing: window.tinybuilder.playing }));
      if (h.scene === 1) sawPlaying ||= h.playing;
      if (h.scene !== 0 && h.scene !== 1) break;
      assert.ok(Date.now() - started < 240_000, `the first stage never ends offline (scene ${h.scene})`);
      const a = await page.evaluate(() => window.tinybuilder.advice());
      sawNext ||= h.scene === 1 && a.kind === 'tap' && a.object === 'NextBtn';
      await act(page, hand, a);
    }
    assert.ok(sawNext, 'the stage ends with its Next button');
    assert.ok(sawPlaying, 'a stage keeps the screen awake');
    const state = await page.evaluate(() => ({ scenes: window.tinybuilder.scenes, reachable: window.tinybuilder.state().reachable }));
    assert.deepEqual(state.scenes.slice(0, 3), [0, 1, 8]);
    assert.equal(state.reachable, false, 'the game knows it is offline');
    assert.deepEqual(await errors(page), []);
    await ctx.close();
  });
});
