// The web build's server: the site folder on 127.0.0.1, each file sent as its brotli or gzip
// copy when the browser takes one (web/finish-site.mjs makes them), with the original's
// type. web/serve.sh runs it; the browser tests and the bench start it in-process and read
// `sent` to see what went over the wire (the latest SENT_KEPT answers, so a server left
// running does not grow without end). A request it cannot make sense of gets 400, and a
// failure while answering one gets 500: no request takes the server down.
//   node web/server.mjs [PORT] [SITE_DIR]
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, resolve, sep } from 'node:path';

export const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.wasm': 'application/wasm',
  '.pack': 'application/octet-stream',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.woff2': 'font/woff2',
  '.ttf': 'font/ttf',
  '.txt': 'text/plain; charset=utf-8',
};

// The encodings a request takes, best first: brotli, then gzip ("br;q=0" refuses one).
export function acceptedEncodings(header = '') {
  const taken = new Set();
  for (const part of header.split(',')) {
    const [name, ...params] = part.trim().toLowerCase().split(';');
    if (!params.some((p) => /^\s*q=0(\.0*)?\s*$/.test(p))) taken.add(name.trim());
  }
  return ['br', 'gzip'].filter((e) => taken.has(e));
}

export const SENT_KEPT = 1000;

// The decoded path of a request, or null when its URL is not one (a stray "%").
function pathOf(url) {
  try {
    return decodeURIComponent(new URL(url, 'http://x').pathname);
  } catch {
    return null;
  }
}

// `extra` maps a path to a body served from memory (fixture packs), or to null for a file the
// site is to be without; `encodings` limits what the server offers (the bench measures each
// on its own).
export async function startSiteServer({ siteDir, port = 0, extra = {}, encodings = ['br', 'gzip'] }) {
  const site = resolve(siteDir);
  const sent = [];
  const answer = async (req, res, send, fail) => {
    const path = pathOf(req.url);
    if (path === null || path.includes('\0')) return fail(400, 'not a valid path');
    if (req.method !== 'GET' && req.method !== 'HEAD') return fail(405, 'GET only');
    const type = TYPES[extname(path.endsWith('/') ? 'index.html' : path)] || 'application/octet-stream';
    if (Object.hasOwn(extra, path)) {
      return extra[path] === null ? fail(404, 'not found') : send(200, { 'Content-Type': type }, Buffer.from(extra[path]));
    }
    const file = resolve(site, '.' + (path.endsWith('/') ? path + 'index.html' : path));
    if (file !== site && !file.startsWith(site + sep)) return fail(403, 'outside the site');
    try {
      if (!(await stat(file)).isFile()) throw new Error('not a file');
    } catch {
      return fail(404, 'not found');
    }
    const offered = acceptedEncodings(req.headers['accept-encoding']).filter((e) => encodings.includes(e));
    for (const encoding of offered) {
      const body = await readFile(`${file}.${encoding === 'br' ? 'br' : 'gz'}`).catch(() => null);
      if (body) return send(200, { 'Content-Type': type, 'Content-Encoding': encoding, Vary: 'Accept-Encoding' }, body);
    }
    send(200, { 'Content-Type': type, Vary: 'Accept-Encoding' }, await readFile(file));
  };
  const server = createServer(async (req, res) => {
    const send = (status, headers, body) => {
      res.writeHead(status, { 'Cache-Control': 'no-cache', 'Content-Length': body.length, ...headers });
      res.end(req.method === 'HEAD' ? undefined : body);
      sent.push({ path: pathOf(req.url) ?? req.url, status, bytes: req.method === 'HEAD' ? 0 : body.length,
        encoding: headers['Content-Encoding'] || null, accept: req.headers['accept-encoding'] || '' });
      if (sent.length > SENT_KEPT) sent.splice(0, sent.length - SENT_KEPT);
    };
    const fail = (status, text) => send(status, { 'Content-Type': 'text/plain' }, Buffer.from(text));
    try {
      await answer(req, res, send, fail);
    } catch (e) {
      if (!res.headersSent) fail(500, 'the file could not be read');
      else res.destroy(e);
    }
  });
  await new Promise((ok) => server.listen(port, '127.0.0.1', ok));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    sent,
    close: () => new Promise((ok) => { server.closeAllConnections?.(); server.close(ok); }),
  };
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const port = parseInt(process.argv[2] || '8080', 10);
  const server = await startSiteServer({ siteDir: process.argv[3] || 'build-web/site', port });
  console.log(`Tiny Builder: ${server.url}  (add ?scene=N to start at scene N)`);
}
