#!/usr/bin/python3
"""Reference for bench/overlay_bench.sh: draws the "Cuadrado" markers of a points file onto a
BMP with numpy and Pillow, as kartiva-cli overlay does, and saves the result as BMP.

usage: pillow_overlay.py IMAGE.bmp POINTS.txt OUT.bmp SIZE

Cells are 1 x 1 from the origin: the first number of a line gives the column, the second the
row, each rounded to nearest with ties to even and reduced to 16 bits. Each marker is the
block of 2*SIZE x 2*SIZE pixels from (x - SIZE, y - SIZE) whose pixel (x, y) keeps its color.
The result is a 32-bit BMP like kartiva-cli's.
"""
import sys

import numpy as np
from PIL import Image

# Pillow refuses images of more than about 179 million pixels as a guard against decompression
# bombs; the 23000 x 23000 case is a real image of 529 million.
Image.MAX_IMAGE_PIXELS = None


def main():
    image_path, points_path, out_path, size = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    # One 32-bit word per pixel, as kartiva-cli holds it, so that a marker row is one slice
    # assignment of a scalar and the result is saved as a 32-bit BMP too.
    image = Image.open(image_path).convert("RGBA")
    height, width = image.height, image.width
    pixels = np.asarray(image).view(np.uint32).reshape(height, width).copy()
    del image

    with open(points_path, "rb") as f:
        f.readline()  # heading
        numbers = np.fromstring(f.read().decode("ascii"), sep=" ")
    x = np.rint(numbers[0::2]).astype(np.int64) & 0xFFFF
    y = np.rint(numbers[1::2]).astype(np.int64) & 0xFFFF
    del numbers

    # Everything that does not depend on the pixels is worked out for all points at once; the
    # loop only draws, in file order, since later markers cover earlier ones.
    s = size
    x0, x1 = np.clip(x - s, 0, width), np.clip(x + s, 0, width)
    y0, y1 = np.clip(y - s, 0, height), np.clip(y + s, 0, height)
    drawn = (x0 < x1) & (y0 < y1)
    red = np.frombuffer(bytes([255, 0, 0, 255]), dtype=np.uint32)[0]
    for px, py, left, right, top, bottom in zip(*(v[drawn].tolist() for v in (x, y, x0, x1, y0, y1))):
        if px < width and py < height:
            earlier = pixels[py, px]
            pixels[top:bottom, left:right] = red
            pixels[py, px] = earlier
        else:
            pixels[top:bottom, left:right] = red

    Image.fromarray(pixels.view(np.uint8).reshape(height, width, 4), "RGBA").save(out_path, "BMP")


if __name__ == "__main__":
    main()
