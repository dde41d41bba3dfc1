#!/usr/bin/env python3
"""Renders a terminal capture with colour escapes (tmux capture-pane -p -e) to a PNG.

Usage: ansi2png.py CAPTURE.ans OUT.png [COLUMNS ROWS]

Each cell is drawn on a fixed grid in DejaVu Sans Mono; the box-drawing characters are drawn
as lines of their own, so that the frame joins from cell to cell whatever the font's metrics.
Colours are the 16 of the classic VGA text palette, which is what the terminal's DOS colours
stand for. Needs Pillow (Debian: python3-pil) and the DejaVu fonts (fonts-dejavu-core).
"""
import re
import sys

from PIL import Image, ImageDraw, ImageFont

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
FONT_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf"
SIZE = 16          # font size in pixels
CELL_W, CELL_H = 10, 20

# ANSI colour numbers 0-15 (black, red, green, yellow, blue, magenta, cyan, white, then the
# bright ones) in VGA text-mode colours.
PALETTE = [
    (0, 0, 0), (170, 0, 0), (0, 170, 0), (170, 85, 0),
    (0, 0, 170), (170, 0, 170), (0, 170, 170), (170, 170, 170),
    (85, 85, 85), (255, 85, 85), (85, 255, 85), (255, 255, 85),
    (85, 85, 255), (255, 85, 255), (85, 255, 255), (255, 255, 255),
]
DEFAULT_FG, DEFAULT_BG = 7, 0

# Box-drawing characters as the arms they have: up, down, left, right; 1 single, 2 double.
BOX = {
    "─": (0, 0, 1, 1), "│": (1, 1, 0, 0), "┌": (0, 1, 0, 1), "┐": (0, 1, 1, 0),
    "└": (1, 0, 0, 1), "┘": (1, 0, 1, 0), "├": (1, 1, 0, 1), "┤": (1, 1, 1, 0),
    "┬": (0, 1, 1, 1), "┴": (1, 0, 1, 1), "┼": (1, 1, 1, 1),
    "═": (0, 0, 2, 2), "║": (2, 2, 0, 0), "╔": (0, 2, 0, 2), "╗": (0, 2, 2, 0),
    "╚": (2, 0, 0, 2), "╝": (2, 0, 2, 0), "╠": (2, 2, 0, 2), "╣": (2, 2, 2, 0),
    "╦": (0, 2, 2, 2), "╩": (2, 0, 2, 2), "╬": (2, 2, 2, 2),
}


def parse(text, columns, rows):
    """The cells of the capture: (character, fg, bg, bold) for each row and column."""
    blank = (" ", DEFAULT_FG, DEFAULT_BG, False)
    grid = [[blank] * columns for _ in range(rows)]
    # The capture gives each change of colour once: a line goes on in the colours of the last.
    fg, bg, bold, reverse = DEFAULT_FG, DEFAULT_BG, False, False
    for y, line in enumerate(text.split("\n")[:rows]):
        x = 0
        for token in re.findall(r"\x1b\[[0-9;:]*m|.", line):
            if token.startswith("\x1b["):
                codes = [int(c) if c else 0 for c in re.split("[;:]", token[2:-1])] or [0]
                i = 0
                while i < len(codes):
                    c = codes[i]
                    if c == 0:
                        fg, bg, bold, reverse = DEFAULT_FG, DEFAULT_BG, False, False
                    elif c == 1:
                        bold = True
                    elif c == 22:
                        bold = False
                    elif c == 7:
                        reverse = True
                    elif c == 27:
                        reverse = False
                    elif 30 <= c <= 37:
                        fg = c - 30
                    elif 90 <= c <= 97:
                        fg = c - 90 + 8
                    elif c == 39:
                        fg = DEFAULT_FG
                    elif 40 <= c <= 47:
                        bg = c - 40
                    elif 100 <= c <= 107:
                        bg = c - 100 + 8
                    elif c == 49:
                        bg = DEFAULT_BG
                    elif c in (38, 48) and i + 2 < len(codes) and codes[i + 1] == 5:
                        if codes[i + 2] < 16:  # 256-colour form of the first 16
                            if c == 38:
                                fg = codes[i + 2]
                            else:
                                bg = codes[i + 2]
                        i += 2
                    i += 1
                continue
            if x < columns:
                shown_fg = fg + 8 if bold and fg < 8 else fg
                cell = (token, bg, shown_fg, False) if reverse else (token, shown_fg, bg, False)
                grid[y][x] = cell
            x += 1
    return grid


def draw_box(draw, x0, y0, arms, colour):
    up, down, left, right = arms
    cx, cy = x0 + CELL_W // 2, y0 + CELL_H // 2
    gap = 2  # half the distance between the two strokes of a double line

    def vertical(kind, y_from, y_to):
        offsets = [0] if kind == 1 else [-gap, gap]
        for d in offsets:
            draw.line([(cx + d, y_from), (cx + d, y_to)], fill=colour)

    def horizontal(kind, x_from, x_to):
        offsets = [0] if kind == 1 else [-gap, gap]
        for d in offsets:
            draw.line([(x_from, cy + d), (x_to, cy + d)], fill=colour)

    if up:
        vertical(up, y0, cy)
    if down:
        vertical(down, cy, y0 + CELL_H - 1)
    if left:
        horizontal(left, x0, cx)
    if right:
        horizontal(right, cx, x0 + CELL_W - 1)


def render(grid, out):
    rows, columns = len(grid), len(grid[0])
    image = Image.new("RGB", (columns * CELL_W, rows * CELL_H), PALETTE[DEFAULT_BG])
    draw = ImageDraw.Draw(image)
    font = ImageFont.truetype(FONT, SIZE)
    ascent, _ = font.getmetrics()
    baseline = (CELL_H + ascent) // 2 - 2
    for y, row in enumerate(grid):
        for x, (ch, fg, bg, _) in enumerate(row):
            x0, y0 = x * CELL_W, y * CELL_H
            if bg != DEFAULT_BG:
                draw.rectangle([x0, y0, x0 + CELL_W - 1, y0 + CELL_H - 1], fill=PALETTE[bg])
            if ch == " ":
                continue
            if ch in BOX:
                draw_box(draw, x0, y0, BOX[ch], PALETTE[fg])
            else:
                draw.text((x0, y0 + baseline), ch, font=font, fill=PALETTE[fg], anchor="ls")
    image = image.quantize(colors=16, method=Image.Quantize.FASTOCTREE)
    image.save(out, optimize=True)


def main():
    if len(sys.argv) not in (3, 5):
        sys.exit(__doc__)
    columns, rows = (int(sys.argv[3]), int(sys.argv[4])) if len(sys.argv) == 5 else (80, 25)
    with open(sys.argv[1], encoding="utf-8", errors="replace") as capture:
        grid = parse(capture.read(), columns, rows)
    render(grid, sys.argv[2])


if __name__ == "__main__":
    main()
