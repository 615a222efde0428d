// Keeps every file of the game in one cache per build, so the installed game starts and plays
// with no network. The build fills in VERSION (a hash of every other file) and FILES.
'use strict';

const VERSION = '@VERSION@';
const FILES = ['@FILES@'];
const CACHE = `zorna-${VERSION}`;

// A new build fills its own cache completely before it may take over; until every page of
// the old build has closed, those pages keep being served from the old cache.
self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) =>
    cache.addAll(FILES.map((file) => new Request(file, { cache: 'reload' })))));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys
      .filter((key) => key.startsWith('zorna-') && key !== CACHE)
      .map((key) => caches.delete(key))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  // The page's address may carry a query (?platform=...); it is the same page.
  const options = { ignoreSearch: request.mode === 'navigate' };
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(request, options))
    .then((hit) => hit || fetch(request)));
});

// A new build waits until every page of the old one has closed, unless the player asks to
// update from the start screen: that page tells the waiting worker to take over, and reloads.
self.addEventListener('message', (event) => {
  if (event.data === 'zorna-take-over') self.skipWaiting();
});
