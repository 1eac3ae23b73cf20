// The web game as an app: the same pack as the native build, the site sent precompressed,
// and in Chromium one visit that leaves everything in the service worker's cache, so that
// with the network off the menu shows and the first stage plays to its Next button; the
// manifest and its icons; the screen kept awake only while a stage is played.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { cpSync, existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { createHash } from 'node:crypto';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gunzipSync, brotliDecompressSync } from 'node:zlib';
import { contentFiles, writePack } from '../pack-content.mjs';
import { finishSite, COMPRESSED } from '../finish-site.mjs';
import { startSiteServer, SENT_KEPT } from '../server.mjs';
import { root, siteDir, siteBuilt, chromiumPath, startServer, launchBrowser, serveAndLaunch, waitForGame, errors, handFor, act } from './support.mjs';

const nativePack = join(root, 'build-desktop/tinybuilder.pack');

test('the page packs the content byte for byte as tinybuilder-pack does', { skip: !existsSync(nativePack) && 'no native build' }, () => {
  assert.ok(writePack(contentFiles(join(root, 'content'))).equals(readFileSync(nativePack)));
});

const get = (url, acceptEncoding) => new Promise((ok, fail) => {
  const req = request(url, { headers: acceptEncoding === undefined ? {} : { 'Accept-Encoding': acceptEncoding } }, (res) => {
    const parts = [];
    res.on('data', (d) => parts.push(d));
    res.on('end', () => ok({ status: res.statusCode, headers: res.headers, body: Buffer.concat(parts) }));
  });
  req.on('error', fail);
  req.end();
});

