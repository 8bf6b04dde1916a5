#!/usr/bin/env python3
"""Draws 80-column text pages as PNG pictures, as a VGA shows them in 720 x 400.

A page file holds 80 x 25 cells, each a code page 437 character byte followed by an
attribute byte, row by row: 4000 bytes. Two more bytes, the cursor's column and row
counted from 0, may follow; the cursor is then drawn as the VGA's underline.

    screen_to_png.py page.bin [more.bin ...] [-o out_dir] [--scale 2]

The characters come from the VGA's own 8 x 16 font as Debian's console-setup-linux
ships it, 9 dots wide as the VGA draws them. Without that package, block and box
characters are drawn as shapes and the rest comes from DejaVu Sans Mono
(fonts-dejavu-core). Needs Pillow (python3-pil).
"""
import argparse
import gzip
import pathlib
import sys

from PIL import Image, ImageDraw, ImageFont

COLUMNS, ROWS = 80, 25
PAGE_BYTES = COLUMNS * ROWS * 2
CELL_W, CELL_H = 9, 16
FONT_W = 8
# The VGA cursor of a 16-line cell covers scan lines 13 and 14.
CURSOR_LINES = (13, 14)

# The VGA text palette, colours 0-15.
PALETTE = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
    (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
    (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF),
]

# The video glyphs of bytes 00h-1Fh, which Python's cp437 codec leaves as controls.
LOW_GLYPHS = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"

# FullGreek carries the VGA's own double lines, where the smaller sets reuse the single
# ones; Uni2 fills in the few letters and symbols that FullGreek leaves out.
PSF_FONTS = [
    "/usr/share/consolefonts/FullGreek-VGA16.psf.gz",
    "/usr/share/consolefonts/Uni2-VGA16.psf.gz",
]
TRUETYPE_FONTS = [
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/TTF/DejaVuSansMono.ttf",
]

PSF1_MAGIC = b"\x36\x04"
PSF1_512_GLYPHS, PSF1_HAS_TABLE = 0x01, 0x02
PSF1_SEPARATOR, PSF1_SEQUENCE = 0xFFFF, 0xFFFE

# Block characters as filled fractions of the cell: (left, top, right, bottom).
BLOCKS = {
    "█": (0, 0, 1, 1), "▀": (0, 0, 1, 0.5), "▄": (0, 0.5, 1, 1),
    "▌": (0, 0, 0.5, 1), "▐": (0.5, 0, 1, 1),
}
# The VGA font's shades: the dots of even and of odd scan lines.
SHADES = {"░": (0x22, 0x88), "▒": (0x55, 0xAA), "▓": (0xDD, 0x77)}
# Box characters as the arms they reach out with: up, down, left, right (1 single, 2 double).
BOX_ARMS = {
    "─": (0, 0, 1, 1), "│": (1, 1, 0, 0), "┌": (0, 1, 0, 1), "┐": (0, 1, 1, 0),
    "└": (1, 0, 0, 1), "┘": (1, 0, 1, 0), "├": (1, 1, 0, 1), "┤": (1, 1, 1, 0),
    "┬": (0, 1, 1, 1), "┴": (1, 0, 1, 1), "┼": (1, 1, 1, 1),
    "═": (0, 0, 2, 2), "║": (2, 2, 0, 0), "╔": (0, 2, 0, 2), "╗": (0, 2, 2, 0),
    "╚": (2, 0, 0, 2), "╝": (2, 0, 2, 0), "╠": (2, 2, 0, 2), "╣": (2, 2, 2, 0),
    "╦": (0, 2, 2, 2), "╩": (2, 0, 2, 2), "╬": (2, 2, 2, 2),
}


def glyph_of(byte):
    if byte < 0x20:
        return LOW_GLYPHS[byte]
    if byte == 0x7F:
        return "⌂"
    return bytes([byte]).decode("cp437")


def load_psf(path):
    """The glyphs of a PSF1 font with a Unicode table, as {character: 16 row bytes}."""
    data = gzip.open(path).read()
    if data[:2] != PSF1_MAGIC or data[3] != CELL_H or not data[2] & PSF1_HAS_TABLE:
        return {}
    count = 512 if data[2] & PSF1_512_GLYPHS else 256
    bitmaps = [data[4 + i * CELL_H:4 + (i + 1) * CELL_H] for i in range(count)]
    glyphs, index, at, in_sequence = {}, 0, 4 + count * CELL_H, False
    while index < count and at + 2 <= len(data):
        code = int.from_bytes(data[at:at + 2], "little")
        at += 2
        if code == PSF1_SEPARATOR:
            index, in_sequence = index + 1, False
        elif code == PSF1_SEQUENCE:
            in_sequence = True
        elif not in_sequence:
            glyphs.setdefault(chr(code), bitmaps[index])
    return glyphs


def load_psf_glyphs():
    glyphs = {}
    for path in reversed(PSF_FONTS):
        if pathlib.Path(path).exists():
            glyphs.update(load_psf(path))
    return glyphs


def load_truetype():
    for path in TRUETYPE_FONTS:
        if pathlib.Path(path).exists():
            return ImageFont.truetype(path, 14)
    return ImageFont.load_default()


