// The browser edition in a real browser: serves build/web on 127.0.0.1, drives Debian's
// chromium headless (through playwright-core) from the logo to the map and into a ride with
// real pointer events, compares the map with the desktop's picture of it, wins coins and a
// trophy, reloads the page and finds them again; then the heaviest screen's frame times, and the
// page in a browser without WebGL. Prints the figures; exits 1 on a failed check.
//
// node tests/web/browser_test.mjs BUILD_WEB DESKTOP_MAP_PNG OUT_DIR
import { createRequire } from 'module';
import http from 'http';
import fs from 'fs';
import path from 'path';
import os from 'os';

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

// ---- the server ------------------------------------------------------------------------------
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                '.data': 'application/octet-stream', '.png': 'image/png' };
let served = 0;
const server = http.createServer((req, res) => {
  const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
  const file = path.join(buildDir, name === '/' ? 'index.html' : name);
  if (name === '/desktop.png') return res.end(fs.readFileSync(desktopMap));
  if (!file.startsWith(buildDir) || !fs.existsSync(file)) {
    res.statusCode = 404;
    return res.end();
  }
  const body = fs.readFileSync(file);
  served += body.length;
  res.setHeader('Content-Type', types[path.extname(file)] || 'application/octet-stream');
  res.end(body);
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const url = `http://127.0.0.1:${server.address().port}/`;

// ---- the browser -----------------------------------------------------------------------------
const args = ['--enable-unsafe-swiftshader', '--use-angle=swiftshader'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const executablePath = process.env.CHROMIUM || '/usr/bin/chromium';

async function open(browser, viewport) {
  const context = await browser.newContext({ viewport });
  const page = await context.newPage();
  page.lines = [];
  page.on('console', (m) => page.lines.push(m.text()));
  page.on('pageerror', (e) => page.lines.push('page error: ' + e.message));
  return { context, page };
}

async function load(page) {
  const t0 = Date.now();
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.state === 'running', null,
                             { timeout: 60000 });
  return Date.now() - t0;
}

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

const pageShown = (page) => page.evaluate(() =>
  document.getElementById('page').classList.contains('shown'));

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

const browser = await chromium.launch({ executablePath, args });
try {
  // ---- a phone-sized touch screen: boot, the back key, the map with two fingers ------------
  {
    const { context, page } = await open(browser, { width: 390, height: 844, hasTouch: true });
    await load(page);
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
    check(await pageShown(page), 'phone: Esc opens the "common" page');
    await page.waitForTimeout(3300);
    check(!(await pageShown(page)), 'phone: the page closed itself');
    // The browser's back button is the back key too.
    await page.goBack();
    await page.waitForTimeout(300);
    check(await pageShown(page), "phone: the browser's back opens the page");
    await page.locator('#page').click();
    check(!(await pageShown(page)), 'phone: a tap closes the page');
    // One finger rests on the sky while a second one taps Start.
    const start = await pagePointWhenShown(page, 'screen:start');
    const cdp = await context.newCDPSession(page);
    const rest = { x: 60, y: 300, id: 1 };
    const tap = { x: start.x, y: start.y, id: 2 };
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [rest] });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [rest, tap] });
    await page.waitForTimeout(100);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [rest] });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    check(await waitScene(page, 3, 5), 'phone: a second finger taps Start, the map comes');
    await page.waitForTimeout(1500);
    await page.screenshot({ path: path.join(outDir, 'phone-map.png') });
    const audio = page.lines.filter((l) => l.includes('audio:'));
    check(audio.length === 0, 'phone: every sound loads' + (audio.length ? ': ' + audio[0] : ''));
    await context.close();
  }

  // ---- a desktop-sized window: the same way, the picture, saves, reload -----------------------
  const { context, page } = await open(browser, { width: 1024, height: 730 });
  const before = served;
  const loadMs = await load(page);
  const downloaded = served - before;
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

  // The heaviest screen: the stage show, timed in the page.
  await page.evaluate(() => Module._lumo_change_scene(11));
  check(await waitScene(page, 11, 5), 'the stage show comes');
  await page.waitForTimeout(1500);
  await page.evaluate(() => Module._lumo_reset_frame_times());
  await page.waitForTimeout(4000);
  const median = await page.evaluate(() => Module._lumo_frame_ms(0));
  const longest = await page.evaluate(() => Module._lumo_frame_ms(1));
  await page.screenshot({ path: path.join(outDir, 'show.png') });
  const errors = page.lines.filter((l) => l.startsWith('page error'));
  check(errors.length === 0, 'no page errors' + (errors.length ? ': ' + errors[0] : ''));
  await context.close();

  // Storage the browser refuses (no IndexedDB, as in some private modes): the game plays on
  // and saves in memory, with one line.
  {
    const { context, page } = await open(browser, { width: 1024, height: 730 });
    await context.addInitScript(() =>
      Object.defineProperty(window, 'indexedDB', { value: undefined }));
    await load(page);
    const refused = page.lines.filter((l) => l.includes('refuses storage'));
    check(refused.length === 1, 'refused storage: one line says so' + (refused[0] ? ': ' + refused[0] : ''));
    check(await waitScene(page, 2, 10), 'refused storage: the title screen comes');
    await page.evaluate(() => Module._lumo_set_coins(7));
    check(await page.evaluate(() => Module._lumo_coins()) === 7, 'refused storage: saves in memory');
    await context.close();
  }
  console.log(`figures: load_ms ${loadMs} download_bytes ${downloaded} ` +
              `show_frame_median_ms ${median.toFixed(2)} show_frame_max_ms ${longest.toFixed(2)}`);
} finally {
  await browser.close();
}

// ---- no WebGL: SDL's software renderer into the canvas --------------------------------------
{
  const plain = await chromium.launch({ executablePath, args: [...args, '--disable-webgl', '--disable-3d-apis'] });
  try {
    const { page } = await open(plain, { width: 1024, height: 730 });
    await load(page);
    check(await waitScene(page, 2, 10), 'without WebGL: the title screen comes');
    await page.waitForTimeout(1000);
    const shot = path.join(outDir, 'software.png');
    await page.locator('#canvas').screenshot({ path: shot });
    const lines = page.lines.filter((l) => l.includes('software renderer'));
    check(lines.length === 1, 'without WebGL: one line says so' + (lines[0] ? ': ' + lines[0] : ''));
  } finally {
    await plain.close();
  }
}

server.close();
console.log(failures ? `${failures} check(s) failed` : 'all checks passed');
process.exit(failures ? 1 : 0);