test('the server answers 400 to a path that is no URL, keeps answering, and keeps a bounded record', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'tinybuilder-server-'));
  writeFileSync(join(dir, 'index.html'), '<!doctype html>');
  const server = await startSiteServer({ siteDir: dir });
  try {
    for (const bad of ['%', '%zz', 'a%00b']) assert.equal((await get(server.url + bad)).status, 400, bad);
    assert.equal((await get(server.url)).status, 200);
    for (let i = 0; i < SENT_KEPT + 5; ++i) await get(server.url + 'missing');
    assert.equal(server.sent.length, SENT_KEPT);
    assert.deepEqual([server.sent.at(-1).path, server.sent.at(-1).status], ['/missing', 404]);
  } finally {
    await server.close();
    rmSync(dir, { recursive: true, force: true });
  }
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
  const site = serveAndLaunch();

  test('after one visit it starts and plays offline; the cache holds every file the page fetched', { timeout: 300_000 }, async () => {
    const ctx = await site.browser.newContext({ viewport: { width: 1280, height: 720 } });
    const page = await ctx.newPage();
    const fetched = new Set();
    page.on('request', (r) => { if (r.url().startsWith(site.server.url)) fetched.add(new URL(r.url()).pathname); });
    await page.goto(site.server.url);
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
    // The game's face, asked for after the first frame, comes from the cache as well.
    await page.waitForFunction(() => window.tinybuilder.gameFace !== 'loading', null, { timeout: 30_000 });
    assert.equal(await page.evaluate(() => window.tinybuilder.gameFace), 'loaded');
    // What an installed app reads comes from the cache too: the manifest and both icons.
    const manifest = await page.evaluate(async () => (await fetch(document.querySelector('link[rel=manifest]').href)).json());
    assert.equal(manifest.name, 'Tiny Builder');
    assert.ok(manifest.short_name && manifest.short_name.length <= 12, 'a short name fits under an icon');
    assert.equal(manifest.display, 'fullscreen');
    assert.equal(manifest.orientation, 'landscape');
    assert.match(manifest.theme_color, /^#[0-9a-f]{6}$/);
    assert.match(manifest.background_color, /^#[0-9a-f]{6}$/);
    assert.equal(new URL(manifest.start_url, site.server.url).href, site.server.url);
    const sizes = await page.evaluate((icons) => Promise.all(icons.map((icon) => new Promise((ok) => {
      const img = new Image();
      img.onload = () => ok(`${img.naturalWidth}x${img.naturalHeight}`);
      img.onerror = () => ok('broken');
      img.src = icon.src;
    }))), manifest.icons);
    assert.deepEqual(sizes, manifest.icons.map((i) => i.sizes));
    // A maskable icon fills Android's shape edge to edge; the round one goes everywhere else.
    assert.deepEqual(manifest.icons.map((i) => `${i.sizes} ${i.purpose}`).sort(), ['192x192 any', '512x512 any', '512x512 maskable']);
    assert.equal(new URL(manifest.id, site.server.url).href, site.server.url, 'the app is one app wherever it was started from');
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

// A second build of the site: the page marked "B", one more file in the pack and one more
// custom section in the wasm (which the game ignores), with its own worker and version.
function buildB(dir) {
  cpSync(siteDir, dir, { recursive: true, filter: (f) => !COMPRESSED.some((e) => f.endsWith(e)) });
  const html = join(dir, 'index.html');
  writeFileSync(html, readFileSync(html, 'utf8').replace('<meta charset="utf-8">', '<meta charset="utf-8">\n<meta name="build" content="B">'));
  writeFileSync(join(dir, 'tinybuilder.pack'), writePack({ ...contentFiles(join(root, 'content')), 'build-b.json': '{}' }));
  const name = Buffer.from('build-b');
  const wasm = join(dir, 'tinybuilder.wasm');
  writeFileSync(wasm, Buffer.concat([readFileSync(wasm), Buffer.from([0, name.length + 1, name.length]), name]));
  return finishSite(dir).version;
}

const sha256 = (body) => createHash('sha256').update(body).digest('hex');
// Path on the server -> hash of the file a build serves there.
function hashesOf(dir) {
  const hashes = {};
  for (const n of readdirSync(dir).filter((f) => !COMPRESSED.some((e) => f.endsWith(e)))) hashes['/' + n] = sha256(readFileSync(join(dir, n)));
  hashes['/'] = hashes['/index.html'];
  return hashes;
}

describe('an update', { skip }, () => {
  let browser, dirB;
  before(async () => {
    browser = await launchBrowser();
    dirB = mkdtempSync(join(tmpdir(), 'tinybuilder-b-'));
  });
  after(async () => {
    await browser?.close();
    if (dirB) rmSync(dirB, { recursive: true, force: true });
  });

  // While the game draws its frames, Chromium leaves an update check waiting for as long as
  // the page keeps drawing (a bare page drawing large canvases every frame does the same), so
  // the page looks for a newer build before the game's script runs, once a day, and waits for
  // the answer (web/shell.js). Here every start is a first start of the day.
  test('replaces the cache whole, and no page ever mixes files of two builds', { timeout: 120_000 }, async () => {
    const versionA = readFileSync(join(siteDir, 'sw.js'), 'utf8').match(/VERSION = "(\w+)"/)[1];
    const versionB = buildB(dirB);
    assert.notEqual(versionA, versionB);
    const builds = { A: hashesOf(siteDir), B: hashesOf(dirB) };
    assert.notEqual(builds.A['/tinybuilder.wasm'], builds.B['/tinybuilder.wasm']);

    let server = await startSiteServer({ siteDir });
    const port = Number(new URL(server.url).port);
    const ctx = await browser.newContext({ viewport: { width: 1280, height: 720 } });
    let page;
    // Every file a load of the page gets, wherever from (network, HTTP cache or the worker),
    // a list for each document: the page may start itself again when a new build takes over.
    let documents = [];
    const open = async () => {
      await page?.close();
      page = await ctx.newPage();
      page.on('response', (r) => {
        if (!r.url().startsWith(server.url)) return;  // art drawn from blob: URLs
        const path = new URL(r.url()).pathname;
        if (r.request().isNavigationRequest()) documents.push([]);
        if (path !== '/sw.js' && r.ok()) documents.at(-1)?.push(r.body().then((b) => [path, sha256(b)], () => [path, 'unread']));
      });
      await page.goto(server.url);
    };
    // Loads the page and says which build it is, after checking that every file is of that build.
    // Starts the app, as a child does from the home screen, and says which build it is, after
    // checking that every file of every document it loaded is of that document's build.
    const load = async () => {
      documents = [];
      await open();
      await waitForGame(page, 0);
      let build;
      for (const files of documents) {
        const all = await Promise.all(files);
        const index = all.find(([p]) => p === '/');
        build = index[1] === builds.B['/'] ? 'B' : 'A';
        for (const [path, hash] of all) assert.equal(hash, builds[build][path], `build ${build}'s page got ${path} of another build`);
      }
      assert.equal((await page.evaluate(() => document.querySelector('meta[name=build]')?.content)) || 'A', build);
      const last = (await Promise.all(documents.at(-1))).map(([p]) => p);
      assert.ok(last.includes('/tinybuilder.wasm') && last.includes('/tinybuilder.pack'), last.join(' '));
      const packBytes = await page.evaluate(() => window.tinybuilder.packBytes);
      assert.equal(packBytes, readFileSync(join(build === 'A' ? siteDir : dirB, 'tinybuilder.pack')).length);
      return build;
    };
    // The worker's caches, each with the hash of every file it holds.
    const caches = () => page.evaluate(async () => {
      const hex = (b) => [...new Uint8Array(b)].map((x) => x.toString(16).padStart(2, '0')).join('');
      const out = {};
      for (const name of await self.caches.keys()) {
        const cache = await self.caches.open(name);
        out[name] = {};
        for (const r of await cache.keys()) out[name][new URL(r.url).pathname] = hex(await crypto.subtle.digest('SHA-256', await (await cache.match(r)).arrayBuffer()));
      }
      return out;
    });
    const wholly = (cache, build) => {
      assert.ok(cache, `no cache of build ${build}`);
      assert.deepEqual(Object.keys(cache).sort(), Object.keys(builds[build]).filter((p) => p !== '/sw.js').sort());
      for (const [path, hash] of Object.entries(cache)) assert.equal(hash, builds[build][path], `build ${build}'s cache holds ${path} of another build`);
    };
    try {
      assert.equal(await load(), 'A');
      await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 60_000 });
      const first = await caches();
      assert.deepEqual(Object.keys(first), ['tinybuilder-' + versionA]);
      wholly(first['tinybuilder-' + versionA], 'A');

      // The server now has build B; the app is started again until B's worker has taken over.
      await server.close();
      server = await startSiteServer({ siteDir: dirB, port });
      const started = Date.now();
      while ((await load()) === 'A') {
        assert.ok(Date.now() - started < 30_000, `build B never took over: ${Object.keys(await caches())}`);
      }
      const last = await caches();
      assert.deepEqual(Object.keys(last), ['tinybuilder-' + versionB]);
      wholly(last['tinybuilder-' + versionB], 'B');
    } finally {
      await ctx.close();
      await server.close();
    }
  });
});
