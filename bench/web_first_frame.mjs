// Time to the first drawn frame of the web build in headless Chromium, and what the page
// downloads until then (beforeFirstFrameKB: 200 KB at most with brotli), until the menu can be
// played, and over the whole first visit: the bytes actually sent with brotli,
// with gzip and with neither, and the gzip -9 of each file, over a few fresh page loads.
//   node bench/web_first_frame.mjs [RUNS]       (needs build-web/site and chromium)
// Starts at the menu when content/scenes/0-menu.json exists, else at the browser tests' fixture.
// The menu's first frame is only the sky: the title and the Play button slide in after it, so
// the menu also reports when a child can first press Play (the autoplay player's advice turns
// to a tap on it), which is the wait a parent sees. The page's frameStats() gives the game's own
// work in each piece of the start before the first frame (reading the pack and starting the
// world; loading the menu), in the frame that enters the menu and in the slowest frame after
// it, up to the moment Play can be pressed.
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { root, siteBuilt, startServer, launchBrowser, fixturePack, waitForGame, FIXTURE_SCENE } from '../web/tests/support.mjs';
import {
  firefoxPath, launchFirefox, openFirefoxTab, miniBrowserPath, webkitDriverPath, startWebKit, openWebKitTab,
} from '../web/tests/engines.mjs';

const runs = Math.max(1, parseInt(process.argv[2] || '5', 10));
// In the page: its first frame (ms after navigation) and each file it took before it, as it
// came over the wire, from its own resource timing (the service worker's fetches are not in it).
const FIRST_FRAME = () => {
  const until = window.tinybuilder.firstFrameMs;
  const entries = [...performance.getEntriesByType('navigation'), ...performance.getEntriesByType('resource')];
  const files = entries.filter((e) => e.responseEnd <= until && e.encodedBodySize > 0)
    .map((e) => ({ path: new URL(e.name).pathname, bytes: e.encodedBodySize }));
  return { ms: until, files, bytes: files.reduce((n, e) => n + e.bytes, 0) };
};
if (!siteBuilt()) {
  console.error('web_first_frame: build the web build first (cmake --preset web && cmake --build --preset web)');
  process.exit(2);
}
const menu = existsSync(join(root, 'content/scenes/0-menu.json'));
const scene = menu ? 0 : FIXTURE_SCENE;
const query = menu ? '' : `?content=fixture.pack&scene=${FIXTURE_SCENE}`;

// Each way the site can go over the wire, fresh contexts each run. The bytes until the menu
// is playable are the wait; the whole first visit also counts what the service worker fetches
// after that to fill its cache (it takes what the page downloaded from the browser's cache).
const modes = [{ name: 'brotli', encodings: ['br'] }, { name: 'gzip', encodings: ['gzip'] }, { name: 'none', encodings: [] }];
const browser = await launchBrowser();
const times = [];
const playable = [];
const menuFrame = [];
const startupPiece = [];
const slowestAfter = [];
const transferred = {};
const beforeFirst = {};
const firstVisit = {};
let files = [];
let accepted = '';
try {
  for (const mode of modes) {
    const server = await startServer(menu ? {} : { '/fixture.pack': fixturePack() }, { encodings: mode.encodings });
    const bytes = [];
    const visits = [];
    try {
      for (let i = 0; i < runs; i++) {
        const ctx = await browser.newContext({ viewport: { width: 1280, height: 720 } });
        const page = await ctx.newPage();
        server.sent.length = 0;
        await page.goto(server.url + query);
        // Watched from inside the page, a frame at a time, so the polling adds no delay.
        const ready = menu ? page.evaluate(() => new Promise((ok) => {
          const look = () => {
            const h = window.tinybuilder;
            if (h.running && h.advice().object === 'PlayBtn') ok(performance.now());
            else requestAnimationFrame(look);
          };
          look();
        })) : null;
        await waitForGame(page, scene, 1);
        beforeFirst[mode.name] = (await page.evaluate(FIRST_FRAME)).files;
        await page.waitForLoadState('networkidle');
        if (ready) await ready;
        bytes.push(server.sent.reduce((sum, s) => sum + s.bytes, 0));
        const menuPaths = new Set(server.sent.filter((s) => s.status === 200).map((s) => s.path));
        await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 60_000 });
        visits.push(server.sent.reduce((sum, s) => sum + s.bytes, 0));
        if (mode.encodings.length === 0) {
          times.push(await page.evaluate(() => window.tinybuilder.firstFrameMs));
          if (ready) playable.push(await ready);
          const work = await page.evaluate(() => window.tinybuilder.frameStats());
          menuFrame.push(work.firstMs);
          startupPiece.push(Math.max(0, ...work.startupMs));
          slowestAfter.push(work.slowestAfterFirstMs);
        }
        files = [...menuPaths];
        accepted = server.sent[0]?.accept ?? '';
        await ctx.close();
      }
    } finally {
      await server.close();
    }
    transferred[mode.name] = Math.max(...bytes);
    firstVisit[mode.name] = Math.max(...visits);
  }
} finally {
  await browser.close();
}

