// The browser edition in a real browser: serves build/web on 127.0.0.1, drives Debian's
// chromium headless (through playwright-core). The first visit through the http-server that
// scripts/web.sh runs (compressed; the bytes counted on the wire), then the same page with the
// network off; a phone held upright and turned, the canvas' buffer at pixel ratios 2 and 3;
// the loader's progress and its failures (a 404, a cut file) with their retry; the logo to the
// map and into a ride with real pointer events, the map against the desktop's picture, coins
// and a trophy kept over a reload; the stand-in pages (with ?ads=on) and the family page without
// them; the heaviest screen's frame times, four times throttled too, and the page without WebGL.
// Prints the figures; exits 1 on a failed check.
//
// node tests/web/browser_test.mjs BUILD_WEB DESKTOP_MAP_PNG OUT_DIR
import { createRequire } from 'module';
import http from 'http';
import fs from 'fs';
import path from 'path';
import os from 'os';
import net from 'net';
import { spawn } from 'child_process';

const [buildArg, desktopMap, outDir] = process.argv.slice(2);
const buildDir = buildArg && path.resolve(buildArg);
if (!buildArg || !desktopMap || !outDir) {
  console.error('usage: browser_test.mjs BUILD_WEB DESKTOP_MAP_PNG OUT_DIR');
  process.exit(2);
}
const nodeModules = process.env.LUMO_WEB_NODE ||
  path.join(os.homedir(), '.cache/lumo-web/node/node_modules');
const { chromium } = createRequire(nodeModules + '/')('playwright-core');
fs.mkdirSync(outDir, { recursive: true });

let failures = 0;
function check(ok, what) {
  console.log((ok ? 'ok   ' : 'FAIL ') + what);
  if (!ok) failures++;
}

// ---- the servers -----------------------------------------------------------------------------
// The test's own, for the failures a visitor may meet: `faults` maps a file to what goes wrong
// with it ('404', 'cut': half its bytes then the end, 'type': a wrong content type).
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                '.data': 'application/octet-stream', '.png': 'image/png',
                '.webmanifest': 'application/manifest+json', '.ico': 'image/x-icon' };
