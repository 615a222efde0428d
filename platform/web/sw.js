// Keeps the game's files in one cache per build, so the installed game starts and plays with
// no network. The build fills in VERSION (a hash of the site) and, for each image scale, the
// content-named files a page of that scale uses. It fetches nothing twice: the page puts
// every file it downloads into this build's cache itself, a file an earlier build already
// kept under the same name (the same content) is copied from that build's cache, and the
// worker downloads only what is still missing, for the scale it was registered with
// (`sw.js?scale=2`), never the other scale's files.
'use strict';

const VERSION = '@VERSION@';
const FILES = { '@FILES@': [] };
const CACHE = `zorna-${VERSION}`;
const SCALE = new URL(self.location.href).searchParams.get('scale') === '1' ? 1 : 2;
// What the page itself links to, kept under names that do not change: the browser has them
// already, so keeping them costs a question whether they changed, not their bytes.
const SHELL = ['./', 'manifest.webmanifest', 'icon-192.png'];

// A kept file, from this build's cache or an earlier build's, or from the network: the page
// and its shell are asked for again only when they changed (the browser's conditional request).
async function keep(cache, file) {
  if (await cache.match(file)) return;
  if (!SHELL.includes(file)) {
    const earlier = await caches.match(file);
    if (earlier) {
      await cache.put(file, earlier);
      return;
    }
  }
  const response = await fetch(file);
  if (!response.ok) throw new Error(`${file}: HTTP ${response.status}`);
  await cache.put(file, response);
}

// A new build fills its own cache completely before it may take over; until every page of
// the old build has closed, those pages keep being served from the old cache.
self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) =>
    Promise.all([...SHELL, ...FILES[SCALE]].map((file) => keep(cache, file)))));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys
      .filter((key) => key.startsWith('zorna-') && key !== CACHE)
      .map((key) => caches.delete(key))))
    .then(() => self.clients.claim()));
});

// From the cache first; what comes from the network for this build is kept as it passes.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin) return;
  // The page's address may carry a query (?platform=...); it is the same page.
  const navigate = request.mode === 'navigate';
  const file = navigate ? './' : url.pathname.slice(url.pathname.lastIndexOf('/') + 1);
  // The page itself is kept by the install only, so an old build never keeps a new page.
  const ours = !navigate && (SHELL.includes(file) || FILES[1].includes(file) || FILES[2].includes(file));
  event.respondWith(caches.open(CACHE).then(async (cache) => {
    // The code is answered from the browser's own copy when it still has one, never from the
    // network: the browser keeps the compiled code only beside that copy, so the game starts
    // without compiling it again.
    if (ours && file.endsWith('.wasm')) {
      const own = await fetch(request.url, { cache: 'only-if-cached', mode: 'same-origin' })
        .catch(() => null);
      if (own && own.ok) return own;
    }
    const hit = await cache.match(navigate ? './' : request, { ignoreSearch: navigate });
    if (hit) return hit;
    const response = await fetch(request);
    if (ours && response.ok) await cache.put(request, response.clone());
    return response;
  }));
});

// A new build waits until every page of the old one has closed, unless the player asks to
// update from the start screen: that page tells the waiting worker to take over, and reloads.
self.addEventListener('message', (event) => {
  if (event.data === 'zorna-take-over') self.skipWaiting();
});
