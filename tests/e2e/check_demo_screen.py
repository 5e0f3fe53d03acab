#!/usr/bin/env python3
"""Checks the picture that tools/run-demo.sh saves of the Xvfb screen: it must show the launcher's
window with its program list, not a blank or one-coloured screen.

    check_demo_screen.py SCREEN.png

The window is the box of pixels that differ from the screen's background (the colour most of its
four corners have); below its banner the list must hold several separate lines of text.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_driver import Failure, check, dark_rows, read_png, rectangle_rows  # noqa: E402

MIN_WINDOW = (400, 300)  # the launcher's window is about 1280 x 720 at scale 1
BANNER_SHARE = 0.15      # the banner's share of the window's height
SCROLL_BAR = 60          # pixels of the window's right edge left out (the scroll bar's frame)
MIN_TEXT_LINES = 5


def window_box(png):
    width, height, channels, rows = png
    corners = [rows[y][x * channels:x * channels + 3] for y in (0, height - 1) for x in (0, width - 1)]
    background = max(corners, key=corners.count)
    xs, ys = [], []
    for y, row in enumerate(rows):
        columns = [x for x in range(width) if row[x * channels:x * channels + 3] != background]
        if columns:
            ys.append(y)
            xs.extend((columns[0], columns[-1]))
    check(ys, "the screen is one colour: no window was painted")
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


def text_lines(png, x0, y0, x1, y1):
    """Separate runs of rows that hold dark pixels (lines of text and icons)."""
    lines, inside = 0, False
    for y in range(y0, y1):
        dark = dark_rows(png, x0, y, x1, y + 1) > 0
        lines += 1 if dark and not inside else 0
        inside = dark
    return lines


def main():
    path = sys.argv[1]
    try:
        png = read_png(path)
        x0, y0, x1, y1 = window_box(png)
        check(x1 - x0 >= MIN_WINDOW[0] and y1 - y0 >= MIN_WINDOW[1],
              f"the painted area is only {x1 - x0} x {y1 - y0} pixels: no launcher window")
        colours = {bytes(p) for pixels in rectangle_rows(png, x0, y0, x1, y1) for p in pixels[::7]}
        check(len(colours) >= 16, f"the window holds only {len(colours)} colours: it is blank")
        list_top = y0 + int((y1 - y0) * BANNER_SHARE)
        lines = text_lines(png, x0, list_top, x1 - SCROLL_BAR, y1)
        check(lines >= MIN_TEXT_LINES, f"the list below the banner holds {lines} lines of text: it is empty")
    except Failure as failure:
        print(f"{path}: {failure}")
        return 1
    print(f"{path}: a window of {x1 - x0} x {y1 - y0} pixels at ({x0}, {y0}), {len(colours)} colours, "
          f"{lines} lines of text in its list")
    return 0


if __name__ == "__main__":
    sys.exit(main())
