// The other two browser engines a phone may have: Firefox (firefox-esr, driven through
// WebDriver BiDi) and WebKit (WebKitGTK's MiniBrowser, driven by WebKitWebDriver over the W3C
// protocol, in an Xvfb screen of its own). Each opens the page as a `tab` with the calls the
// game's tests need, the same for Playwright's Chromium page (chromiumTab):
//   evaluate(fn, arg)           runs fn(arg) in the page, awaits what it returns
//   waitFor(fn, arg, timeoutMs) until fn(arg) is true in the page
//   screenshot(path)            a PNG of what the page shows
//   hand(how)                   the mouse or a finger: tap, down, move, up at CSS pixels
//   problems                    page errors seen so far (where the driver reports them)
//   close()
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { sleep, mouseHand } from './support.mjs';

const which = (name) => {
  try {
    return execFileSync('which', [name], { encoding: 'utf8' }).trim() || null;
  } catch {
    return null;
  }
};

export const firefoxPath = () => process.env.FIREFOX || which('firefox-esr') || which('firefox');
const MINIBROWSERS = ['/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser', '/usr/lib/aarch64-linux-gnu/webkit2gtk-4.1/MiniBrowser',
  '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.0/MiniBrowser', '/usr/lib/aarch64-linux-gnu/webkit2gtk-4.0/MiniBrowser'];
export const miniBrowserPath = () => process.env.MINIBROWSER || MINIBROWSERS.find((p) => existsSync(p)) || null;
export const webkitDriverPath = () => which('WebKitWebDriver');

// A page's own errors, kept in the page, for drivers that do not pass them on.
const KEEP_ERRORS = () => {
  window.__pageErrors = [];
  addEventListener('error', (e) => window.__pageErrors.push(String(e.message)));
  addEventListener('unhandledrejection', (e) => window.__pageErrors.push('unhandled: ' + String(e.reason)));
};

export function chromiumTab(page, problems) {
  return {
    page,
    problems,
    evaluate: (fn, arg) => page.evaluate(fn, arg),
    waitFor: (fn, arg, timeout) => page.waitForFunction(fn, arg, { timeout }),
    screenshot: (path) => page.screenshot({ path }),
    close: () => page.context().close(),
  };
}

// ---- Firefox ----------------------------------------------------------------------------

export async function launchFirefox() {
  const { default: puppeteer } = await import('puppeteer-core');
  return puppeteer.launch({
    browser: 'firefox', protocol: 'webDriverBiDi', executablePath: firefoxPath(), headless: true,
    // Sound may start without a gesture, as the other engines' tests let it.
    extraPrefsFirefox: { 'media.autoplay.default': 0, 'media.autoplay.blocking_policy': 0 },
  });
}

export async function openFirefoxTab(browser, url, { width = 1280, height = 720, touch = false } = {}) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(String(e)));
  page.on('console', (m) => { if (m.type() === 'error') problems.push(m.text()); });
  await page.setViewport({ width, height, hasTouch: touch });
  await page.goto(url);
  return {
    page,
    problems,
    evaluate: (fn, arg) => page.evaluate(fn, arg),
    waitFor: (fn, arg, timeout) => page.waitForFunction(fn, { timeout, polling: 100 }, arg),
    screenshot: (path) => page.screenshot({ path }),
    hand: (how) => (how === 'touch' ? {
      tap: (p) => page.touchscreen.tap(p.x, p.y),
      down: (p) => page.touchscreen.touchStart(p.x, p.y),
      move: (p) => page.touchscreen.touchMove(p.x, p.y),
      up: () => page.touchscreen.touchEnd(),
    } : mouseHand(page.mouse)),
    close: () => context.close(),
  };
}

// ---- WebKit -----------------------------------------------------------------------------

const freePort = () => new Promise((ok, fail) => {
  const s = createServer();
  s.once('error', fail);
  s.listen(0, '127.0.0.1', () => {
    const { port } = s.address();
    s.close(() => ok(port));
  });
});

