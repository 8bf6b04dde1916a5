#!/usr/bin/env python3
"""Draws 80-column text pages as PNG pictures.

A page file holds 80 x 25 cells, each a code page 437 character byte followed by an
attribute byte, row by row: 4000 bytes. Two more bytes, the cursor's column and row
counted from 0, may follow; the cursor is then drawn as an underline.

    screen_to_png.py page.bin [more.bin ...] [-o out_dir] [--scale 2]

Block and box characters are drawn as shapes, so the pictures stay crisp without a
VGA font; other characters come from DejaVu Sans Mono.
"""
import argparse
import pathlib
import sys

from PIL import Image, ImageDraw, ImageFont

COLUMNS, ROWS = 80, 25
PAGE_BYTES = COLUMNS * ROWS * 2
CELL_W, CELL_H = 9, 16

# The VGA text palette, colours 0-15.
PALETTE = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
    (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
    (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF),
]

# The video glyphs of bytes 00h-1Fh, which Python's cp437 codec leaves as controls.
LOW_GLYPHS = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"

FONT_PATHS = [
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/TTF/DejaVuSansMono.ttf",
]


def glyph_of(byte):
    if byte < 0x20:
        return LOW_GLYPHS[byte]
    if byte == 0x7F:
        return "⌂"
    return bytes([byte]).decode("cp437")


def load_font():
    for path in FONT_PATHS:
        if pathlib.Path(path).exists():
            return ImageFont.truetype(path, 14)
    return ImageFont.load_default()


# Block characters as filled fractions of the cell: (left, top, right, bottom).
BLOCKS = {
    "█": [(0, 0, 1, 1)], "▀": [(0, 0, 1, 0.5)], "▄": [(0, 0.5, 1, 1)],
    "▌": [(0, 0, 0.5, 1)], "▐": [(0.5, 0, 1, 1)],
}
SHADES = {"░": 0.25, "▒": 0.5, "▓": 0.75}
# Box characters as the arms they reach out with: up, down, left, right (1 single, 2 double).
BOX_ARMS = {
    "─": (0, 0, 1, 1), "│": (1, 1, 0, 0), "┌": (0, 1, 0, 1), "┐": (0, 1, 1, 0),
    "└": (1, 0, 0, 1), "┘": (1, 0, 1, 0), "├": (1, 1, 0, 1), "┤": (1, 1, 1, 0),
    "┬": (0, 1, 1, 1), "┴": (1, 0, 1, 1), "┼": (1, 1, 1, 1),
    "═": (0, 0, 2, 2), "║": (2, 2, 0, 0), "╔": (0, 2, 0, 2), "╗": (0, 2, 2, 0),
    "╚": (2, 0, 0, 2), "╝": (2, 0, 2, 0), "╠": (2, 2, 0, 2), "╣": (2, 2, 2, 0),
    "╦": (0, 2, 2, 2), "╩": (2, 0, 2, 2), "╬": (2, 2, 2, 2),
}


def blend(a, b, share):
    return tuple(round(x * (1 - share) + y * share) for x, y in zip(a, b))


def draw_box(draw, x, y, arms, ink):
    up, down, left, right = arms
    cx, cy = x + CELL_W // 2, y + CELL_H // 2
    for kind, x0, y0, x1, y1 in (
        (up, cx, y, cx, cy), (down, cx, cy, cx, y + CELL_H - 1),
        (left, x, cy, cx, cy), (right, cx, cy, x + CELL_W - 1, cy),
    ):
        if kind == 1:
            draw.line((x0, y0, x1, y1), fill=ink)
        elif kind == 2:
            dx, dy = (1, 0) if x0 == x1 else (0, 1)
            draw.line((x0 - dx, y0 - dy, x1 - dx, y1 - dy), fill=ink)
            draw.line((x0 + dx, y0 + dy, x1 + dx, y1 + dy), fill=ink)


def draw_cell(draw, font, column, row, byte, attribute):
    x, y = column * CELL_W, row * CELL_H
    ink, paper = PALETTE[attribute & 0x0F], PALETTE[(attribute >> 4) & 0x07]
    glyph = glyph_of(byte)
    if glyph in SHADES:
        paper = blend(paper, ink, SHADES[glyph])
    draw.rectangle((x, y, x + CELL_W - 1, y + CELL_H - 1), fill=paper)
    if glyph in BLOCKS:
        for left, top, right, bottom in BLOCKS[glyph]:
            draw.rectangle((x + round(left * CELL_W), y + round(top * CELL_H),
                            x + round(right * CELL_W) - 1, y + round(bottom * CELL_H) - 1),
                           fill=ink)
    elif glyph in BOX_ARMS:
        draw_box(draw, x, y, BOX_ARMS[glyph], ink)
    elif glyph not in SHADES and glyph != " ":
        draw.text((x + CELL_W / 2, y + CELL_H / 2), glyph, font=font, fill=ink, anchor="mm")


def render(page, scale):
    image = Image.new("RGB", (COLUMNS * CELL_W, ROWS * CELL_H))
    draw = ImageDraw.Draw(image)
    font = load_font()
    for row in range(ROWS):
        for column in range(COLUMNS):
            at = (row * COLUMNS + column) * 2
            draw_cell(draw, font, column, row, page[at], page[at + 1] & 0x7F)
    if len(page) >= PAGE_BYTES + 2 and page[PAGE_BYTES + 1] < ROWS:
        column, row = page[PAGE_BYTES], page[PAGE_BYTES + 1]
        x, y = column * CELL_W, row * CELL_H
        ink = PALETTE[page[(row * COLUMNS + column) * 2 + 1] & 0x0F]
        draw.rectangle((x, y + CELL_H - 3, x + CELL_W - 1, y + CELL_H - 2), fill=ink)
    if scale != 1:
        image = image.resize((image.width * scale, image.height * scale), Image.NEAREST)
    return image


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("pages", nargs="+", type=pathlib.Path)
    parser.add_argument("-o", "--out-dir", type=pathlib.Path,
                        help="where the pictures go (default: beside each page)")
    parser.add_argument("--scale", type=int, default=1)
    args = parser.parse_args()
    for path in args.pages:
        page = path.read_bytes()
        if len(page) not in (PAGE_BYTES, PAGE_BYTES + 2):
            sys.exit(f"{path}: {len(page)} bytes, not a page of {PAGE_BYTES} (or {PAGE_BYTES + 2})")
        out = (args.out_dir or path.parent) / (path.stem + ".png")
        render(page, args.scale).save(out)
        print(out)


if __name__ == "__main__":
    main()