const spread = (list, digits = 0) => {
  const v = [...list].sort((a, b) => a - b);
  const r = (x) => Math.round(x * 10 ** digits) / 10 ** digits;
  return { min: r(v[0]), median: r(v[v.length >> 1]), max: r(v[v.length - 1]) };
};
const kb = (n) => Math.round(n / 102.4) / 10;

// The other two engines, with brotli: the first frame after navigation and what came before it.
const engines = {};
const measureEngine = async (name, open) => {
  const server = await startServer(menu ? {} : { '/fixture.pack': fixturePack() });
  const seen = [];
  try {
    for (let i = 0; i < runs; i++) {
      const tab = await open(server.url + query);
      try {
        await tab.waitFor((want) => window.tinybuilder &&
          (window.tinybuilder.error || (window.tinybuilder.running && window.tinybuilder.scene === want)), scene, 60_000);
        seen.push(await tab.evaluate(FIRST_FRAME));
      } finally {
        await tab.close();
      }
    }
  } finally {
    await server.close();
  }
  // What the engine takes decides the bytes: WebKitGTK here asks for gzip, not brotli.
  engines[name] = { firstFrameMs: spread(seen.map((r) => r.ms)), beforeFirstFrameKB: kb(Math.max(...seen.map((r) => r.bytes))),
    accepts: server.sent[0]?.accept ?? '' };
};
if (firefoxPath()) {
  const firefox = await launchFirefox();
  try {
    await measureEngine('firefox', (url) => openFirefoxTab(firefox, url));
  } finally {
    await firefox.close();
  }
}
if (miniBrowserPath() && webkitDriverPath()) {
  const webkit = await startWebKit();
  try {
    await measureEngine('webkit', (url) => openWebKitTab(webkit, url));
  } finally {
    webkit.close();
  }
}

const { readFileSync } = await import('node:fs');
const body = (path) => (path === '/fixture.pack' ? Buffer.from(fixturePack()) : readFileSync(join(root, 'build-web/site', path === '/' ? 'index.html' : path)));
let raw = 0, gz = 0;
const perFile = files.map((path) => {
  const b = body(path);
  const g = gzipSync(b, { level: 9 }).length;
  raw += b.length;
  gz += g;
  return { path, raw: b.length, gzip9: g };
});

console.log(JSON.stringify({
  scene: menu ? 'menu' : 'fixture',
  runs,
  firstFrameMs: spread(times),
  ...(playable.length ? { playPressableMs: spread(playable) } : {}),
  // The game's work (performance.now() around it) in the longest piece of the start before
  // the first frame, in the frame that enters the first scene, and in the slowest frame after it.
  longestStartPieceWorkMs: spread(startupPiece, 1),
  enteringFrameWorkMs: spread(menuFrame, 1),
  slowestFrameAfterFirstWorkMs: spread(slowestAfter, 1),
  // Bytes on the wire until the menu can be played (bodies as sent, headers left out, the
  // worker's own fetches included when it is that quick), in KB, against the 248 KB that
  // gzip -9 of the earlier page's files came to.
  transferredKB: { brotli: kb(transferred.brotli), gzip: kb(transferred.gzip), none: kb(transferred.none), before: 248 },
  // Before the first frame, each file as it came (the last run of each way).
  beforeFirstFrameKB: Object.fromEntries(Object.entries(beforeFirst).map(([m, list]) => [m, kb(list.reduce((n, e) => n + e.bytes, 0))])),
  beforeFirstFrameFiles: (beforeFirst.brotli ?? []).map((e) => `${e.path} ${e.bytes}`),
  // Firefox and WebKit, where installed: first frame after navigation, bytes before it.
  engines,
  // The whole first visit, until the service worker controls the page and holds every file.
  firstVisitKB: { brotli: kb(firstVisit.brotli), gzip: kb(firstVisit.gzip), none: kb(firstVisit.none) },
  browserAccepts: accepted,
  download: { files: perFile.length, raw, gzip9: gz },
  perFile,
}, null, 1));
