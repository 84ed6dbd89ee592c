#!/usr/bin/env python3
"""The browser edition's files, made small and kept.

  package.py stage --assets DIR --generated DIR --font FILE --out DIR
      Lays out what goes into index.data: the assets (without the generator's manifests and
      drawings), the generated placeholders with every PNG as WebP (the smallest of several ways
      whose difference from the PNG stays within a measured bound of visible loss: the same file
      name, the engine knows the content), and the label font cut to the glyphs the game can draw. Only what changed is redone; the file
      "stamp" is touched when anything did, so that the page is linked again.

  package.py finish --dir DIR --src DIR --icons DIR
      After the link: the icons (packed again by zopflipng), the favicon and the web app
      manifest beside the page, the service worker with this build's version and file list, the
      download sizes in the page, and a .br and a .gz beside every file a server may send
      compressed.
"""
import argparse
import concurrent.futures
import gzip
import hashlib
import json
import os
import shutil
import struct
import subprocess
import sys

try:
    import numpy
except ImportError:  # said when the stage step runs, beside the missing tools
    numpy = None

# The ways a picture may be made, each tried: the smallest whose difference from the PNG stays
# within the bound below is kept (lossless, which always does, when none is smaller).
# Near-lossless: exact but for a smoothing of the colours, the more the lower the level.
# At -z 9, cwebp's slowest and tightest packing of the lossless formats: 4 % smaller than -z 6.
WEBP_WAYS = [["-near_lossless", str(n), "-z", "9"] for n in (0, 20, 40, 60)]
WEBP_WAYS += [["-q", str(q), "-alpha_q", "100", "-m", "6", "-sharp_yuv"] for q in (70, 90)]
WEBP_LOSSLESS = ["-lossless", "-z", "9"]
# The bound of visible loss, on the colours as they show over any background (premultiplied by
# the alpha) and on the alpha itself, each channel alone, where the picture covers anything: the
# mean structural similarity over 8 x 8 windows (1 when equal), the peak signal-to-noise ratio,
# and the largest mean difference in any 8 x 8 window, which catches a small detail lost in a
# large picture (a dot of colour smeared by lossy WebP). Looked at side by side, 3 to 4 times
# enlarged: near-lossless within these shows nothing; lossy WebP at 36 dB, or 11 levels off in
# a window, softens outlines and smears small dots, even at quality 90 on many pictures.
MIN_SSIM = 0.98
MIN_PSNR = 38.0
MAX_WINDOW_ERROR = 8.0


def fail(message):
    print("web package: " + message, file=sys.stderr)
    sys.exit(1)


def run(command):
    result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        lines = result.stderr.strip().splitlines()
        fail(" ".join(command) + " failed" + (": " + lines[-1] if lines else ""))


def newer(source, target):
    return not os.path.exists(target) or os.path.getmtime(source) > os.path.getmtime(target)


def pixels(webp):
    """The RGBA pixels of a WebP file as a float array (height, width, 4)."""
    out = subprocess.run(["dwebp", "-quiet", "-pam", webp, "-o", "-"], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, check=False)
    if out.returncode != 0:
        fail("dwebp %s failed: %s" % (webp, out.stderr.decode(errors="replace").strip()))
    head, _, body = out.stdout.partition(b"ENDHDR\n")
    fields = dict(line.split(b" ", 1) for line in head.splitlines()[1:])
    w, h = int(fields[b"WIDTH"]), int(fields[b"HEIGHT"])
    return numpy.frombuffer(body, numpy.uint8).reshape(h, w, 4).astype(numpy.float64)


def box_mean(plane, k=8):
    """The mean of every k x k window of `plane` (its valid windows only)."""
    c = numpy.pad(plane.cumsum(0).cumsum(1), ((1, 0), (1, 0)))
    return (c[k:, k:] - c[:-k, k:] - c[k:, :-k] + c[:-k, :-k]) / (k * k)


