// Time to the first drawn frame of the web build in headless Chromium, and what the page
// downloads until then (raw and gzip -9), over a few fresh page loads.
//   node bench/web_first_frame.mjs [RUNS]       (needs build-web/site and chromium)
// Starts at the menu when content/scenes/0-menu.json exists, else at the browser tests' fixture.
// The menu's first frame is only the sky: the title and the Play button slide in after it, so
// the menu also reports when a child can first press Play (the autoplay player's advice turns
// to a tap on it), which is the wait a parent sees.
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { root, siteBuilt, startServer, launchBrowser, fixturePack, waitForGame, FIXTURE_SCENE } from '../web/tests/support.mjs';

const runs = Math.max(1, parseInt(process.argv[2] || '5', 10));
if (!siteBuilt()) {
  console.error('web_first_frame: build the web build first (cmake --preset web && cmake --build --preset web)');
  process.exit(2);
}
const menu = existsSync(join(root, 'content/scenes/0-menu.json'));
const scene = menu ? 0 : FIXTURE_SCENE;
const query = menu ? '' : `?content=fixture.pack&scene=${FIXTURE_SCENE}`;

const server = await startServer(menu ? {} : { '/fixture.pack': fixturePack() });
const browser = await launchBrowser();
const times = [];
const playable = [];
let files = [];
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
    // Art requested for the first frame counts too: wait until the browser has it.
    await page.waitForLoadState('networkidle');
    times.push(await page.evaluate(() => window.tinybuilder.firstFrameMs));
    if (ready) playable.push(await ready);
    // The page's icon is the play button's art: the browser asks for it twice, caches it once.
    files = [...new Set(server.sent.filter((s) => s.status === 200).map((s) => s.path))];
    await ctx.close();
  }
} finally {
  await browser.close();
  await server.close();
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
const spread = (list) => {
  const v = [...list].sort((a, b) => a - b);
  return { min: Math.round(v[0]), median: Math.round(v[v.length >> 1]), max: Math.round(v[v.length - 1]) };
};
console.log(JSON.stringify({
  scene: menu ? 'menu' : 'fixture',
  runs,
  firstFrameMs: spread(times),
  ...(playable.length ? { playPressableMs: spread(playable) } : {}),
  download: { files: perFile.length, raw, gzip9: gz },
  perFile,
}, null, 1));
