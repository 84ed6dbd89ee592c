#!/usr/bin/env python3
"""The web package's bound of visible loss: what it lets through and what it refuses, on small
made-up pictures, and a real picture made through cwebp staying within it."""
import os
import subprocess
import sys
import tempfile
import unittest

import numpy

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "host", "web"))
import package  # noqa: E402


def picture(colour=(200, 80, 40), alpha=255, size=64):
    p = numpy.zeros((size, size, 4))
    p[:, :, :3] = colour
    p[:, :, 3] = alpha
    return p


def changed(p, fn):
    q = p.copy()
    fn(q)
    return q


class Bound(unittest.TestCase):
    def test_cases(self):
        base, large = picture(), picture(size=256)
        half = changed(base, lambda q: q.__setitem__((slice(None), slice(32, None), 3), 0))
        cases = [
            ("the same picture", base, True),
            ("every colour two levels off", changed(base, lambda q: q.__iadd__([2, -2, 2, 0])), True),
            # Colours under fully transparent pixels never show.
            ("colours changed where nothing shows", half,
             changed(half, lambda q: q.__setitem__((slice(None), slice(32, None), 0), 0)), True),
            # Small enough in a large picture to pass the whole picture's measures.
            ("a dot of colour lost in a large flat picture",
             changed(large, lambda q: q.__setitem__((slice(20, 26), slice(20, 26), 1), 200)),
             large, False),
            ("the colour shifted everywhere",
             changed(base, lambda q: q.__isub__([20, 0, 0, 0])), False),
            ("the alpha softened at an edge", half,
             changed(half, lambda q: q.__setitem__((slice(None), slice(28, 36), 3), 128)), False),
        ]
        for case in cases:
            name, a, b, within = (case[0], base, case[1], case[2]) if len(case) == 3 else case
            with self.subTest(name):
                self.assertEqual(package.within_bound(*package.difference(a, b)), within,
                                 package.difference(a, b))

    def test_made_webp_is_within_the_bound(self):
        # A drawing with outlines and a small dot, through the package's own choice.
        p = picture((240, 200, 60))
        p[8:56, 8:10] = p[8:56, 54:56] = (60, 40, 40, 255)
        p[30:33, 30:33] = (230, 40, 40, 255)
        p[:, :4, 3] = 0
        with tempfile.TemporaryDirectory() as d:
            src, out = os.path.join(d, "p.pam"), os.path.join(d, "p.webp")
            with open(src, "wb") as f:
                f.write(b"P7\nWIDTH 64\nHEIGHT 64\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n")
                f.write(p.astype(numpy.uint8).tobytes())
            package.to_webp(src, out)
            exact = os.path.join(d, "x.webp")
            subprocess.run(["cwebp", "-quiet", "-lossless", "-exact", src, "-o", exact], check=True)
            self.assertTrue(package.within_bound(
                *package.difference(package.pixels(exact), package.pixels(out))))


if __name__ == "__main__":
    unittest.main()
