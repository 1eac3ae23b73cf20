// The last step of the web build: writes the service worker with this build's files, the
// SHA-256 of each and a version (a hash of them all), then puts a gzip and a brotli copy
// beside every file that shrinks, for web/server.mjs to send to browsers that take them.
//   node web/finish-site.mjs SITE_DIR
import { readdirSync, readFileSync, writeFileSync, statSync } from 'node:fs';
import { createHash } from 'node:crypto';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync, brotliCompressSync, constants } from 'node:zlib';

export const COMPRESSED = ['.gz', '.br'];
// PNGs and WOFF2 fonts are compressed already; another layer only costs the phone time.
const compressible = (name) => !name.endsWith('.png') && !name.endsWith('.woff2');

export function finishSite(site) {
  const files = readdirSync(site)
    .filter((n) => n !== 'sw.js' && !COMPRESSED.some((e) => n.endsWith(e)) && statSync(join(site, n)).isFile())
    .sort();
  const sha256 = (body) => createHash('sha256').update(body).digest('hex');
  const hashes = Object.fromEntries(files.map((n) => [n, sha256(readFileSync(join(site, n)))]));
  const version = sha256(files.map((n) => `${n}\0${hashes[n]}\n`).join('')).slice(0, 16);
  const template = readFileSync(join(dirname(fileURLToPath(import.meta.url)), 'sw.js'), 'utf8');
  // './' is the page itself, as the browser asks for it when the app starts.
  const list = JSON.stringify({ './': hashes['index.html'], ...hashes }, null, 1);
  writeFileSync(join(site, 'sw.js'), template.replace("'@VERSION@'", JSON.stringify(version)).replace("{ '@FILES@': '' }", list));
  for (const n of [...files, 'sw.js'].filter(compressible)) {
    const body = readFileSync(join(site, n));
    writeFileSync(join(site, n + '.gz'), gzipSync(body, { level: 9 }));
    writeFileSync(join(site, n + '.br'), brotliCompressSync(body, {
      params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: body.length },
    }));
  }
  return { version, files };
}

if (import.meta.url === `file://${process.argv[1]}`) {
  if (!process.argv[2]) {
    console.error('usage: node web/finish-site.mjs SITE_DIR');
    process.exit(2);
  }
  const { version, files } = finishSite(process.argv[2]);
  console.log(`service worker ${version}: ${files.length} files`);
}