def difference(a, b):
    """(the lowest mean SSIM, the lowest PSNR, the largest 8 x 8 window's mean difference) over
    the premultiplied colours and the alpha of two RGBA pictures, measured where either covers
    something."""
    def planes(p):
        alpha = p[:, :, 3:4] / 255.0
        return numpy.concatenate([p[:, :, :3] * alpha, p[:, :, 3:4]], axis=2)
    pa, pb = planes(a), planes(b)
    covered = (a[:, :, 3] > 0) | (b[:, :, 3] > 0)
    if not covered.any():
        return 1.0, 99.0, 0.0
    small = min(a.shape[0], a.shape[1]) < 8
    windows = None if small else box_mean(covered.astype(numpy.float64)) > 0
    worst_ssim, worst_psnr, worst_window = 1.0, 99.0, 0.0
    c1, c2 = (0.01 * 255) ** 2, (0.03 * 255) ** 2
    for ch in range(4):
        x, y = pa[:, :, ch], pb[:, :, ch]
        error = numpy.abs(x - y)
        mse = (error[covered] ** 2).mean()
        worst_psnr = min(worst_psnr, 99.0 if mse == 0 else 10 * numpy.log10(255.0 ** 2 / mse))
        if small:
            worst_window = max(worst_window, float(error.mean()))
            continue
        worst_window = max(worst_window, float(box_mean(error).max()))
        mx, my = box_mean(x), box_mean(y)
        vx, vy = box_mean(x * x) - mx * mx, box_mean(y * y) - my * my
        cxy = box_mean(x * y) - mx * my
        ssim = ((2 * mx * my + c1) * (2 * cxy + c2)) / ((mx * mx + my * my + c1) * (vx + vy + c2))
        worst_ssim = min(worst_ssim, float(ssim[windows].mean()))
    return worst_ssim, worst_psnr, worst_window


def within_bound(ssim, psnr, window):
    return ssim >= MIN_SSIM and psnr >= MIN_PSNR and window <= MAX_WINDOW_ERROR


def to_webp(source, target):
    """The smallest WebP of `source` within the bound of visible loss, written to `target`."""
    exact = target + ".exact"
    run(["cwebp", "-quiet", "-lossless", "-exact", "-z", "0", source, "-o", exact])
    original = pixels(exact)
    os.remove(exact)
    lossless = target + ".ll"
    run(["cwebp", "-quiet", *WEBP_LOSSLESS, source, "-o", lossless])
    tries = []
    for i, way in enumerate(WEBP_WAYS):
        path = "%s.%d" % (target, i)
        run(["cwebp", "-quiet", *way, source, "-o", path])
        tries.append(path)
    keep = lossless
    for path in sorted(tries, key=os.path.getsize):
        if os.path.getsize(path) >= os.path.getsize(lossless):
            break
        if within_bound(*difference(original, pixels(path))):
            keep = path
            break
    os.replace(keep, target)
    for path in tries + [lossless]:
        if os.path.exists(path):
            os.remove(path)


def game_text(assets):
    """Every character the game's own files hold (layouts, plists), and printable Latin-1."""
    chars = {chr(c) for c in range(0x20, 0x7f)} | {chr(c) for c in range(0xa0, 0x100)}
    for root, _, files in os.walk(assets):
        for name in files:
            if name.endswith((".json", ".plist", ".xml", ".txt")):
                with open(os.path.join(root, name), encoding="utf-8", errors="ignore") as f:
                    chars |= set(f.read())
    return "".join(sorted(c for c in chars if c.isprintable()))


def stage(args):
    out = args.out
    os.makedirs(out, exist_ok=True)
    # The pictures are made again when the way they are made changes.
    recipe = os.path.join(out, "webp-recipe.txt")
    recipe_text = repr((WEBP_WAYS, WEBP_LOSSLESS, MIN_SSIM, MIN_PSNR, MAX_WINDOW_ERROR)) + "\n"
    remake = not os.path.exists(recipe) or open(recipe).read() != recipe_text
    work = []  # (kind, source, target)
    wanted = {recipe}
    for folder, root in (("assets", args.assets), ("assets-generated", args.generated)):
        for base, dirs, files in os.walk(root):
            rel = os.path.relpath(base, root)
            if folder == "assets" and rel.split(os.sep)[0] == "manifests":
                continue  # the generator's inputs, not the game's
            for name in files:
                if name.startswith("."):
                    continue  # the generator's own stamps
                source = os.path.join(base, name)
                target = os.path.normpath(os.path.join(out, folder, rel, name))
                wanted.add(target)
                kind = "webp" if name.lower().endswith(".png") else "copy"
                if newer(source, target) or (remake and kind == "webp"):
                    work.append((kind, source, target))
    font = os.path.join(out, "font.ttf")
    wanted.add(font)
    text = game_text(args.assets)
    text_file = os.path.join(out, "font-text.txt")
    wanted.add(text_file)
    old_text = open(text_file, encoding="utf-8").read() if os.path.exists(text_file) else None
    changed = bool(work) or newer(args.font, font) or old_text != text

    def do(item):
        kind, source, target = item
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if kind == "webp":
            to_webp(source, target)
        else:
            shutil.copyfile(source, target)

    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        list(pool.map(do, work))
    with open(recipe, "w") as f:
        f.write(recipe_text)
    if newer(args.font, font) or old_text != text:
        with open(text_file, "w", encoding="utf-8") as f:
            f.write(text)
        run(["pyftsubset", args.font, "--text-file=" + text_file, "--output-file=" + font,
             "--layout-features=*", "--no-hinting", "--desubroutinize"])
    # Files whose source went away.
    for base, _, files in os.walk(out):
        for name in files:
            path = os.path.normpath(os.path.join(base, name))
            if path not in wanted and name != "stamp":
                os.remove(path)
                changed = True
    stamp = os.path.join(out, "stamp")
    if changed or not os.path.exists(stamp):
        with open(stamp, "w") as f:
            f.write("%d files\n" % len(wanted))