const faults = {};
const missing = [];
const server = http.createServer((req, res) => {
  const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
  const file = path.join(buildDir, name === '/' ? 'index.html' : name);
  if (name === '/desktop.png') return res.end(fs.readFileSync(desktopMap));
  const fault = faults[path.basename(file)];
  if (!file.startsWith(buildDir) || !fs.existsSync(file) || fault === '404') {
    if (!fault) missing.push(name);
    res.statusCode = 404;
    return res.end();
  }
  const body = fs.readFileSync(file);
  res.setHeader('Content-Type', fault === 'type' ? 'text/plain' : types[path.extname(file)] ||
                'application/octet-stream');
  if (fault === 'cut') {
    res.setHeader('Content-Length', body.length);
    res.write(body.subarray(0, body.length >> 1));
    return setTimeout(() => res.destroy(), 50);
  }
  res.end(body);
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const url = `http://127.0.0.1:${server.address().port}/`;

// The server scripts/web.sh runs, behind a relay that counts the bytes it sends.
const httpServer = spawn(process.execPath, [
  path.join(nodeModules, 'http-server/bin/http-server'), buildDir, '-a', '127.0.0.1', '-p', '0',
  '-b', '-g', '-c-1'], { stdio: ['ignore', 'pipe', 'inherit'] });
process.on('exit', () => httpServer.kill());  // a failed check or a thrown error alike
const servedPort = await new Promise((resolve, reject) => {
  let text = '';
  httpServer.stdout.on('data', (d) => {
    text += d;
    const m = text.match(/127\.0\.0\.1:(\d+)/);
    if (m) resolve(Number(m[1]));
  });
  httpServer.on('exit', () => reject(new Error('http-server stopped: ' + text)));
});
let wireBytes = 0;
const relay = net.createServer((client) => {
  const upstream = net.connect(servedPort, '127.0.0.1');
  client.pipe(upstream);
  upstream.on('data', (d) => { wireBytes += d.length; });
  upstream.pipe(client);
  const end = () => { client.destroy(); upstream.destroy(); };
  client.on('error', end);
  upstream.on('error', end);
});
await new Promise((r) => relay.listen(0, '127.0.0.1', r));
const servedUrl = `http://127.0.0.1:${relay.address().port}/`;

// ---- the browser -----------------------------------------------------------------------------
const args = ['--enable-unsafe-swiftshader', '--use-angle=swiftshader'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const executablePath = process.env.CHROMIUM || '/usr/bin/chromium';

async function open(browser, viewport, options = {}) {
  const context = await browser.newContext({ viewport, ...options });
  const page = await context.newPage();
  page.lines = [];
  page.on('console', (m) => page.lines.push(m.text()));
  page.on('pageerror', (e) => page.lines.push('page error: ' + e.message));
  return { context, page };
}

async function load(page, address = url) {
  const t0 = Date.now();
  await page.goto(address);
  await page.waitForFunction(() => document.body.dataset.state === 'running', null,
                             { timeout: 60000 });
  return Date.now() - t0;
}

const state = (page) => page.evaluate(() => document.body.dataset.state);
async function waitState(page, wanted, seconds) {
  try {
    await page.waitForFunction((w) => document.body.dataset.state === w, wanted,
                               { timeout: seconds * 1000 });
    return true;
  } catch {
    return false;
  }
}
const shown = (page, id) => page.evaluate((i) =>
  document.getElementById(i).classList.contains('shown'), id);

const scene = (page) => page.evaluate(() => Module._lumo_scene());
async function waitScene(page, id, seconds) {
  try {
    await page.waitForFunction((n) => Module._lumo_scene() === n, id, { timeout: seconds * 1000 });
    return true;
  } catch {
    return false;
  }
}

// Where a node is on the page: the game's place (from the bottom left of its 1024x680 picture)
// through the canvas' letterbox. Null while the node is not shown.
async function pagePoint(page, selector) {
  return page.evaluate((sel) => {
    const out = Module._malloc(8);
    const shown = Module.ccall('lumo_node_centre', 'number', ['string', 'number'], [sel, out]);
    const x = Module.HEAPF32[out >> 2], y = Module.HEAPF32[(out >> 2) + 1];
    Module._free(out);
    if (!shown) return null;
    const r = Module.canvas.getBoundingClientRect();
    const scale = Math.min(r.width / 1024, r.height / 680);
    const left = r.left + (r.width - 1024 * scale) / 2, top = r.top + (r.height - 680 * scale) / 2;
    return { x: left + x * scale, y: top + (680 - y) * scale };
  }, selector);
}

async function pagePointWhenShown(page, selector, seconds = 5) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const p = await pagePoint(page, selector);
    if (p || Date.now() > end) return p;
    await page.waitForTimeout(100);
  }
}

const pageShown = (page) => shown(page, 'page');

async function tapNode(page, selector, seconds = 5) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const p = await pagePoint(page, selector);
    if (p) {
      await page.mouse.click(p.x, p.y);
      return true;
    }
    if (Date.now() > end) return false;
    await page.waitForTimeout(100);
  }
}

// Mean difference per channel (0..255) between two pictures of the canvas, over 16x16 blocks:
// particles and a few frames of animation move pixels, not the blocks' colours.
async function compare(page, a, b) {
  return page.evaluate(async ([a, b]) => {
    const pixels = async (src) => {
      const img = new Image();
      img.src = src;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = 64;
      c.height = 43;
      const g = c.getContext('2d');
      g.imageSmoothingQuality = 'high';
      g.drawImage(img, 0, 0, 64, 43);
      return g.getImageData(0, 0, 64, 43).data;
    };
    const [pa, pb] = [await pixels(a), await pixels(b)];
    let sum = 0, n = 0;
    for (let i = 0; i < pa.length; i += 4)
      for (let k = 0; k < 3; k++, n++) sum += Math.abs(pa[i + k] - pb[i + k]);
    return sum / n;
  }, [a, b]);
}

