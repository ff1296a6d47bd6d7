#!/usr/bin/python3
"""Writes the bundled sample: a 300 x 300 terrain-like IDRISI raster (valle.rdc, valle.rst) and
a points file of survey stations (estaciones.txt). Run it from this folder; needs python3-numpy."""
import numpy as np

COLS = ROWS = 300
CELL = 10.0

rng = np.random.default_rng(20261215)
y, x = np.mgrid[0:ROWS, 0:COLS].astype(np.float64)
z = np.full((ROWS, COLS), 180.0)
# A ridge, two peaks and a valley floor, with some rolling noise.
for cx, cy, h, s in [(70, 60, 1500, 55), (210, 90, 1100, 45), (150, 230, 700, 70), (260, 260, 400, 30)]:
    z += h * np.exp(-((x - cx) ** 2 + (y - cy) ** 2) / (2 * s * s))
z -= 160 * np.exp(-((x - 0.8 * y - 40) ** 2) / (2 * 18 ** 2))
for _ in range(24):
    fx, fy = rng.uniform(0.01, 0.12, 2) * rng.choice([-1, 1], 2)
    z += rng.uniform(4, 18) * np.sin(fx * x + fy * y + rng.uniform(0, 6.3))
z += rng.normal(0, 3, (ROWS, COLS))
z = np.clip(np.round(z), 12, None).astype("<i2")
z.tofile("valle.rst")

lines = [
    ("file format ", "IDRISI Raster A.1"),
    ("file title  ", "Valle de muestra"),
    ("data type   ", "integer"),
    ("file type   ", "binary"),
    ("columns     ", str(COLS)),
    ("rows        ", str(ROWS)),
    ("ref. system ", "plane"),
    ("ref. units  ", "m"),
    ("unit dist.  ", "1.0000000"),
    ("min. X      ", "0.0000000"),
    ("max. X      ", "%.7f" % (COLS * CELL)),
    ("min. Y      ", "0.0000000"),
    ("max. Y      ", "%.7f" % (ROWS * CELL)),
    ("pos'n error ", "unknown"),
    ("resolution  ", "%.7f" % CELL),
    ("min. value  ", str(int(z.min()))),
    ("max. value  ", str(int(z.max()))),
    ("display min ", str(int(z.min()))),
    ("display max ", str(int(z.max()))),
    ("value units ", "m"),
    ("value error ", "unknown"),
    ("flag value  ", "none"),
    ("flag def'n  ", "none"),
    ("legend cats ", "0"),
    ("lineage     ", "Terreno sintetico generado para la muestra de Kartiva"),
]
with open("valle.rdc", "w", newline="\r\n") as f:
    for label, value in lines:
        f.write("%s: %s\n" % (label, value))

# Points: the first number is measured against the Y extent and gives the column, the second
# against the X extent and gives the row.
with open("estaciones.txt", "w", newline="\r\n") as f:
    f.write("Y\tX\tEstacion\n")
    for i in range(40):
        a = rng.uniform(100, COLS * CELL - 100)
        b = rng.uniform(100, ROWS * CELL - 100)
        f.write("%.1f\t%.1f\tE%02d\n" % (a, b, i + 1))