def favicon(png, target):
    """An .ico holding the PNG as it is (ICO files may carry PNG images)."""
    data = open(png, "rb").read()
    width, height = struct.unpack(">II", data[16:24])
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(data), 22)
    with open(target, "wb") as f:
        f.write(header + entry + data)


# What a server may send compressed, and what the service worker keeps.
PAGE_FILES = ["index.html", "index.js", "index.wasm", "index.data", "lumo.webmanifest",
              "icon-32.png", "icon-192.png", "icon-512.png", "favicon.ico"]
COMPRESSED = ("index.html", "index.js", "index.wasm", "index.data", "lumo.webmanifest", "sw.js",
              "favicon.ico")


def finish(args):
    d = args.dir
    icons = []
    for size in (32, 192, 512):
        icon = os.path.join(args.icons, "icon-%d.png" % size)
        if not os.path.exists(icon):
            fail("no icon %s: the release build's assets target draws them "
                 "(assets/manifests/web-icons.json)" % icon)
        target = os.path.join(d, "icon-%d.png" % size)
        # A copy as it came from the generator (an older build's) is packed too.
        if newer(icon, target) or open(icon, "rb").read() == open(target, "rb").read():
            icons.append((icon, target))
    # The icons go as they are (PNG hardly compresses further): zopflipng packs them again, the
    # same pixels in a third fewer bytes than the generator's writer; once per drawing.
    with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
        list(pool.map(lambda it: run(["zopflipng", "-y", *it]), icons))
    favicon(os.path.join(d, "icon-32.png"), os.path.join(d, "favicon.ico"))
    shutil.copyfile(os.path.join(args.src, "lumo.webmanifest"), os.path.join(d, "lumo.webmanifest"))

    # The page learns the download sizes (a compressed response's length says nothing of them).
    page = os.path.join(d, "index.html")
    html = open(page, encoding="utf-8").read()
    sizes = {name: os.path.getsize(os.path.join(d, name)) for name in ("index.wasm", "index.data")}
    if "LUMO_SIZES" not in html:
        fail("index.html has no LUMO_SIZES to fill")
    html = html.replace("LUMO_SIZES", json.dumps(sizes))

    # The build's version: a digest of everything the worker keeps, the page included.
    digest = hashlib.sha256()
    for name in PAGE_FILES:
        path = os.path.join(d, name)
        digest.update(name.encode())
        digest.update(html.encode() if name == "index.html" else open(path, "rb").read())
    version = digest.hexdigest()[:16]
    html = html.replace("LUMO_VERSION", version)
    with open(page, "w", encoding="utf-8") as f:
        f.write(html)
    worker = open(os.path.join(args.src, "sw.js"), encoding="utf-8").read()
    worker = worker.replace("LUMO_VERSION", version).replace(
        "LUMO_FILES", json.dumps(["./"] + PAGE_FILES))
    with open(os.path.join(d, "sw.js"), "w", encoding="utf-8") as f:
        f.write(worker)

    def compress(name):
        path = os.path.join(d, name)
        data = open(path, "rb").read()
        with open(path + ".gz", "wb") as f:
            f.write(gzip.compress(data, 9, mtime=0))
        run(["brotli", "-f", "-q", "11", "-o", path + ".br", path])

    with concurrent.futures.ThreadPoolExecutor(max_workers=len(COMPRESSED)) as pool:
        list(pool.map(compress, COMPRESSED))
    print("web package: version %s, index.wasm %d bytes, index.data %d bytes" %
          (version, sizes["index.wasm"], sizes["index.data"]))


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="step", required=True)
    s = sub.add_parser("stage")
    s.add_argument("--assets", required=True)
    s.add_argument("--generated", required=True)
    s.add_argument("--font", required=True)
    s.add_argument("--out", required=True)
    f = sub.add_parser("finish")
    f.add_argument("--dir", required=True)
    f.add_argument("--src", required=True)
    f.add_argument("--icons", required=True)
    args = parser.parse_args()
    for tool in (("cwebp", "dwebp", "pyftsubset") if args.step == "stage" else
                 ("brotli", "zopflipng")):
        if not shutil.which(tool):
            fail(tool + " is missing: scripts/install-deps.sh --web installs it")
    if args.step == "stage" and numpy is None:
        fail("numpy is missing for " + sys.executable +
             ": scripts/install-deps.sh --web installs python3-numpy")
    (stage if args.step == "stage" else finish)(args)


if __name__ == "__main__":
    main()