// The stage show's frame times in the page (median and longest of the game's own work per
// frame) and the animation frames' rate, over `seconds`.
async function showFrames(page, seconds) {
  await page.evaluate(() => Module._lumo_change_scene(11));
  const came = await waitScene(page, 11, 5);
  await page.waitForTimeout(1500);
  await page.evaluate(() => Module._lumo_reset_frame_times());
  const fps = await page.evaluate((s) => new Promise((resolve) => {
    let frames = 0;
    const t0 = performance.now();
    const tick = () => {
      frames++;
      if (performance.now() - t0 < s * 1000) requestAnimationFrame(tick);
      else resolve(frames / ((performance.now() - t0) / 1000));
    };
    requestAnimationFrame(tick);
  }), seconds);
  const median = await page.evaluate(() => Module._lumo_frame_ms(0));
  const longest = await page.evaluate(() => Module._lumo_frame_ms(1));
  return { came, fps, median, longest };
}
const fmt = (f) => `median ${f.median.toFixed(2)} ms, longest ${f.longest.toFixed(2)} ms, ` +
                   `${f.fps.toFixed(1)} frames/s`;
const figures = {};
const kGoalBytes = 2.5e6;

const browser = await chromium.launch({ executablePath, args });
try {
  // ---- the first visit through scripts/web.sh's server, then offline --------------------------
  {
    const { context, page } = await open(browser, { width: 844, height: 390 },
                                         { hasTouch: true, deviceScaleFactor: 2 });
    const encodings = {};
    page.on('response', (r) => { encodings[path.basename(new URL(r.url()).pathname) || '/'] =
                                   r.headers()['content-encoding']; });
    wireBytes = 0;
    figures.first_visit_load_ms = await load(page, servedUrl);
    // The service worker keeps what passed through it: wait until the data file is in.
    const kept = await page.waitForFunction(async () => {
      for (const key of await caches.keys())
        if (await (await caches.open(key)).match('index.data')) return true;
      return false;
    }, null, { timeout: 20000, polling: 200 }).then(() => true, () => false);
    check(kept, 'first visit: the service worker keeps the build');
    await page.waitForTimeout(500);
    figures.first_visit_bytes = wireBytes;
    check(encodings['index.wasm'] === 'br' && encodings['index.data'] === 'br' &&
          encodings['index.js'] === 'br',
          `first visit: the large files come brotli-compressed (${encodings['index.wasm']}, ` +
          `${encodings['index.data']}, ${encodings['index.js']})`);
    // Everything crosses the wire once and compressed: at most the build's .br files (the icons
    // as they are) and a little for the headers; the whole visit within the goal (the bytes
    // are the same on every run of one toolchain).
    const compressed = fs.readdirSync(buildDir).filter((f) => f.endsWith('.br') ||
                                                              /^icon-.*\.png$/.test(f))
      .reduce((sum, f) => sum + fs.statSync(path.join(buildDir, f)).size, 0);
    check(wireBytes <= compressed * 1.02 + 20000,
          `first visit: ${(wireBytes / 1e6).toFixed(2)} MB on the wire, each file once and ` +
          `compressed (the build's compressed files: ${(compressed / 1e6).toFixed(2)} MB)`);
    check(wireBytes <= kGoalBytes, `first visit: ${wireBytes} bytes on the wire, at most ` +
          `${kGoalBytes} (index.wasm.br ${fs.statSync(path.join(buildDir, 'index.wasm.br')).size}, ` +
          `index.data.br ${fs.statSync(path.join(buildDir, 'index.data.br')).size})`);
    check(await waitScene(page, 2, 10), 'first visit: the title screen comes');

    // The manifest, its icons and the favicon, as the browser reads them.
    const manifest = await page.evaluate(async () => {
      const href = document.querySelector('link[rel=manifest]').href;
      const m = await (await fetch(href)).json();
      const icons = [];
      for (const icon of m.icons) {
        const img = new Image();
        img.src = new URL(icon.src, href).href;
        await img.decode().catch(() => {});
        icons.push({ sizes: icon.sizes, got: `${img.naturalWidth}x${img.naturalHeight}` });
      }
      const favicon = await fetch('/favicon.ico');
      return { m, icons, favicon: favicon.status };
    });
    check(manifest.m.name === 'Lumo' && manifest.m.display === 'fullscreen' &&
          manifest.m.orientation === 'landscape' && /^#[0-9a-f]{6}$/i.test(manifest.m.theme_color) &&
          manifest.m.start_url, 'the web app manifest: name, full screen, landscape, theme colour');
    check(manifest.icons.length >= 2 && manifest.icons.every((i) => i.sizes === i.got) &&
          manifest.icons.some((i) => i.sizes === '512x512'),
          'the manifest\'s icons are there at their sizes: ' +
          manifest.icons.map((i) => i.got).join(', '));
    check(manifest.favicon === 200, 'the favicon is there');

    // The network off: the page starts and plays from the worker's cache.
    await context.setOffline(true);
    await page.reload();
    check(await waitState(page, 'running', 30), 'offline: the page starts');
    check(await waitScene(page, 2, 10), 'offline: the title screen comes');
    const start = await pagePointWhenShown(page, 'screen:start');
    if (start) await page.touchscreen.tap(start.x, start.y);
    check(await waitScene(page, 3, 5), 'offline: Start tapped, the map comes');
    await context.close();
  }

  // ---- a phone held upright, then turned; the buffer at pixel ratios 2 and 3 ----------------
  for (const dpr of [2, 3]) {
    const { context, page } = await open(browser, { width: 390, height: 844 },
                                         { hasTouch: true, isMobile: true, deviceScaleFactor: dpr });
    await load(page);
    if (dpr === 2) {
      check(await shown(page, 'turn'), 'upright: the turn-the-phone picture shows');
      check(await page.evaluate(() => Module._lumo_in_background()) === 1,
            'upright: the game waits in the background');
      await page.waitForTimeout(2500);
      check(await scene(page) === 1, 'upright: the logo waits');
      await page.touchscreen.tap(200, 400);
      check(await page.evaluate(() => Module.lumoFullscreenAsked === true),
            'the first touch asks for full screen (refused here: the game goes on)');
      await page.screenshot({ path: path.join(outDir, 'phone-upright.png') });
    }
    await page.setViewportSize({ width: 844, height: 390 });
    await page.waitForTimeout(300);
    check(!(await shown(page, 'turn')), `dpr ${dpr}: turned, the picture goes`);
    check(await waitScene(page, 2, 10), `dpr ${dpr}: turned, the logo leads to the title screen`);
    const size = await page.evaluate(() => {
      const c = Module.canvas, r = c.getBoundingClientRect();
      return { w: c.width, h: c.height, cssW: r.width, cssH: r.height };
    });
    check(size.cssW === 844 && size.cssH === 390, `dpr ${dpr}: the canvas fills the screen ` +
          `(${size.cssW} x ${size.cssH} CSS px; the picture fills its height)`);
    check(size.w === 844 * dpr && size.h === 390 * dpr,
          `dpr ${dpr}: the drawing buffer is ${size.w} x ${size.h}`);
    const startPoint = await pagePointWhenShown(page, 'screen:start');
    await page.waitForTimeout(500);
    await page.screenshot({ path: path.join(outDir, `phone-landscape-dpr${dpr}.png`) });
    await page.touchscreen.tap(startPoint.x, startPoint.y);
    check(await waitScene(page, 3, 5), `dpr ${dpr}: a touch on Start reaches it, the map comes`);
    await context.close();
  }
  // A large screen: the buffer stops at two pixels per picture pixel.
  {
    const { context, page } = await open(browser, { width: 1600, height: 1000 },
                                         { deviceScaleFactor: 3 });
    await load(page);
    const w = await page.evaluate(() => Module.canvas.width);
    const cap = Math.round(1600 * Math.min(3, 2 / Math.min(1600 / 1024, 1000 / 680)));
    check(Math.abs(w - cap) <= 1, `a large screen at dpr 3: the buffer is capped (${w} px wide)`);
    await context.close();
  }

  // ---- the loader: progress at 10 Mbit/s, failures and their retry ------------------------------
  {
    const { context, page } = await open(browser, { width: 1024, height: 730 });
    const cdp = await context.newCDPSession(page);
    await cdp.send('Network.enable');
    await cdp.send('Network.emulateNetworkConditions', { offline: false, latency: 40,
      downloadThroughput: 10e6 / 8, uploadThroughput: 10e6 / 8 });
    await page.addInitScript(() => {
      window.seen = [];
      const look = () => {
        const el = document.getElementById('loading');
        if (el) window.seen.push(Number(el.dataset.received || 0));
        if (!document.body || document.body.dataset.state !== 'running') setTimeout(look, 100);
      };
      look();
    });
    // Compressed as scripts/web.sh's server sends it; the worker left out, as on a first visit.
    const t0 = Date.now();
    await page.goto(servedUrl + '?sw=off');
    await page.waitForFunction(() => document.body.dataset.state === 'running', null,
                               { timeout: 60000 });
    figures.first_frame_ms_10mbit = Date.now() - t0;
    const seen = await page.evaluate(() => window.seen);
    const total = await page.evaluate(() =>
      Module.lumoSizes['index.wasm'] + Module.lumoSizes['index.data']);
    const between = seen.filter((v) => v > 0 && v < total);
    check(between.length >= 3 && seen.every((v, i) => i === 0 || v >= seen[i - 1]),
          `loading: the bar follows the bytes (${between.length} readings between 0 and ${total})`);
    await cdp.send('Network.emulateNetworkConditions', { offline: false, latency: 0,
      downloadThroughput: -1, uploadThroughput: -1 });

    for (const [file, fault, words] of [['index.data', '404', 'index.data: 404'],
                                         ['index.wasm', '404', 'index.wasm: 404'],
                                         ['index.data', 'cut', 'index.data']]) {
      faults[file] = fault;
      await page.goto(url + '?sw=off');
      const failed = await waitState(page, 'failed', 15);
      const text = await page.evaluate(() => document.getElementById('failure').textContent);
      check(failed && text.includes(words) && await page.locator('#retry').isVisible(),
            `${file} ${fault}: a message and a retry (${text})`);
      if (fault === '404') await page.screenshot({ path: path.join(outDir, `failed-${file}.png`) });
      delete faults[file];
      await page.locator('#retry').click();
      check(await waitState(page, 'running', 30), `${file} ${fault}: the retry loads the game`);
    }
    faults['index.wasm'] = 'type';
    await page.goto(url + '?sw=off');
    check(await waitState(page, 'running', 30), 'a wasm of the wrong type: the game loads all the same');
    delete faults['index.wasm'];
    await context.close();
  }

  // ---- a landscape phone with the stand-ins (?ads=on): the background, the back key, pages ----
  {
    const { context, page } = await open(browser, { width: 844, height: 390 }, { hasTouch: true });
    await load(page, url + '?ads=on');
    // Hidden at once, the page is the app in the background: the logo waits (it asks for the
    // title screen 1.6 s into the game), and goes on once the page is shown again.
    const visibility = (hidden) => page.evaluate((h) => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
      Object.defineProperty(document, 'visibilityState', { configurable: true,
                                                           get: () => (h ? 'hidden' : 'visible') });
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    await visibility(true);
    await page.waitForTimeout(2500);
    check(await scene(page) === 1, 'phone: a hidden page stays on the logo');
    await visibility(false);
    check(await waitScene(page, 2, 10), 'phone: shown again, the logo leads to the title screen');
    await pagePointWhenShown(page, 'screen:start');
    // The back key (Esc) on the title screen asks for the "common" page; it closes itself.
    await page.keyboard.press('Escape');
    await page.waitForTimeout(300);
    check(await pageShown(page), 'ads on: Esc opens the "common" page');
    await page.waitForTimeout(3300);
    check(!(await pageShown(page)), 'ads on: the page closed itself');
    // The browser's back button is the back key too.
    await page.goBack();
    await page.waitForTimeout(300);
    check(await pageShown(page), "ads on: the browser's back opens the page");
    await page.locator('#page').click();
    check(!(await pageShown(page)), 'ads on: a tap closes the page');
    // One finger rests on the sky while a second one taps Start.
    const start = await pagePointWhenShown(page, 'screen:start');
    const cdp = await context.newCDPSession(page);
    const rest = { x: 60, y: 100, id: 1 };
    const tap = { x: start.x, y: start.y, id: 2 };
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [rest] });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [rest, tap] });
    await page.waitForTimeout(100);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [rest] });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    check(await waitScene(page, 3, 5), 'phone: a second finger taps Start, the map comes');
    await page.waitForTimeout(1500);
    await page.screenshot({ path: path.join(outDir, 'phone-map-ads.png') });
    const audio = page.lines.filter((l) => l.includes('audio:'));
    check(audio.length === 0, 'phone: every sound loads' + (audio.length ? ': ' + audio[0] : ''));
    await context.close();
  }

  // ---- the family page (no ?ads): no strip, no pages; the rewarded video a short wait --------
  {
    const { context, page } = await open(browser, { width: 844, height: 390 }, { hasTouch: true });
    await load(page);
    check(await waitScene(page, 2, 10), 'family: the title screen comes');
    await pagePointWhenShown(page, 'screen:start');
    await page.keyboard.press('Escape');
    await page.waitForTimeout(300);
    check(!(await pageShown(page)) && !(await shown(page, 'strip')),
          'family: Esc on the title shows no "common" page, and no strip shows');
    const answered = await page.evaluate(() =>
      ['showAdmobJNI', 'showAdmobInterstitialAdJNI', 'onMore'].every((m) => Module.lumoJava.call(m)));
    await page.waitForTimeout(200);
    check(answered && !(await pageShown(page)) && !(await shown(page, 'strip')),
          'family: the banner, an interstitial and more games are answered and show nothing');
    // The video: ready 3 s after the start; a balloon's wait of 3 s, no words, then its reward.
    await page.waitForTimeout(3200);
    await page.evaluate(() => {
      window.rewards = 0;
      const closed = Module._lumo_reward_closed;
      Module._lumo_reward_closed = () => { window.rewards++; closed(); };
      Module.lumoJava.call('showRewardVideoJNI');
    });
    await page.waitForTimeout(500);
    const wait = await page.evaluate(() => ({
      shown: document.getElementById('wait').classList.contains('shown'),
      text: document.getElementById('wait').innerText.trim() }));
    check(wait.shown && wait.text === '', 'family: the rewarded video is a wait without words');
    await page.screenshot({ path: path.join(outDir, 'reward-wait.png') });
    await page.waitForTimeout(3000);
    const closed = await page.evaluate(() => window.rewards);
    check(!(await shown(page, 'wait')) && closed === 1,
          `family: the wait ends by itself and the reward comes (${closed} closing)`);
    await context.close();
  }

  // ---- a desktop-sized window: the same way, the picture, saves, reload -----------------------
  const { context, page } = await open(browser, { width: 1024, height: 680 });
  missing.length = 0;
  figures.load_ms = await load(page);
  await page.waitForTimeout(500);
  check(missing.length === 0, 'desktop: every file the page asks for is there (the favicon too)' +
        (missing.length ? ': ' + missing.join(', ') : ''));
  check(await waitScene(page, 2, 10), 'desktop: the logo leads to the title screen');
  // Sound: what SDL mixes into the browser's audio is heard (the loudest of the buffers it fills
  // from here on). Headless chromium runs audio without waiting for a gesture, so the rule that
  // a visitor's browser starts it only on the first touch is not seen here.
  const audioState = () => page.evaluate(() => Module.SDL2 && Module.SDL2.audioContext &&
                                                Module.SDL2.audioContext.state);
  await page.evaluate(() => {
    const node = Module.SDL2.audio.scriptProcessorNode;
    const fill = node.onaudioprocess;
    window.loudest = 0;
    node.onaudioprocess = (e) => {
      fill(e);
      const samples = e.outputBuffer.getChannelData(0);
      let sum = 0;
      for (let i = 0; i < samples.length; i++) sum += samples[i] * samples[i];
      window.loudest = Math.max(window.loudest, Math.sqrt(sum / samples.length));
    };
  });
  check(await tapNode(page, 'screen:start'), 'desktop: Start tapped');
  check(await waitScene(page, 3, 5), 'desktop: the map comes');
  await page.waitForTimeout(2500);
  check(await audioState() === 'running', 'desktop: the audio runs');
  const loudest = await page.evaluate(() => window.loudest);
  check(loudest > 0.01, `desktop: the game is heard (loudest buffer RMS ${loudest.toFixed(3)})`);
  const mapShot = path.join(outDir, 'web-map.png');
  await page.locator('#canvas').screenshot({ path: mapShot });
  const diff = await compare(page, 'data:image/png;base64,' + fs.readFileSync(mapShot).toString('base64'),
                             'data:image/png;base64,' + fs.readFileSync(desktopMap).toString('base64'));
  check(diff < 12, `the map matches the desktop's picture (mean difference ${diff.toFixed(1)} of 255)`);
  check(await tapNode(page, 'screen:step/step#1'), 'the first step tapped');
  check(await waitScene(page, 4, 5), 'the playground comes');
  check(!!(await pagePointWhenShown(page, 'screen:gk/muma', 5)), 'its first ride shows');
  await page.waitForTimeout(500);
  await page.screenshot({ path: path.join(outDir, 'ride.png') });

  // Coins as the runner's `coins` command sets them, and trophy 2 won; both saved at once.
  await page.evaluate(() => { Module._lumo_set_coins(42); Module._lumo_win_trophy(2); });
  await page.waitForTimeout(500);
  await page.waitForFunction(() => !Module.lumoStorage.busy, null, { timeout: 5000 });
  await page.reload();
  await page.waitForFunction(() => document.body.dataset.state === 'running', null, { timeout: 60000 });
  check(await page.evaluate(() => Module.lumoStorage.persistent), 'the save folder is in IndexedDB');
  check(await page.evaluate(() => Module._lumo_coins()) === 42, 'the coins survive a reload');
  check(await page.evaluate(() => Module._lumo_trophy_open(2)) === 1, 'the trophy survives a reload');

  // The heaviest screen: the stage show, timed in the page; then with the processor four times
  // slower, as a phone's (figures only: timing goals live in the benchmarks).
  const show = await showFrames(page, 4);
  check(show.came, 'the stage show comes');
  figures.show = fmt(show);
  await page.screenshot({ path: path.join(outDir, 'show.png') });
  const throttle = await context.newCDPSession(page);
  await throttle.send('Emulation.setCPUThrottlingRate', { rate: 4 });
  figures.show_cpu_4x = fmt(await showFrames(page, 4));
  await throttle.send('Emulation.setCPUThrottlingRate', { rate: 1 });
  const errors = page.lines.filter((l) => l.startsWith('page error'));
  check(errors.length === 0, 'no page errors' + (errors.length ? ': ' + errors[0] : ''));
  await context.close();

  // Storage the browser refuses (no IndexedDB, as in some private modes): the game plays on
  // and saves in memory, with one line, and the strip tells the parent once.
  {
    const { context, page } = await open(browser, { width: 1024, height: 730 });
    await context.addInitScript(() =>
      Object.defineProperty(window, 'indexedDB', { value: undefined }));
    await load(page);
    const refused = page.lines.filter((l) => l.includes('refuses storage'));
    check(refused.length === 1, 'refused storage: one line says so' + (refused[0] ? ': ' + refused[0] : ''));
    const note = await page.evaluate(() => document.getElementById('strip').textContent);
    check(await shown(page, 'strip') && /keeps no saves/.test(note),
          `refused storage: the strip tells the parent (${note})`);
    await page.screenshot({ path: path.join(outDir, 'no-saves-note.png') });
    check(await waitScene(page, 2, 10), 'refused storage: the title screen comes');
    await page.evaluate(() => Module._lumo_set_coins(7));
    check(await page.evaluate(() => Module._lumo_coins()) === 7, 'refused storage: saves in memory');
    await page.waitForTimeout(8000);
    check(!(await shown(page, 'strip')), 'refused storage: the note goes after a while');
    await context.close();
  }
} finally {
  await browser.close();
}

