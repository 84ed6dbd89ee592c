// The page's service worker: after one visit the game starts and plays with the network off.
// Each build has its own version and cache: the small files are stored when the worker
// installs, the large ones (script, wasm, data) as the page downloads them through it, so they
// cross the network once. A new build's worker takes over and drops the older caches; the saves
// live in IndexedDB, which no cache holds, and are never touched by this.
const VERSION = 'LUMO_VERSION';
const FILES = LUMO_FILES;
const LARGE = ['index.js', 'index.wasm', 'index.data'];
const CACHE = 'lumo-' + VERSION;

const scope = new URL(self.registration.scope);
const nameOf = (url) => {
  const u = new URL(url);
  if (u.origin !== scope.origin || !u.pathname.startsWith(scope.pathname)) return null;
  const name = u.pathname.slice(scope.pathname.length);
  return name === '' || name === 'index.html' ? './' : name;
};

// The app's icons are read by the browser only when it installs the page (online), so they are
// kept as they pass then, not fetched on every first visit.
const INSTALL_ICONS = /^icon-\d+\.png$/;

self.addEventListener('install', (event) => {
  const small = FILES.filter((f) => !LARGE.includes(f) && f !== 'index.html' &&
                                    !INSTALL_ICONS.test(f));
  event.waitUntil(caches.open(CACHE)
    .then((cache) => cache.addAll(small.map((f) => new Request(f, { cache: 'reload' }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k.startsWith('lumo-') && k !== CACHE)
      .map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const name = event.request.method === 'GET' ? nameOf(event.request.url) : null;
  if (!name || !FILES.includes(name)) return;
  event.respondWith(caches.open(CACHE).then(async (cache) => {
    const hit = await cache.match(name);
    if (hit) return hit;
    const response = await fetch(event.request);
    // Only whole answers are kept: a failed or cut download is fetched again next time.
    if (response.ok) cache.put(name, response.clone()).catch(() => {});
    return response;
  }));
});
