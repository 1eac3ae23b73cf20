// The service worker: after one visit the whole game comes from this cache, so it starts and
// plays with the network off. The build writes VERSION (a hash of every file below) and
// FILES into this script, so a new build is a new worker with a new cache: it is filled
// whole while the old version keeps running, and the old caches go only when the new
// worker takes over, so a page never mixes files of two builds.
const VERSION = '@VERSION@';
const FILES = ['@FILES@'];
const CACHE = 'tinybuilder-' + VERSION;

self.addEventListener('install', (event) => {
  // 'reload' skips the HTTP cache: the files must be this build's, never an older copy.
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES.map((f) => new Request(f, { cache: 'reload' })))));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches.keys()
      .then((names) => Promise.all(names.filter((n) => n.startsWith('tinybuilder-') && n !== CACHE).map((n) => caches.delete(n))))
      .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  // The page's own options (?scene=3) do not make it another page.
  event.respondWith(
    caches.open(CACHE).then((cache) => cache.match(request, { ignoreSearch: true })).then((hit) => hit || fetch(request)));
});