// ---- no WebGL: SDL's software renderer into the canvas --------------------------------------
{
  const plain = await chromium.launch({ executablePath, args: [...args, '--disable-webgl', '--disable-3d-apis'] });
  try {
    const { context, page } = await open(plain, { width: 1024, height: 730 }, { deviceScaleFactor: 2 });
    await load(page);
    check(await waitScene(page, 2, 10), 'without WebGL: the title screen comes');
    await page.waitForTimeout(1000);
    const shot = path.join(outDir, 'software.png');
    await page.locator('#canvas').screenshot({ path: shot });
    const lines = page.lines.filter((l) => l.includes('software renderer'));
    check(lines.length === 1, 'without WebGL: one line says so' + (lines[0] ? ': ' + lines[0] : ''));
    check(await page.evaluate(() => Module.canvas.width) === 1024,
          'without WebGL: the buffer stays at one pixel per CSS pixel');
    figures.software_show = fmt(await showFrames(page, 4));
    const throttle = await context.newCDPSession(page);
    await throttle.send('Emulation.setCPUThrottlingRate', { rate: 4 });
    figures.software_show_cpu_4x = fmt(await showFrames(page, 4));
  } finally {
    await plain.close();
  }
}

for (const [k, v] of Object.entries(figures)) console.log(`figure ${k}: ${v}`);
server.close();
relay.close();
console.log(failures ? `${failures} check(s) failed` : 'all checks passed');
process.exit(failures ? 1 : 0);
