#!/usr/bin/python3
"""make_raster.py DIR SIZE [TYPE]: writes DIR/dem.rdc and DIR/dem.rst, a SIZE x SIZE terrain-like
raster in IDRISI layout of data type TYPE (integer, the default, or real: the same terrain as
float32 with fractions), and DIR/ramp.txt, the same two-color ramp as a gdaldem color file."""
import sys
import numpy as np

out, size = sys.argv[1], int(sys.argv[2])
data_type = sys.argv[3] if len(sys.argv) > 3 else "integer"
cell = {"integer": "<i2", "real": "<f4"}[data_type]
rng = np.random.default_rng(7)
dem = np.memmap(out + "/dem.rst", dtype=cell, mode="w+", shape=(size, size))
xs = np.arange(size, dtype=np.float32)
waves = [(rng.uniform(0.0005, 0.01), rng.uniform(0.0005, 0.01), rng.uniform(0, 6.3), rng.uniform(50, 400))
         for _ in range(8)]
for start in range(0, size, 512):
    ys = np.arange(start, min(size, start + 512), dtype=np.float32)[:, None]
    block = np.full((ys.shape[0], size), 1200.0, dtype=np.float32)
    for fx, fy, phase, amp in waves:
        block += amp * np.sin(fx * xs[None, :] + fy * ys + phase)
    block += rng.normal(0, 8, block.shape).astype(np.float32)
    dem[start:start + ys.shape[0]] = np.clip(block, 0, 3000).astype(cell)
dem.flush()
lo, hi = 0, 3000
labels = ["file format ", "file title  ", "data type   ", "file type   ", "columns     ", "rows        ",
          "ref. system ", "ref. units  ", "unit dist.  ", "min. X      ", "max. X      ", "min. Y      ",
          "max. Y      ", "pos'n error ", "resolution  ", "min. value  ", "max. value  ", "display min ",
          "display max ", "value units ", "value error ", "flag value  ", "flag def'n  ", "legend cats "]
values = ["IDRISI Raster A.1", "bench", data_type, "binary", size, size, "plane", "m", "1.0", 0, size,
          0, size, "unknown", "1.0", lo, hi, lo, hi, "m", "unknown", "none", "none", 0]
with open(out + "/dem.rdc", "w") as f:
    for label, value in zip(labels, values):
        f.write("%s: %s\n" % (label, value))
with open(out + "/ramp.txt", "w") as f:
    f.write("0 255 255 255\n%d 0 0 0\n" % hi)