def bitmap_mask(rows, line_graphics):
    """A cell's mask from 8-dot rows; the VGA repeats the eighth dot as the ninth
    for the line-drawing characters C0h-DFh, so that their lines join."""
    mask = Image.new("L", (CELL_W, CELL_H))
    for y, bits in enumerate(rows):
        for x in range(FONT_W):
            if bits & (0x80 >> x):
                mask.putpixel((x, y), 255)
        if line_graphics and bits & 0x01:
            mask.putpixel((FONT_W, y), 255)
    return mask


def shape_mask(glyph, font):
    """A cell's mask without the VGA font: shapes for blocks and boxes, text for the rest."""
    mask = Image.new("L", (CELL_W, CELL_H))
    draw = ImageDraw.Draw(mask)
    if glyph in BLOCKS:
        left, top, right, bottom = BLOCKS[glyph]
        draw.rectangle((round(left * CELL_W), round(top * CELL_H),
                        round(right * CELL_W) - 1, round(bottom * CELL_H) - 1), fill=255)
    elif glyph in SHADES:
        even, odd = SHADES[glyph]
        return bitmap_mask([even if y % 2 == 0 else odd for y in range(CELL_H)], False)
    elif glyph in BOX_ARMS:
        draw_box(draw, BOX_ARMS[glyph])
    elif glyph != " ":
        draw.text((CELL_W / 2, CELL_H / 2), glyph, font=font, fill=255, anchor="mm")
    return mask


def draw_box(draw, arms):
    up, down, left, right = arms
    cx, cy = CELL_W // 2, CELL_H // 2
    for kind, x0, y0, x1, y1 in (
        (up, cx, 0, cx, cy), (down, cx, cy, cx, CELL_H - 1),
        (left, 0, cy, cx, cy), (right, cx, cy, CELL_W - 1, cy),
    ):
        if kind == 1:
            draw.line((x0, y0, x1, y1), fill=255)
        elif kind == 2:
            dx, dy = (1, 0) if x0 == x1 else (0, 1)
            draw.line((x0 - dx, y0 - dy, x1 - dx, y1 - dy), fill=255)
            draw.line((x0 + dx, y0 + dy, x1 + dx, y1 + dy), fill=255)


def glyph_masks():
    """The mask of each of the 256 character bytes."""
    psf = load_psf_glyphs()
    font = load_truetype()
    masks = []
    for byte in range(256):
        glyph = glyph_of(byte)
        if glyph in psf:
            masks.append(bitmap_mask(psf[glyph], 0xC0 <= byte <= 0xDF))
        else:
            masks.append(shape_mask(glyph, font))
    return masks


def render(page, masks, scale):
    image = Image.new("RGB", (COLUMNS * CELL_W, ROWS * CELL_H))
    for row in range(ROWS):
        for column in range(COLUMNS):
            at = (row * COLUMNS + column) * 2
            byte, attribute = page[at], page[at + 1]
            box = (column * CELL_W, row * CELL_H, (column + 1) * CELL_W, (row + 1) * CELL_H)
            # Bit 7 blinks; a still picture shows the character.
            image.paste(PALETTE[(attribute >> 4) & 0x07], box)
            image.paste(PALETTE[attribute & 0x0F], box, masks[byte])
    if len(page) >= PAGE_BYTES + 2 and page[PAGE_BYTES + 1] < ROWS:
        column, row = page[PAGE_BYTES], page[PAGE_BYTES + 1]
        x, y = column * CELL_W, row * CELL_H
        ink = PALETTE[page[(row * COLUMNS + column) * 2 + 1] & 0x0F]
        image.paste(ink, (x, y + CURSOR_LINES[0], x + CELL_W, y + CURSOR_LINES[1] + 1))
    if scale != 1:
        image = image.resize((image.width * scale, image.height * scale), Image.NEAREST)
    return image


def save_small(image, path):
    """Saves with a palette of exactly the colours used, which keeps the file small."""
    colours = image.getcolors(256)
    if colours is None:
        image.save(path, optimize=True)
        return
    palette = Image.new("P", (1, 1))
    palette.putpalette([level for _, rgb in colours for level in rgb])
    indexed = image.quantize(palette=palette, dither=Image.Dither.NONE)
    indexed.save(path, optimize=True, bits=8 if len(colours) > 16 else 4)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("pages", nargs="+", type=pathlib.Path)
    parser.add_argument("-o", "--out-dir", type=pathlib.Path,
                        help="where the pictures go (default: beside each page)")
    parser.add_argument("--scale", type=int, default=1)
    args = parser.parse_args()
    masks = glyph_masks()
    for path in args.pages:
        page = path.read_bytes()
        if len(page) not in (PAGE_BYTES, PAGE_BYTES + 2):
            sys.exit(f"{path}: {len(page)} bytes, not a page of {PAGE_BYTES} (or {PAGE_BYTES + 2})")
        out = (args.out_dir or path.parent) / (path.stem + ".png")
        save_small(render(page, masks, args.scale), out)
        print(out)


if __name__ == "__main__":
    main()
