// The service worker: after one visit the whole game comes from this cache, so it starts and
// plays with the network off. The build writes VERSION (a hash of every file below) and
// FILES (each file with the SHA-256 of its bytes) into this script, so a new build is a new
// worker with a new cache: it is filled whole while the old version keeps running, and the
// old caches go only when the new worker takes over, so a page never mixes files of two builds.
const VERSION = '@VERSION@';
const FILES = { '@FILES@': '' };
const CACHE = 'tinybuilder-' + VERSION;

const hex = (buffer) => [...new Uint8Array(buffer)].map((b) => b.toString(16).padStart(2, '0')).join('');

// The response for one file if its bytes are this build's, else null.
async function fetchChecked(path, sha256, mode) {
  const response = await fetch(new Request(path, { cache: mode }));
  if (!response.ok) return null;
  const digest = hex(await crypto.subtle.digest('SHA-256', await response.clone().arrayBuffer()));
  return digest === sha256 ? response : null;
}

// On a first visit the page has just downloaded these files, so the browser's own cache
// usually holds them: taking them from there saves a phone a second download. That copy may
// be an older build's (or the server may have moved on to a newer one), so only bytes that
// match this build's hash are kept; anything else is fetched again past the HTTP cache, and
// if even that differs the install fails and no cache of this version is left behind.
async function precache() {
  const responses = await Promise.all(Object.entries(FILES).map(async ([path, sha256]) => {
    const response = (await fetchChecked(path, sha256, 'force-cache')) || (await fetchChecked(path, sha256, 'reload'));
    if (!response) throw new Error(`${path} is not this build's (${VERSION})`);
    return [path, response];
  }));
  const cache = await caches.open(CACHE);
  await Promise.all(responses.map(([path, response]) => cache.put(path, response)));
}

self.addEventListener('install', (event) => {
  event.waitUntil(precache().catch(async (e) => {
    await caches.delete(CACHE);
    throw e;
  }));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches.keys()
      .then((names) => Promise.all(names.filter((n) => n.startsWith('tinybuilder-') && n !== CACHE).map((n) => caches.delete(n))))
      .then(() => self.clients.claim()));
});

// A page of the old build that has not loaded the game yet asks for this (web/shell.js).
self.addEventListener('message', (event) => {
  if (event.data === 'takeOver') self.skipWaiting();
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  // The page's own options (?scene=3) do not make it another page.
  event.respondWith(
    caches.open(CACHE).then((cache) => cache.match(request, { ignoreSearch: true })).then((hit) => hit || fetch(request)));
});
