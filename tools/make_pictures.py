#!/usr/bin/env python3
"""Writes the group's ten picture files, pictures/pic-01.ans .. pic-10.ans.

    tools/make_pictures.py [OUTPUT_FOLDER]

Each picture is drawn on a canvas of 80 columns (code page 437 characters, PC colours)
and then written as ANSI the way the DOS driver draws it: it clears the page first, rows
that fill all 80 columns end without CR LF (the cursor wraps at once after column 80, so
a CR LF there would leave an empty row), and the file closes with Ctrl-Z and a SAUCE
record. Standard library only, so that anyone can rebuild the art.
"""

import math
import os
import random
import struct
import sys

WIDTH = 80
SCREEN_ROWS = 25

BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, GREY = range(8)
DARK, LBLUE, LGREEN, LCYAN, LRED, LMAGENTA, YELLOW, WHITE = range(8, 16)

ESC = b"\x1b["
# The PC colour order and the ANSI one are each other's permutation.
PC_TO_ANSI = (0, 4, 2, 6, 1, 5, 3, 7)


def cp437(ch):
    return ch.encode("cp437")[0]


# ---------------------------------------------------------------- canvas


class Canvas:
    """Rows of cells (code, fg, bg, blink); the page starts blank in light grey on black."""

    def __init__(self, height):
        self.height = height
        self.cells = [[(0x20, GREY, BLACK, False)] * WIDTH for _ in range(height)]

    def inside(self, x, y):
        return 0 <= x < WIDTH and 0 <= y < self.height

    def bg_at(self, x, y):
        return self.cells[y][x][2] if self.inside(x, y) else BLACK

    def put(self, x, y, ch, fg=None, bg=None, blink=False):
        if not self.inside(x, y):
            return
        old = self.cells[y][x]
        code = ch if isinstance(ch, int) else cp437(ch)
        self.cells[y][x] = (code, old[1] if fg is None else fg, old[2] if bg is None else bg, blink)

    def text(self, x, y, s, fg, bg=None, blink=False):
        for i, ch in enumerate(s):
            self.put(x + i, y, ch, fg, bg, blink)
        return x + len(s)

    def centre(self, y, s, fg, bg=None):
        return self.text((WIDTH - len(s)) // 2, y, s, fg, bg)

    def runs(self, x, y, parts):
        """Text in several colours: parts is a list of (text, fg) or (text, fg, bg)."""
        for part in parts:
            x = self.text(x, y, *part)
        return x

    def fill(self, x, y, w, h, ch=" ", fg=GREY, bg=BLACK):
        for yy in range(y, y + h):
            for xx in range(x, x + w):
                self.put(xx, yy, ch, fg, bg)

    def box(self, x, y, w, h, fg, bg=None, double=False, fill=False):
        tl, tr, bl, br, hz, vt = "╔╗╚╝═║" if double else "┌┐└┘─│"
        self.put(x, y, tl, fg, bg)
        self.put(x + w - 1, y, tr, fg, bg)
        self.put(x, y + h - 1, bl, fg, bg)
        self.put(x + w - 1, y + h - 1, br, fg, bg)
        for xx in range(x + 1, x + w - 1):
            self.put(xx, y, hz, fg, bg)
            self.put(xx, y + h - 1, hz, fg, bg)
        for yy in range(y + 1, y + h - 1):
            self.put(x, yy, vt, fg, bg)
            self.put(x + w - 1, yy, vt, fg, bg)
            if fill:
                self.fill(x + 1, yy, w - 2, 1, " ", fg, BLACK if bg is None else bg)

    def fade_line(self, x, y, w, colours, ch="─"):
        """A line whose colours run from both ends towards the middle."""
        n = len(colours)
        for i in range(w):
            edge = min(i, w - 1 - i)
            self.put(x + i, y, ch, colours[min(n - 1, edge * n // max(1, w // 4))])


# ---------------------------------------------------------------- shades

SHADE_CHARS = " ░▒▓█"


def ramp(path):
    """Cells going from one colour to the next through the shade characters.

    A background can only be a dark colour (0-7): two bright neighbours are stepped
    between without a blend."""
    cells = [("█", path[0], BLACK) if path[0] else (" ", GREY, BLACK)]
    for a, b in zip(path, path[1:]):
        if a < 8:
            cells += [(c, b, a) for c in "░▒▓"]
        elif b < 8:
            cells += [(c, a, b) for c in "▓▒░"]
        cells.append(("█", b, BLACK))
    return cells


GREYS = ramp([BLACK, DARK, GREY, WHITE])
ICE = ramp([BLACK, BLUE, CYAN, LCYAN, WHITE])
FIRE = ramp([BLACK, RED, BROWN, YELLOW, WHITE])
TOXIC = ramp([BLACK, GREEN, LGREEN, WHITE])
VIOLET = ramp([BLACK, MAGENTA, LMAGENTA, WHITE])
DUSK = ramp([BLACK, BLUE, MAGENTA, LMAGENTA])
DEEP = ramp([BLACK, BLUE, LBLUE, WHITE])


def solid_of(cell):
    """The one colour a shade cell is nearest to, for the half-block edges."""
    ch, fg, bg = cell
    return bg if ch in " ░" else fg


BAYER = ((0, 8, 2, 10), (12, 4, 14, 6), (3, 11, 1, 9), (15, 7, 13, 5))


def shade(canvas, x, y, level, scale, blink=False, dither=True):
    """Level 0..1 picked from a ramp, dithered between neighbouring steps by position;
    level None leaves the cell alone."""
    if level is None:
        return
    level = min(1.0, max(0.0, level)) * (len(scale) - 1)
    step = int(level)
    if dither and level - step > (BAYER[y % 4][x % 4] + 0.5) / 16:
        step += 1
    elif not dither:
        step = int(level + 0.5)
    ch, fg, bg = scale[min(len(scale) - 1, step)]
    canvas.put(x, y, ch, fg, bg, blink)


def field(canvas, x0, y0, w, h, fn, scale, smooth=True, dither=True):
    """Fills a rectangle from fn(u, v) -> level or None, sampled per half row so that
    the edges of a shape are drawn with half blocks."""
    for cy in range(h):
        for cx in range(w):
            x, y = x0 + cx, y0 + cy
            top = fn(cx + 0.5, cy + 0.25)
            bottom = fn(cx + 0.5, cy + 0.75)
            if top is None and bottom is None:
                continue
            if top is not None and bottom is not None or not smooth:
                level = top if bottom is None else bottom if top is None else (top + bottom) / 2
                shade(canvas, x, y, level, scale, dither=dither)
                continue
            level = top if bottom is None else bottom
            colour = solid_of(scale[int(min(1, max(0, level)) * (len(scale) - 1) + 0.5)])
            canvas.put(x, y, "▀" if bottom is None else "▄", colour, canvas.bg_at(x, y))


class Pixels:
    """A layer of half-cell pixels (two to a row), drawn with ▀ ▄ █."""

    def __init__(self, height_rows):
        self.rows = height_rows
        self.px = [[None] * WIDTH for _ in range(height_rows * 2)]

    def set(self, x, y, colour):
        if 0 <= x < WIDTH and 0 <= y < len(self.px):
            self.px[y][x] = colour

    def draw(self, canvas, top_row):
        for r in range(self.rows):
            for x in range(WIDTH):
                a, b = self.px[2 * r][x], self.px[2 * r + 1][x]
                y = top_row + r
                if a is None and b is None:
                    continue
                under = canvas.bg_at(x, y) if canvas.inside(x, y) and canvas.cells[y][x][0] == 0x20 else BLACK
                a = under if a is None else a
                b = under if b is None else b
                if a == b:
                    if a < 8:
                        canvas.put(x, y, " ", GREY, a)
                    else:
                        canvas.put(x, y, "█", a, BLACK)
                elif b < 8:
                    canvas.put(x, y, "▀", a, b)
                elif a < 8:
                    canvas.put(x, y, "▄", b, a)
                else:
                    canvas.put(x, y, "▀", a, b & 7)


# ---------------------------------------------------------------- lettering

FONT_ROWS = """
A .###. B ####. C .#### D ####. E ##### F ##### G .#### H #...# I ### J ..### K #...#
A #...# B #...# C #.... D #...# E #.... F #.... G #.... H #...# I .#. J ...#. K #..#.
A ##### B ####. C #.... D #...# E ####. F ####. G #..## H ##### I .#. J ...#. K ###..
A #...# B #...# C #.... D #...# E #.... F #.... G #...# H #...# I .#. J #..#. K #..#.
A #...# B ####. C .#### D ####. E ##### F #.... G .#### H #...# I ### J .##.. K #...#
L #.... M #...# N #...# O .###. P ####. Q .###. R ####. S .#### T ##### U #...# V #...#
L #.... M ##.## N ##..# O #...# P #...# Q #...# R #...# S #.... T ..#.. U #...# V #...#
L #.... M #.#.# N #.#.# O #...# P ####. Q #...# R ####. S .###. T ..#.. U #...# V #...#
L #.... M #...# N #..## O #...# P #.... Q #..#. R #..#. S ....# T ..#.. U #...# V .#.#.
L ##### M #...# N #...# O .###. P #.... Q .##.# R #...# S ####. T ..#.. U .###. V ..#..
W #...# X #...# Y #...# Z ##### 0 .###. 1 .#. 2 ####. 3 ####. 4 #...# 5 ##### 6 .###.
W #...# X .#.#. Y .#.#. Z ...#. 0 #..## 1 ##. 2 ....# 3 ....# 4 #...# 5 #.... 6 #....
W #.#.# X ..#.. Y ..#.. Z ..#.. 0 #.#.# 1 .#. 2 .###. 3 .###. 4 ##### 5 ####. 6 ####.
W ##.## X .#.#. Y ..#.. Z .#... 0 ##..# 1 .#. 2 #.... 3 ....# 4 ....# 5 ....# 6 #...#
W #...# X #...# Y ..#.. Z ##### 0 .###. 1 ### 2 ##### 3 ####. 4 ....# 5 ####. 6 .###.
7 ##### 8 .###. 9 .###. { .## } ##. . . : . - ... ! # / ....# ' # , . _ ..... ( .# ) #.
7 ....# 8 #...# 9 #...# { .#. } .#. . . : # - ... ! # / ...#. ' # , . _ ..... ( #. ) .#
7 ...#. 8 .###. 9 .#### { #.. } ..# . . : . - ### ! # / ..#.. ' . , . _ ..... ( #. ) .#
7 ..#.. 8 #...# 9 ....# { .#. } .#. . . : # - ... ! . / .#... ' . , # _ ..... ( #. ) .#
7 ..#.. 8 .###. 9 .###. { .## } ##. . # : . - ... ! # / #.... ' . , # _ ##### ( .# ) #.
"""


def load_font(text):
    font = {}
    for line in text.strip().splitlines():
        words = line.split()
        for name, bits in zip(words[0::2], words[1::2]):
            font.setdefault(name, []).append(bits)
    font[" "] = ["..."] * 5
    return font


FONT = load_font(FONT_ROWS)


def glyph(ch):
    return FONT[ch.upper()]


def lettering_width(s, xscale=2, gap=2):
    return sum(len(glyph(c)[0]) * xscale for c in s) + gap * (len(s) - 1)


# Letter rows in half rows: the top and bottom pixel rows are half as tall, which rounds
# the letters the way block-letter logos were drawn.
HALF_ROWS = ((1,), (2, 3), (4, 5), (6, 7), (8,))


def lettering(canvas, x, y, s, material, xscale=2, gap=2, shadow=None):
    """Big letters five rows tall, one font pixel to xscale cells. material(row, column)
    gives the cell (ch, fg, bg) where a row is all letter; shadow is a colour drawn one
    cell right and half a row down."""
    mask = set()
    cx = x
    for c in s:
        bits = glyph(c)
        for r, line in enumerate(bits):
            for i, b in enumerate(line):
                if b == "#":
                    for k in range(xscale):
                        for h in HALF_ROWS[r]:
                            mask.add((cx + i * xscale + k, 2 * y + h))
        cx += len(bits[0]) * xscale + gap
    dark = set()
    if shadow is not None:
        dark = {(px + 1, h + 1) for px, h in mask} - mask
    for px in range(x, cx + 1):
        for row in range(y, y + 5):
            top = "L" if (px, 2 * row) in mask else "S" if (px, 2 * row) in dark else None
            bottom = "L" if (px, 2 * row + 1) in mask else "S" if (px, 2 * row + 1) in dark else None
            if top is None and bottom is None:
                continue
            cell = material(row - y, px - x)
            colour = {"L": solid_of(cell), "S": shadow}
            under = canvas.bg_at(px, row)
            if top == "L" and bottom == "L":
                canvas.put(px, row, *cell)
            elif top == bottom:
                canvas.put(px, row, "█", shadow, BLACK)
            elif top is None or bottom is None:
                canvas.put(px, row, "▀" if bottom is None else "▄", colour[top or bottom], under)
            else:
                upper, lower = colour[top], colour[bottom]
                if lower < 8:
                    canvas.put(px, row, "▀", upper, lower)
                elif upper < 8:
                    canvas.put(px, row, "▄", lower, upper)
                else:
                    canvas.put(px, row, "▀" if top == "L" else "▄", colour["L"], BLACK)
    return cx - gap


def small_lettering(pixels, x, y, s, colour_of_row, gap=1):
    """Half-height letters on a pixel layer: five pixels, two and a half rows."""
    cx = x
    for c in s:
        bits = glyph(c)
        for r, line in enumerate(bits):
            for i, b in enumerate(line):
                if b == "#":
                    pixels.set(cx + i, y + r, colour_of_row(r))
        cx += len(bits[0]) + gap
    return cx - gap


def small_width(s, gap=1):
    return sum(len(glyph(c)[0]) for c in s) + gap * (len(s) - 1)


def by_rows(*cells):
    """A material that picks its cell by letter row."""
    return lambda r, c: cells[min(r, len(cells) - 1)]


# ---------------------------------------------------------------- ornaments


def stars(canvas, rnd, x0, y0, w, h, count, colours=(DARK, GREY, WHITE)):
    for _ in range(count):
        x, y = x0 + rnd.randrange(w), y0 + rnd.randrange(h)
        if canvas.cells[y][x][0] == 0x20 and canvas.cells[y][x][2] == BLACK:
            canvas.put(x, y, rnd.choice("·∙.·*"), rnd.choice(colours))


def header(canvas, y, title, line_colours, title_parts, x=None):
    """A rule across the page with a bracketed title: ──────[ title ]──."""
    canvas.fade_line(0, y, WIDTH, line_colours)
    width = sum(len(p[0]) for p in title_parts) + 4
    x = (WIDTH - width) // 2 if x is None else x
    canvas.text(x, y, "[ ", line_colours[-1])
    x = canvas.runs(x + 2, y, title_parts)
    canvas.text(x, y, " ]", line_colours[-1])


def word_fade(canvas, x, y, s, colours):
    """Each word shaded from its first colour to its last, as the viewer menu does."""
    for word in s.split(" "):
        for i, ch in enumerate(word):
            canvas.put(x + i, y, ch, colours[min(len(colours) - 1, i * len(colours) // max(1, len(word)))])
        x += len(word) + 1
    return x - 1


def bar(canvas, x, y, w, colour, bg=BLACK):
    """░▒▓█ … █▓▒░: a bar that fades in at both ends."""
    for i in range(w):
        edge = min(i, w - 1 - i)
        canvas.put(x + i, y, "░▒▓█"[min(3, edge)], colour, bg)


# ---------------------------------------------------------------- encoding


def visible(cell):
    code, fg, bg, blink = cell
    return not (code in (0x20, 0x00, 0xFF) and bg == BLACK)


def sgr_change(cur, want):
    """The SGR parameters that take the driver's attribute from cur to want."""
    fg, bg, blink = want
    cfg, cbg, cblink = cur
    if (cfg >= 8 and fg < 8) or (cblink and not blink):
        params = [0]
        cfg, cbg, cblink = GREY, BLACK, False
    else:
        params = []
    if fg >= 8 and cfg < 8:
        params.append(1)
    if blink and not cblink:
        params.append(5)
    if fg & 7 != cfg & 7:
        params.append(30 + PC_TO_ANSI[fg & 7])
    if bg != cbg:
        params.append(40 + PC_TO_ANSI[bg])
    return params


def sgr(params):
    return ESC + ";".join(str(p) for p in params).encode() + b"m"


def encode_rows(canvas, start=b"", clear_rows=False):
    """The canvas as the driver's bytes, from a blank page with the cursor at its top."""
    out = bytearray(start)
    cur = (GREY, BLACK, False)
    prev_full_bg = BLACK
    for row in canvas.cells:
        if prev_full_bg != BLACK or clear_rows:
            # The wrap that ended the last row may have scrolled in a row in its colour.
            out += sgr([0]) + ESC + b"K"
            cur = (GREY, BLACK, False)
        last = max((i for i, c in enumerate(row) if visible(c)), default=-1)
        x = 0
        while x <= last:
            code, fg, bg, blink = row[x]
            if not visible(row[x]):
                run = x
                while run <= last and not visible(row[run]):
                    run += 1
                if run - x >= 4:
                    out += ESC + str(run - x).encode() + b"C"
                    x = run
                    continue
            want = (fg, bg, blink)
            if code in (0x20, 0xFF):
                want = (cur[0], bg, cur[2])
            elif code == 0xDB:
                want = (fg, cur[1], blink)
            params = sgr_change(cur, want)
            if params:
                out += sgr(params)
                cur = apply_sgr(cur, params)
            out.append(code)
            x += 1
        if last == WIDTH - 1:
            prev_full_bg = cur[1]
        else:
            prev_full_bg = BLACK
            if cur != (GREY, BLACK, False):
                out += sgr([0])
                cur = (GREY, BLACK, False)
            out += b"\r\n"
    if cur != (GREY, BLACK, False):
        out += sgr([0])
    return bytes(out)


def apply_sgr(cur, params):
    fg, bg, blink = cur
    for p in params:
        if p == 0:
            fg, bg, blink = GREY, BLACK, False
        elif p == 1:
            fg |= 8
        elif p == 5:
            blink = True
        elif 30 <= p <= 37:
            fg = (fg & 8) | PC_TO_ANSI[p - 30]
        elif 40 <= p <= 47:
            bg = PC_TO_ANSI[p - 40]
    return (fg, bg, blink)


def sauce(title, author, date, size, rows):
    def field_text(s, n):
        return s.encode("cp437").ljust(n, b" ")[:n]

    record = (
        b"SAUCE00"
        + field_text(title, 35)
        + field_text(author, 20)
        + field_text("Quelm", 20)
        + date.encode()
        + struct.pack("<IBBHHHHBB", size, 1, 1, WIDTH, rows, 0, 0, 0, 0)
        + bytes(22)
    )
    assert len(record) == 128
    return record


def picture_file(body, title, author, date, rows):
    return body + b"\x1a" + sauce(title, author, date, len(body), rows)


def whole_picture(canvas):
    """A picture that clears the page and draws itself from the top."""
    trim_blank_tail(canvas)
    return encode_rows(canvas, sgr([0]) + ESC + b"2J"), canvas.height


def trim_blank_tail(canvas):
    while canvas.height and not any(visible(c) for c in canvas.cells[-1]):
        canvas.cells.pop()
        canvas.height -= 1


# ---------------------------------------------------------------- the pictures

ICE_LETTERS = by_rows(("█", WHITE, BLACK), ("█", LCYAN, BLACK), ("▓", LCYAN, CYAN), ("▓", CYAN, BLUE), ("█", BLUE, BLACK))
SHADOW = DARK


def quelm_logo(canvas, y, material=ICE_LETTERS, shadow=SHADOW):
    word = "{QUELM}"
    x = (WIDTH - lettering_width(word)) // 2
    lettering(canvas, x, y, word, material, shadow=shadow)


MEMBERS = (
    ("Vex", "founder · ANSi artist", "logos, block letters, the odd dragon", "The Frozen Wastes"),
    ("Nightshade", "ANSi artist", "shading, organic things, purple", "Static Garden"),
    ("Kestrel", "coder", "this very program, BBS doors", "The Frozen Wastes"),
    ("Rook", "courier", "carries the packs along DuskNet", "Pale Horse BBS"),
    ("Mirage", "ASCii artist", "ascii logos and menu screens", "Static Garden"),
    ("Tallow", "courier · sysop", "keeps the lamp lit", "Midnight Oil"),
)


def pic_member_list():
    c = Canvas(40)
    rnd = random.Random(101)
    stars(c, rnd, 0, 0, WIDTH, 9, 40)
    quelm_logo(c, 2)
    c.centre(8, "q u e l m   a n s i   &   a s c i i   a r t   ·   e s t .   1 9 9 3", DARK)
    word_fade(c, 6, 8, "", [WHITE])
    header(c, 11, "", [DARK, GREY, WHITE], [("member list", LCYAN), (" · ", DARK), ("spring '94", CYAN)])
    top = 13
    c.box(1, top, 78, 3 + len(MEMBERS) * 3 + 1, CYAN, double=True)
    c.runs(4, top + 1, [("##", DARK), ("  handle", WHITE), ("       position", WHITE), ("               home board", WHITE)])
    c.text(2, top + 2, "─" * 76, BLUE)
    for i, (handle, role, note, board) in enumerate(MEMBERS):
        y = top + 3 + i * 3
        c.text(4, y, f"{i + 1:02d}", DARK)
        c.text(8, y, handle[0], WHITE)
        c.text(9, y, handle[1:], LCYAN)
        c.text(23, y, role, CYAN)
        c.text(53, y, board, GREY)
        c.text(9, y + 1, "· " + note, DARK)
        if i < len(MEMBERS) - 1:
            c.text(4, y + 2, "·" * 72, BLUE)
    y = top + 3 + len(MEMBERS) * 3 + 2
    c.centre(y, "six members · want in? press A at the main menu and fill in the form", GREY)
    return c


def sky(canvas, y0, y1, low, high, scale, x0=0, x1=WIDTH):
    """A smooth vertical gradient from level low at row y0 to high at row y1."""
    for y in range(y0, y1):
        t = (y - y0) / max(1, y1 - y0 - 1)
        for x in range(x0, x1):
            shade(canvas, x, y, low + (high - low) * t, scale)


def sphere(cx, cy, rx, ry, light=(-0.6, -0.7), ambient=0.12):
    """Level of a lit ball at (u, v), or None outside it."""
    lx, ly = light
    lz = math.sqrt(max(0.0, 1 - lx * lx - ly * ly))

    def level(u, v):
        dx, dy = (u - cx) / rx, (v - cy) / ry
        d = dx * dx + dy * dy
        if d > 1:
            return None
        dz = math.sqrt(1 - d)
        return ambient + (1 - ambient) * max(0.0, dx * lx + dy * ly + dz * lz)

    return level


def ridge(u, base, rnd_waves):
    return base + sum(a * math.sin(u * f + p) for a, f, p in rnd_waves)


def signature(canvas, x, y, parts):
    canvas.runs(x, y, parts)


def pic_vex():
    c = Canvas(44)
    rnd = random.Random(202)
    sky(c, 14, 30, 0.0, 0.25, DEEP)
    stars(c, rnd, 0, 0, WIDTH, 24, 90)
    planet = sphere(40, 17, 19, 9.5)
    field(c, 0, 0, WIDTH, 30, planet, DUSK)

    def ring(u, v):
        dx, dy = (u - 40) / 34, (v - 17.5 + (u - 40) * 0.08) / 3.2
        d = math.sqrt(dx * dx + dy * dy)
        if not 0.78 < d < 1.0:
            return None
        behind = dy < 0 and planet(u, v) is not None
        if behind:
            return None
        return 0.35 + 0.6 * (1 - abs(d - 0.89) / 0.11) * (0.6 + 0.4 * math.cos((u - 40) / 12))

    field(c, 0, 0, WIDTH, 30, ring, GREYS)
    far = [(1.6, 0.21, 0.3), (0.9, 0.47, 1.1), (0.5, 0.93, 2.0)]
    near = [(2.2, 0.13, 2.5), (1.1, 0.37, 0.4), (0.6, 0.71, 1.7)]

    def mountains(waves, base, lit):
        def level(u, v):
            top = ridge(u, base, waves)
            if v < top:
                return None
            slope = ridge(u + 0.5, base, waves) - ridge(u - 0.5, base, waves)
            depth = v - top
            snow = 0.95 if depth < 1.2 else 0.55
            return max(0.05, min(1.0, snow - depth * 0.05 + (lit if slope > 0 else -lit)))

        return level

    field(c, 0, 0, WIDTH, 40, mountains(far, 27, -0.15), ICE)
    field(c, 0, 0, WIDTH, 40, mountains(near, 32, 0.05), GREYS)
    c.fade_line(0, 40, WIDTH, [BLACK, DARK, GREY, WHITE])
    c.text(3, 42, "\"nocturne\"", WHITE)
    c.runs(15, 42, [("ansi by ", DARK), ("Vex", LCYAN), (" of ", DARK), ("{Quelm}", CYAN), (" · april 1994", DARK)])
    signature(c, 66, 42, [("v", WHITE), ("e", LCYAN), ("x", CYAN), ("!", DARK), ("/", DARK), ("qLM", BLUE)])
    return c


def pic_nightshade():
    c = Canvas(38)
    rnd = random.Random(303)
    word = "NIGHTSHADE"
    violet = by_rows(("█", LMAGENTA, BLACK), ("█", LMAGENTA, BLACK), ("▓", LMAGENTA, MAGENTA), ("▓", MAGENTA, BLUE), ("█", BLUE, BLACK))
    x = (WIDTH - lettering_width(word, 1, 1)) // 2
    lettering(c, x, 1, word, violet, xscale=1, gap=1, shadow=DARK)
    c.centre(7, "a t r o p a   b e l l a d o n n a", DARK)
    stem = lambda t: (38 + 10 * math.sin(t * 2.6) - 4 * t, 10 + t * 25)
    pts = [stem(i / 200) for i in range(201)]
    for u, v in pts:
        c.put(int(u), int(v), "│" if rnd.random() < 0.5 else "║", GREEN)
    leaves = [(0.15, 1), (0.35, -1), (0.55, 1), (0.75, -1), (0.92, 1)]
    for t, side in leaves:
        sx, sy = stem(t)
        lx, ly = sx + side * 11, sy - 1.5
        angle = -0.35 * side

        def leaf(u, v, lx=lx, ly=ly, angle=angle):
            du, dv = u - lx, (v - ly) * 2
            ru = du * math.cos(angle) - dv * math.sin(angle)
            rv = du * math.sin(angle) + dv * math.cos(angle)
            d = (ru / 10) ** 2 + (rv / 3.6) ** 2
            if d > 1:
                return None
            vein = abs(rv) < 0.45
            return 0.25 if vein else 0.55 + 0.35 * (1 - d) - 0.2 * (rv > 0)

        field(c, 0, 8, WIDTH, 30, lambda u, v: leaf(u, v + 8), TOXIC)
        for k in range(1, 9):
            c.put(int(sx + side * k), int(sy - 1.5 + k * 0.05 * side), "─", GREEN)
    flowers = [(0.25, 1), (0.45, -1), (0.65, 1)]
    for t, side in flowers:
        sx, sy = stem(t)
        fx, fy = sx - side * 9, sy + 1.5
        c.text(int(min(sx, fx)) + 1, int(sy), "─" * int(abs(fx - sx) - 1), GREEN)

        def bell(u, v, fx=fx, fy=fy):
            du, dv = u - fx, v - fy
            if dv < -0.2 or dv > 3.2:
                return None
            half = 1.6 + dv * 0.9
            if abs(du) > half:
                return None
            return 0.9 - abs(du) / half * 0.5 - dv * 0.08

        field(c, 0, 8, WIDTH, 30, lambda u, v, bell=bell: bell(u, v + 8), VIOLET)
        c.put(int(fx), int(fy + 3.4), "·", YELLOW)
    berries = [(0.85, -1, 0), (0.85, -1, 3), (0.1, -1, 0)]
    for t, side, off in berries:
        sx, sy = stem(t)
        bx, by = sx + side * (7 + off), sy + 2 + off * 0.3
        field(c, 0, 8, WIDTH, 30, lambda u, v, b=sphere(bx, by, 2.6, 1.3): b(u, v + 8), ramp([BLACK, BLUE, LBLUE, WHITE]))
        c.put(int(bx - 1), int(by - 0.6), "▄", WHITE)
    stars(c, rnd, 0, 8, WIDTH, 28, 25, (DARK, MAGENTA))
    c.runs(50, 36, [("ansi: ", DARK), ("Nightshade", LMAGENTA), (" / ", DARK), ("{Quelm}", MAGENTA), (" '94", DARK)])
    c.runs(3, 36, [("n", LMAGENTA), ("s", MAGENTA), ("!", DARK)])
    return c


def pic_group_ad():
    c = Canvas(37)
    fire = by_rows(("█", WHITE, BLACK), ("█", YELLOW, BLACK), ("█", YELLOW, BLACK), ("▓", YELLOW, BROWN), ("█", BROWN, BLACK))
    for x in range(WIDTH):
        tongue = 5 + 2.5 * math.sin(x * 0.31) + 1.5 * math.sin(x * 0.83 + 1.2)
        for y in range(10):
            t = (y - (10 - tongue)) / tongue
            if t > 0:
                shade(c, x, y, 0.03 + 0.3 * t, FIRE)
    quelm_logo(c, 2, fire, BLACK)
    c.centre(11, "· the art group that never sleeps ·", BROWN)
    header(c, 13, "", [RED, BROWN, YELLOW], [("now accepting", YELLOW), (" members", WHITE)])
    wants = [
        ("ANSi artists", "logos, menus, new-user screens, full pieces"),
        ("ASCii artists", "clean lettering, the nicer the better"),
        ("coders", "loaders, doors, the odd intro"),
        ("couriers", "a fast modem and a few long-distance minutes"),
    ]
    for i, (who, what) in enumerate(wants):
        y = 15 + i * 2
        c.text(6, y, "■", RED)
        c.text(8, y, who, WHITE)
        c.text(24, y, "· " + what, GREY)
    c.box(3, 24, 74, 7, BROWN, double=True)
    c.centre(25, "ordering screens?", YELLOW)
    c.centre(26, "tell us your board's name, its colours and what you'd like:", GREY)
    c.centre(27, "logo, main menu, new-user or log-off screens. we ask nothing for it.", GREY)
    c.centre(29, "press O at the main menu, fill in the form and send it our way", WHITE)
    c.runs(4, 32, [("WHQ ", RED), ("The Frozen Wastes", WHITE), (" · ", DARK), ("(612) 555-0143", YELLOW), (" · ", DARK), ("DuskNet 42:100/1", BROWN)])
    c.runs(4, 33, [("mail", RED), ("  any Quelm member on DuskNet, or the sysop of any board listed here", GREY)])
    bar(c, 0, 35, WIDTH, RED)
    c.runs(60, 36, [("{Quelm}", YELLOW), (" · ", DARK), ("1994", BROWN)])
    return c


def pic_skull():
    c = Canvas(24)
    rnd = random.Random(505)
    cx = 40
    cranium = sphere(cx, 9.5, 19, 8.8, light=(-0.5, -0.6))

    def skull(u, v):
        level = cranium(u, v)
        # cheekbones and jaw
        if level is None and 12 <= v <= 18.5 and abs(u - cx) < 15 - (v - 12) * 0.6:
            level = 0.6 - abs(u - cx) / 40
        if level is None:
            return None
        for ex in (cx - 8, cx + 8):
            d = ((u - ex) / 5.5) ** 2 + ((v - 11) / 2.8) ** 2
            if d < 1:
                return 0.0 if d < 0.75 else 0.2
        nose = v > 13.2 and v < 16 and abs(u - cx) < (v - 13.2) * 1.1
        if nose:
            return 0.0
        if 16.4 <= v <= 18.4 and abs(u - cx) < 10:
            return 0.0 if int(u) % 3 == 0 or abs(v - 17.4) < 0.25 else 0.85
        return level * 0.8 + 0.1

    field(c, 0, 0, WIDTH, 20, skull, GREYS)
    for ex in (cx - 8, cx + 8):
        c.put(ex - 1, 11, "▄", RED, BLACK)
        c.put(ex, 11, "█", LRED, BLACK, blink=True)
        c.put(ex + 1, 11, "▄", RED, BLACK)
    for x in range(2, 78):
        if c.cells[19][x][0] == 0x20:
            c.put(x, 19, rnd.choice("░▒"), DARK)
    for x, y in [(4, 3), (74, 5), (8, 15), (70, 14), (12, 7), (66, 2)]:
        c.put(x, y, "┼", DARK)
    c.fade_line(0, 21, WIDTH, [BLACK, DARK, GREY])
    c.runs(3, 22, [("m e m e n t o   m o r i", GREY)])
    c.runs(54, 22, [("a skull for ", DARK), ("{Quelm}", WHITE), (" · vex", DARK)])
    return c


def info_rows(canvas, x, y, rows, label_colour, dots_colour, value_colour, width=14):
    """label ....... value, one to a row."""
    for i, (label, value) in enumerate(rows):
        canvas.text(x, y + i, label, label_colour)
        canvas.text(x + len(label) + 1, y + i, "." * (width - len(label) - 2), dots_colour)
        if isinstance(value, str):
            canvas.text(x + width, y + i, value, value_colour)
        else:
            canvas.runs(x + width, y + i, value)


def pic_frozen_wastes_one():
    c = Canvas(24)
    rnd = random.Random(606)
    for word, y in (("FROZEN", 1), ("WASTES", 7)):
        x = (WIDTH - lettering_width(word)) // 2
        lettering(c, x, y, word, ICE_LETTERS, shadow=BLUE)
    c.runs(2, 2, [("t", WHITE), ("h", LCYAN), ("e", CYAN)])
    # Icicles hang from the bottom of the letters.
    for x in range(WIDTH):
        if c.cells[11][x][0] == cp437("█") or c.cells[11][x][0] == cp437("▀"):
            continue
        if c.cells[11][x][1] in (BLUE,) and rnd.random() < 0.45:
            length = rnd.choice((1, 1, 2, 2, 3))
            for k in range(length):
                c.put(x, 12 + k, "│" if k < length - 1 else "·", CYAN if k == 0 else BLUE)
    far = [(1.3, 0.19, 0.5), (0.8, 0.53, 2.1), (0.4, 1.1, 0.3)]

    def hills(u, v):
        top = ridge(u, 17, far)
        if v < top:
            return None
        return max(0.25, 0.9 - (v - top) * 0.09 + (0.1 if ridge(u + 0.5, 17, far) > ridge(u - 0.5, 17, far) else -0.15))

    sky(c, 13, 19, 0.0, 0.18, ICE)
    field(c, 0, 0, WIDTH, 23, hills, ICE)
    for _ in range(70):
        x, y = rnd.randrange(WIDTH), rnd.randrange(12, 22)
        if c.cells[y][x][0] in (0x20, cp437("░")):
            c.put(x, y, rnd.choice("·∙*."), rnd.choice((WHITE, GREY, LCYAN)))
    c.runs(44, 23, [("part one of two", CYAN), (" · ", DARK), ("press a key", GREY)])
    c.runs(2, 23, [("-", DARK), ("vex", LCYAN), ("/", DARK), ("qLM", CYAN)])
    return c


def pic_frozen_wastes_two():
    """Drawn over part one: it keeps the lettering and puts the board's details below."""
    c = Canvas(11)
    c.box(1, 0, 78, 10, CYAN, double=True)
    c.runs(4, 0, [("[ ", BLUE), ("the frozen wastes", WHITE), (" ", BLUE), ("·", DARK), (" ", BLUE), ("quelm world hq", LCYAN), (" ]", BLUE)])
    info_rows(c, 5, 2, [
        ("sysop", [("Kestrel", WHITE), ("      co-sysop ", DARK), ("Vex", WHITE)]),
        ("nodes", "2 · 28.8k v.34 and 14.4k v.32bis, both open to new users"),
        ("phone", [("(612) 555-0143", LCYAN), (" · ", DARK), ("(612) 555-0144", LCYAN)]),
        ("net", [("DuskNet ", GREY), ("42:100/1", LCYAN), (" · quelm echo home", GREY)]),
        ("files", "1.2 gigs online · every quelm pack since no. 1"),
        ("hours", "24, seven days · a cold place for warm-blooded callers"),
    ], CYAN, BLUE, GREY)
    c.text(66, 9, " snowed in ", DARK)
    bar(c, 0, 10, WIDTH, BLUE)
    return c


def pic_midnight_oil():
    c = Canvas(24)
    rnd = random.Random(808)
    stars(c, rnd, 0, 0, WIDTH, 22, 35, (DARK, BLUE, GREY))
    # The lamp: a glow, a flame, the wick's neck and the oil-filled body.
    field(c, 0, 0, 34, 22, lambda u, v: (0.32 - ((u - 15) / 26) ** 2 - ((v - 6.5) / 9) ** 2) if ((u - 15) / 26) ** 2 + ((v - 6.5) / 9) ** 2 < 0.32 else None, FIRE)

    def flame(u, v):
        dv = v - 2
        if not 0 <= dv <= 9:
            return None
        half = 3.6 * math.sin(math.pi * (dv / 9) ** 0.7) * (1 - dv / 14)
        du = abs(u - 15 - 0.8 * math.sin(dv * 0.5))
        if du > half:
            return None
        return 1.0 - du / max(half, 0.1) * 0.45 - (9 - dv) * 0.03

    field(c, 0, 0, 34, 22, flame, FIRE)
    c.put(15, 11, "║", DARK)
    c.fill(12, 12, 7, 1, "▄", BROWN)
    body = sphere(15, 16, 13, 3.6, light=(-0.4, -0.8))
    field(c, 0, 0, 34, 22, lambda u, v: body(u, v) if v > 13.2 else None, ramp([BLACK, RED, BROWN, YELLOW]))

    def spout(u, v):
        if 26 <= u <= 33 and 14.2 + (u - 26) * 0.25 <= v <= 15.6 + (u - 26) * 0.1:
            return 0.45 - (u - 26) * 0.03
        return None

    field(c, 0, 0, 34, 22, spout, ramp([BLACK, RED, BROWN, YELLOW]))
    c.fill(6, 20, 19, 1, "▀", BROWN)
    c.fill(4, 21, 23, 1, "▀", DARK)
    night = by_rows(("█", YELLOW, BLACK), ("█", YELLOW, BLACK), ("▓", YELLOW, BROWN), ("▓", BROWN, RED), ("█", RED, BLACK))
    lettering(c, 34, 1, "MIDNIGHT", night, xscale=1, gap=1, shadow=DARK)
    lettering(c, 46, 7, "OIL", night, shadow=DARK)
    info_rows(c, 36, 13, [
        ("sysop", [("Tallow", WHITE), (" of ", DARK), ("{Quelm}", YELLOW)]),
        ("nodes", "2 · 28.8k v.34 · 14.4k v.32bis"),
        ("phone", [("(507) 555-0172", YELLOW)]),
        ("net", [("DuskNet ", GREY), ("42:100/2", YELLOW)]),
        ("open", "10pm till the sun comes up"),
        ("files", "ansi packs, text files, doors"),
    ], BROWN, DARK, GREY, width=10)
    c.runs(36, 20, [("burning since 1991", RED), (" · ", DARK), ("a quelm member board", BROWN)])
    c.fade_line(0, 22, WIDTH, [BLACK, RED, BROWN, YELLOW])
    c.runs(3, 23, [("-", DARK), ("tallow", YELLOW), ("!", BROWN)])
    return c


def pic_static_garden():
    c = Canvas(34)
    rnd = random.Random(909)
    for y in range(13):
        for x in range(WIDTH):
            fade = 1 - max(0, y - 8) / 5
            if rnd.random() < 0.8 * fade:
                shade(c, x, y, rnd.random() * 0.45 * fade, GREYS, dither=False)
    green = by_rows(("█", WHITE, BLACK), ("█", LGREEN, BLACK), ("▓", LGREEN, GREEN), ("█", GREEN, BLACK), ("▓", GREEN, BLACK))
    bloom = by_rows(("█", WHITE, BLACK), ("█", LMAGENTA, BLACK), ("▓", LMAGENTA, MAGENTA), ("█", MAGENTA, BLACK), ("▓", MAGENTA, BLACK))
    for word, y, material in (("STATIC", 2, green), ("GARDEN", 8, bloom)):
        x = (WIDTH - lettering_width(word)) // 2
        lettering(c, x, y, word, material, shadow=BLACK)
    c.centre(14, "where the noise grows into something", GREEN)
    # Flowers: stems up from the ground and a blossom on each.
    for i, x in enumerate(range(4, 78, 7)):
        height = 4 + (i * 5) % 6
        for y in range(28 - height, 28):
            c.put(x, y, "│" if (y + i) % 3 else ("┤" if i % 2 else "├"), GREEN)
        top = 28 - height - 1
        colour = (LMAGENTA, YELLOW, LRED, LCYAN, WHITE)[i % 5]
        field(c, 0, 0, WIDTH, 30, sphere(x + 0.5, top + 0.3, 2.4, 1.3, ambient=0.4), ramp([BLACK, colour & 7, colour]))
        c.put(x, top, "☼" if False else "", colour) if False else None
        c.put(x, top, "*", YELLOW if colour != YELLOW else WHITE)
    for x in range(WIDTH):
        c.put(x, 28, rnd.choice("▀▀▄█"), rnd.choice((GREEN, GREEN, BROWN)))
    c.box(1, 16, 36, 9, GREEN)
    c.runs(3, 16, [("[ ", GREEN), ("static garden", LGREEN), (" ]", GREEN)])
    info_rows(c, 3, 18, [
        ("sysop", [("Halcyon", WHITE)]),
        ("node", "1 · 14.4k v.32bis"),
        ("phone", [("(218) 555-0139", LGREEN)]),
        ("net", [("DuskNet ", GREY), ("42:100/3", LGREEN)]),
        ("grows", "ansi, ascii, demos"),
    ], GREEN, DARK, GREY, width=9)
    c.text(3, 30, "a quelm distribution site · tuned in since 1993 · no static on the line", GREY)
    c.fade_line(0, 32, WIDTH, [BLACK, DARK, GREEN, LGREEN])
    c.runs(60, 33, [("-", DARK), ("mirage", LGREEN), ("/", DARK), ("{Quelm}", GREEN)])
    return c


def pic_pale_horse():
    c = Canvas(24)
    rnd = random.Random(1010)
    pale = by_rows(("█", WHITE, BLACK), ("█", WHITE, BLACK), ("▓", GREY, GREEN), ("▒", GREY, GREEN), ("█", GREEN, BLACK))

    def shoe(u, v):
        du, dv = (u - 11) / 9.5, (v - 7) / 5.5
        d = math.sqrt(du * du + dv * dv)
        if not 0.55 < d < 1.0 or dv > 0.75:
            return None
        lit = 0.55 + 0.4 * (-du * 0.5 - dv * 0.6) / max(d, 0.01)
        for a in (-2.2, -1.7, -1.2, -0.6, 0.6, 1.2, 1.7, 2.2):
            hx, hy = 11 + 7.4 * math.sin(a) * 1.0, 7 - 4.3 * math.cos(a)
            if abs(u - hx) < 0.6 and abs(v - hy) < 0.3:
                return 0.05
        return lit

    field(c, 0, 0, 24, 14, shoe, GREYS)
    lettering(c, 27, 1, "PALE", pale, shadow=DARK)
    lettering(c, 21, 7, "HORSE", pale, shadow=DARK)
    c.box(1, 14, 78, 8, GREY)
    c.runs(4, 14, [("[ ", DARK), ("pale horse bbs", WHITE), (" ]", DARK)])
    info_rows(c, 5, 15, [
        ("sysop", [("Rook", WHITE), (" of ", DARK), ("{Quelm}", GREY)]),
        ("nodes", "3 · node 1 28.8k v.34 · nodes 2-3 14.4k v.32bis"),
        ("phone", [("(320) 555-0188", WHITE), ("  rotary on 555-0189", DARK)]),
        ("net", [("DuskNet ", GREY), ("42:100/4", WHITE)]),
        ("files", "art packs, the quelm courier drop, an old war-dialer or two"),
        ("motto", "and hell followed with him. log on after dark."),
    ], GREEN, DARK, GREY)
    for _ in range(18):
        x, y = rnd.randrange(24, WIDTH), rnd.randrange(0, 13)
        if c.cells[y][x][0] == 0x20:
            c.put(x, y, rnd.choice("·∙."), rnd.choice((DARK, GREY)))
    c.runs(3, 23, [("-", DARK), ("rook", WHITE), ("/", DARK), ("qLM", GREEN)])
    c.runs(52, 23, [("riding since 1992", GREY), (" · est.", DARK)])
    return c


def main(argv):
    folder = argv[0] if argv else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pictures")
    pictures = (
        ("pic-01.ans", pic_member_list, "{Quelm} Member List", "Vex", "19940412"),
        ("pic-02.ans", pic_vex, "Nocturne", "Vex", "19940420"),
        ("pic-03.ans", pic_nightshade, "Nightshade", "Nightshade", "19940502"),
        ("pic-04.ans", pic_group_ad, "Join {Quelm}", "Vex", "19940415"),
        ("pic-05.ans", pic_skull, "A Skull", "Vex", "19940509"),
        ("pic-08.ans", pic_midnight_oil, "Midnight Oil BBS", "Tallow", "19940521"),
        ("pic-09.ans", pic_static_garden, "Static Garden", "Mirage", "19940528"),
        ("pic-10.ans", pic_pale_horse, "Pale Horse BBS", "Rook", "19940604"),
    )
    for name, draw, title, author, date in pictures:
        body, rows = whole_picture(draw())
        with open(os.path.join(folder, name), "wb") as f:
            f.write(picture_file(body, title, author, date, rows))
    write_frozen_wastes(folder)


PANEL_TOP = 13


def write_frozen_wastes(folder):
    """Key G types part one and then part two over it, so part two only replaces the
    rows below the lettering, and clears the row where the pause prompt was written."""
    body, rows = whole_picture(pic_frozen_wastes_one())
    with open(os.path.join(folder, "pic-06.ans"), "wb") as f:
        f.write(picture_file(body, "The Frozen Wastes (1 of 2)", "Vex", "19940514", rows))
    panel = pic_frozen_wastes_two()
    start = sgr([0]) + ESC + f"{PANEL_TOP + 1};1H".encode()
    body = encode_rows(panel, start, clear_rows=True) + ESC + b"K"
    with open(os.path.join(folder, "pic-07.ans"), "wb") as f:
        f.write(picture_file(body, "The Frozen Wastes (2 of 2)", "Vex", "19940514", PANEL_TOP + panel.height))


if __name__ == "__main__":
    main(sys.argv[1:])