// An X screen of our own (MiniBrowser has no headless mode), and the driver on a free port.
export async function startWebKit() {
  const children = [];
  const stop = () => children.reverse().forEach((c) => c.kill());
  try {
    const xvfb = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'],
      { stdio: ['ignore', 'pipe', 'ignore'] });
    children.push(xvfb);
    const display = await new Promise((ok, fail) => {
      xvfb.once('exit', (code) => fail(new Error(`Xvfb ended (${code})`)));
      xvfb.stdout.once('data', (d) => ok(':' + String(d).trim()));
    });
    const port = await freePort();
    const driver = spawn(webkitDriverPath(), ['--port=' + port], { env: { ...process.env, DISPLAY: display }, stdio: 'ignore' });
    children.push(driver);
    const base = `http://127.0.0.1:${port}`;
    for (let k = 0; ; k++) {
      try {
        if ((await fetch(base + '/status')).ok) break;
      } catch (e) {
        if (k > 100) throw new Error('WebKitWebDriver does not answer: ' + e.message);
      }
      await sleep(100);
    }
    return { base, close: stop };
  } catch (e) {
    stop();
    throw e;
  }
}

async function call(base, method, path, body) {
  const r = await fetch(base + path, {
    method, headers: { 'content-type': 'application/json; charset=utf-8' }, body: body === undefined ? undefined : JSON.stringify(body),
  });
  const { value } = await r.json();
  if (value && value.error) throw new Error(`WebDriver ${path}: ${value.error}: ${value.message}`);
  return value;
}

export async function openWebKitTab(webkit, url, { width = 1280, height = 720 } = {}) {
  const session = await call(webkit.base, 'POST', '/session', {
    capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: miniBrowserPath(), args: ['--automation'] } } },
  });
  const at = `/session/${session.sessionId}`;
  const send = (method, path, body) => call(webkit.base, method, at + path, body);
  await send('POST', '/timeouts', { script: 120_000, pageLoad: 120_000 });
  await send('POST', '/window/rect', { width, height });
  const evaluate = async (fn, arg) => {
    const r = await send('POST', '/execute/async', {
      script: `const done = arguments[arguments.length - 1];
        Promise.resolve().then(() => (${fn})(arguments[0]))
          .then((v) => done({ v: v === undefined ? null : v }), (e) => done({ e: String((e && e.stack) || e) }));`,
      args: [arg === undefined ? null : arg],
    });
    if (r.e) throw new Error(r.e);
    return r.v;
  };
  // The driver has no event for the page's errors: the page keeps those after its load itself
  // (pageErrors), and the game's own failures are in its log.
  await send('POST', '/url', { url: 'about:blank' });
  await send('POST', '/url', { url });
  await evaluate(KEEP_ERRORS);
  const mouse = (actions) => send('POST', '/actions', {
    actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }],
  });
  const to = (p) => ({ type: 'pointerMove', duration: 0, origin: 'viewport', x: Math.round(p.x), y: Math.round(p.y) });
  const tab = {
    problems: [],
    evaluate,
    waitFor: async (fn, arg, timeout) => {
      const until = Date.now() + timeout;
      while (!(await evaluate(fn, arg))) {
        if (Date.now() > until) throw new Error(`timed out after ${timeout} ms waiting for ${fn}`);
        await sleep(100);
      }
    },
    screenshot: async (path) => writeFileSync(path, Buffer.from(await send('GET', '/screenshot'), 'base64')),
    // The driver has no touch input on this engine: the mouse plays.
    hand: () => ({
      tap: async (p) => {
        await mouse([to(p), { type: 'pointerDown', button: 0 }, { type: 'pause', duration: 100 }, { type: 'pointerUp', button: 0 }]);
      },
      down: (p) => mouse([to(p), { type: 'pointerDown', button: 0 }]),
      move: (p) => mouse([to(p)]),
      slide: (points) => (points.length ? mouse(points.map((p) => ({ ...to(p), duration: 16 }))) : null),
      up: () => mouse([{ type: 'pointerUp', button: 0 }]),
    }),
    pageErrors: () => evaluate(() => window.__pageErrors || []),
    close: () => call(webkit.base, 'DELETE', at).catch(() => {}),
  };
  return tab;
}
