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

    def box(self, x, y, w, h, fg, bg=None, double=False):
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

    def fade_line(self, x, y, w, colours, ch="─"):
        """A line whose colours run from both ends towards the middle."""
        n = len(colours)
        for i in range(w):
            edge = min(i, w - 1 - i)
            self.put(x + i, y, ch, colours[min(n - 1, edge * n // max(1, w // 4))])


# ---------------------------------------------------------------- shades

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


def field(canvas, x0, y0, w, h, fn, scale):
    """Fills a rectangle from fn(u, v) -> level or None, sampled per half row so that
    the edges of a shape are drawn with half blocks."""
    for cy in range(h):
        for cx in range(w):
            x, y = x0 + cx, y0 + cy
            top = fn(cx + 0.5, cy + 0.25)
            bottom = fn(cx + 0.5, cy + 0.75)
            if top is None and bottom is None:
                continue
            if top is not None and bottom is not None:
                shade(canvas, x, y, (top + bottom) / 2, scale)
                continue
            level = top if bottom is None else bottom
            colour = solid_of(scale[int(min(1, max(0, level)) * (len(scale) - 1) + 0.5)])
            canvas.put(x, y, "▀" if bottom is None else "▄", colour, canvas.bg_at(x, y))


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
    c = Canvas(24)
    rnd = random.Random(101)
    stars(c, rnd, 0, 0, WIDTH, 5, 25)
    quelm_logo(c, 0)
    c.centre(5, "q u e l m   a n s i   &   a s c i i   a r t   ·   e s t .   1 9 9 3", DARK)
    top = 6
    c.box(1, top, 78, 18, CYAN, double=True)
    c.runs(4, top, [("[ ", BLUE), ("member list", LCYAN), (" · ", DARK), ("spring '94", CYAN), (" ]", BLUE)])
    c.runs(4, top + 1, [("##", DARK), ("  handle", WHITE), ("       position", WHITE), ("               home board", WHITE)])
    c.text(2, top + 2, "─" * 76, BLUE)
    for i, (handle, role, note, board) in enumerate(MEMBERS):
        y = top + 3 + i * 2
        c.text(4, y, f"{i + 1:02d}", DARK)
        c.text(8, y, handle[0], WHITE)
        c.text(9, y, handle[1:], LCYAN)
        c.text(23, y, role, CYAN)
        c.text(53, y, board, GREY)
        c.text(9, y + 1, "· " + note, DARK)
    c.text(2, top + 15, "─" * 76, BLUE)
    c.centre(top + 16, "six members · want in? press A at the main menu and fill in the form", GREY)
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


def pic_vex():
    c = Canvas(46)
    rnd = random.Random(202)
    title = by_rows(("█", WHITE, BLACK), ("█", WHITE, BLACK), ("█", LCYAN, BLACK), ("▓", LBLUE, BLUE), ("█", BLUE, BLACK))
    x = (WIDTH - lettering_width("NOCTURNE", 1, 2)) // 2
    lettering(c, x, 1, "NOCTURNE", title, xscale=1, gap=2)
    c.runs(x, 7, [("an ansi by ", DARK), ("Vex", LCYAN), (" of ", DARK), ("{Quelm}", CYAN)])
    sky(c, 26, 42, 0.0, 0.25, DEEP)
    stars(c, rnd, 0, 0, WIDTH, 38, 130)
    moon = sphere(62, 14, 6, 3, light=(-0.7, -0.3), ambient=0.2)
    shadow_side = sphere(64.5, 13.4, 5.6, 2.9)
    field(c, 0, 0, WIDTH, 20, lambda u, v: moon(u, v) if shadow_side(u, v) is None else None, GREYS)
    py = 32
    planet = sphere(40, py, 19, 9)
    field(c, 0, 0, WIDTH, 46, planet, DUSK)

    def ring(u, v):
        dx, dy = (u - 40) / 34, (v - py - 0.5 + (u - 40) * 0.08) / 3.2
        d = math.sqrt(dx * dx + dy * dy)
        if not 0.78 < d < 1.0:
            return None
        behind = dy < 0 and planet(u, v) is not None
        if behind:
            return None
        return 0.35 + 0.6 * (1 - abs(d - 0.89) / 0.11) * (0.6 + 0.4 * math.cos((u - 40) / 12))

    field(c, 0, 0, WIDTH, 46, ring, GREYS)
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

    field(c, 0, 0, WIDTH, 43, mountains(far, 36, -0.15), ICE)
    field(c, 0, 0, WIDTH, 43, mountains(near, 40, 0.05), GREYS)
    c.fade_line(0, 43, WIDTH, [BLACK, DARK, GREY, WHITE])
    c.text(3, 45, "\"nocturne\"", WHITE)
    c.runs(15, 45, [("ansi by ", DARK), ("Vex", LCYAN), (" of ", DARK), ("{Quelm}", CYAN), (" · april 1994", DARK)])
    c.runs(66, 45, [("v", WHITE), ("e", LCYAN), ("x", CYAN), ("!", DARK), ("/", DARK), ("qLM", BLUE)])
    return c


def segment_distance(u, v, a, b):
    """Distance from (u, v) to the segment a-b, with rows counted double for the cells'
    shape; also how far along the segment the nearest point lies."""
    ax, ay, bx, by = a[0], a[1] * 2, b[0], b[1] * 2
    px, py = u, v * 2
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / max(1e-9, dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy), t


def stalk(points, width, level=0.4):
    def fn(u, v):
        for a, b in zip(points, points[1:]):
            d, _ = segment_distance(u, v, a, b)
            if d < width:
                return level + 0.25 * (1 - d / width)
        return None

    return fn


def leaf_shape(base, tip, width):
    """A pointed leaf from base to tip, lit along its upper edge, with a dark midrib."""
    bx, by, tx, ty = base[0], base[1] * 2, tip[0], tip[1] * 2
    length = math.hypot(tx - bx, ty - by)
    ax, ay = (tx - bx) / length, (ty - by) / length

    def fn(u, v):
        px, py = u - bx, v * 2 - by
        along = (px * ax + py * ay) / length
        across = -px * ay + py * ax
        if not 0 <= along <= 1:
            return None
        half = width * math.sin(math.pi * along) ** 0.7 * (1 - 0.25 * along)
        if abs(across) > half:
            return None
        if abs(across) < 0.35 and along < 0.9:
            return 0.3
        return 0.5 + 0.35 * (1 - abs(across) / half) - (0.12 if across > 0 else 0)

    return fn


def bell_shape(top, length=4.2, mouth=4.0):
    """A nodding bell flower hanging from top, five petal tips round its mouth."""
    tx, ty = top

    def fn(u, v):
        dv = v - ty
        if dv < 0 or dv > length:
            return None
        half = 0.9 + (mouth - 0.9) * (dv / length) ** 0.8
        du = u - tx
        if abs(du) > half:
            return None
        edge = length - 0.45 * abs(math.sin((du / half) * math.pi * 1.25))
        if dv > edge:
            return None
        inner = dv > length - 1.1 and abs(du) < half * 0.55
        if inner:
            return 0.15
        return 0.85 - 0.35 * abs(du) / half - 0.1 * dv / length

    return fn


def pic_nightshade():
    c = Canvas(38)
    rnd = random.Random(303)
    word = "NIGHTSHADE"
    violet = by_rows(("█", WHITE, BLACK), ("█", LMAGENTA, BLACK), ("▓", LMAGENTA, MAGENTA), ("▓", MAGENTA, BLUE), ("█", BLUE, BLACK))
    x = (WIDTH - lettering_width(word, 1, 2)) // 2
    lettering(c, x, 1, word, violet, xscale=1, gap=2)
    c.centre(7, "a t r o p a   b e l l a d o n n a", DARK)
    stars(c, rnd, 0, 9, WIDTH, 26, 30, (DARK, MAGENTA, BLUE))
    green = ramp([BLACK, GREEN, LGREEN, WHITE])
    stem = [(40, 36), (42, 31), (41, 25), (38, 19), (39, 13), (43, 10)]
    branches = [
        [(41, 25), (50, 22), (58, 21)],
        [(38, 19), (30, 17), (24, 17)],
        [(42, 31), (30, 29), (22, 30)],
        [(39, 13), (49, 12), (55, 13)],
    ]
    leaves = [
        ((42, 31), (62, 28), 4.0),
        ((41, 27), (20, 23), 3.6),
        ((38, 19), (57, 16), 3.4),
        ((39, 15), (22, 11), 3.0),
        ((43, 10), (52, 9.2), 1.8),
    ]
    for base, tip, width in leaves:
        field(c, 0, 0, WIDTH, 38, leaf_shape(base, tip, width), green)
    for points in [stem] + branches:
        field(c, 0, 0, WIDTH, 38, stalk(points, 0.9), green)
    for top in [(58, 21.5), (24, 17.5), (55, 13.5)]:
        field(c, 0, 0, WIDTH, 38, bell_shape(top), ramp([BLACK, BLUE, MAGENTA, LMAGENTA, WHITE]))
        c.put(int(top[0]) - 1, int(top[1]), "▄", GREEN)
        c.put(int(top[0]) + 1, int(top[1]), "▄", GREEN)
    glossy = ramp([BLACK, BLUE, MAGENTA])
    for bx, by in [(22, 31.8), (28.5, 33.2), (16, 33.0)]:
        field(c, 0, 0, WIDTH, 38, sphere(bx, by, 3.2, 1.7, light=(-0.5, -0.75), ambient=0.05), glossy)
        c.put(int(bx - 1), int(by - 0.8), "▀", WHITE)
        c.put(int(bx) - 1, int(by - 1.8), "▄", GREEN)
        c.put(int(bx), int(by - 1.8), "█", GREEN)
        c.put(int(bx) + 1, int(by - 1.8), "▄", GREEN)
    c.fade_line(0, 36, WIDTH, [BLACK, DARK, MAGENTA, LMAGENTA])
    c.runs(50, 37, [("ansi: ", DARK), ("Nightshade", LMAGENTA), (" / ", DARK), ("{Quelm}", MAGENTA), (" '94", DARK)])
    c.runs(3, 37, [("n", LMAGENTA), ("s", MAGENTA), ("!", DARK)])
    return c


def pic_group_ad():
    c = Canvas(36)
    fire = by_rows(("█", WHITE, BLACK), ("█", YELLOW, BLACK), ("█", YELLOW, BLACK), ("▓", YELLOW, BROWN), ("█", BROWN, BLACK))
    for x in range(WIDTH):
        tongue = 5 + 2.5 * math.sin(x * 0.31) + 1.5 * math.sin(x * 0.83 + 1.2)
        for y in range(10):
            t = (y - (10 - tongue)) / tongue
            if t > 0:
                shade(c, x, y, 0.03 + 0.3 * t, FIRE)
    quelm_logo(c, 2, fire, BLACK)
    c.centre(10, "· the art group that never sleeps ·", BROWN)
    header(c, 12, "", [RED, BROWN, YELLOW], [("now accepting", YELLOW), (" members", WHITE)])
    wants = [
        ("ANSi artists", "logos, menus, new-user screens, full pieces"),
        ("ASCii artists", "clean lettering, the nicer the better"),
        ("coders", "loaders, doors, the odd intro"),
        ("couriers", "a fast modem and a few long-distance minutes"),
    ]
    for i, (who, what) in enumerate(wants):
        y = 14 + i * 2
        c.text(6, y, "■", RED)
        c.text(8, y, who, WHITE)
        c.text(24, y, "· " + what, GREY)
    c.box(3, 22, 74, 7, BROWN, double=True)
    c.centre(23, "ordering screens?", YELLOW)
    c.centre(24, "tell us your board's name, its colours and what you'd like:", GREY)
    c.centre(25, "logo, main menu, new-user or log-off screens. we ask nothing for it.", GREY)
    c.centre(27, "press O at the main menu, fill in the form and send it our way", WHITE)
    c.runs(4, 30, [("WHQ ", RED), ("The Frozen Wastes", WHITE), (" · ", DARK), ("(555) 555-0142", YELLOW), (" · ", DARK), ("DuskNet 42:100/1", BROWN)])
    c.runs(4, 31, [("mail", RED), ("  any Quelm member on DuskNet, or the sysop of any board listed here", GREY)])
    c.runs(4, 32, [("echo", RED), ("  QUELM on DuskNet: news, new packs and the odd flame war", GREY)])
    bar(c, 0, 34, WIDTH, RED)
    c.runs(60, 35, [("{Quelm}", YELLOW), (" · ", DARK), ("1994", BROWN)])
    return c


def pic_skull():
    c = Canvas(24)
    cx = 40
    cranium = sphere(cx, 8.5, 18, 8.2, light=(-0.45, -0.6), ambient=0.1)

    def face(u, v):
        du = abs(u - cx)
        level = cranium(u, v)
        if level is None and 9 <= v <= 15.2 and du < 15.5 - max(0, v - 11) * 1.4:
            level = 0.68 - du / 40 - (u > cx) * 0.12
        if level is None and 15.2 <= v <= 16.4 and du < 9.8:
            level = 0.5
        if level is None and 16.4 <= v <= 19.6 and du < 10.5 - (v - 16.4) * 1.2:
            level = 0.45 - (v - 16.4) * 0.06 - (u > cx) * 0.12
        if level is None:
            return None
        for ex in (cx - 7.5, cx + 7.5):
            d = ((u - ex) / 5.2) ** 2 + ((v - 10.8 + (u - ex) * 0.04 * (1 if ex < cx else -1)) / 2.6) ** 2
            if d < 1:
                return 0.0 if d < 0.7 else 0.18
        if 12.0 <= v <= 14.6 and du < (v - 12.0) * 1.2 + 0.4:
            return 0.0 if du < (v - 12.0) * 1.2 - 0.3 else 0.2
        if 15.0 <= v <= 17.6:
            tooth = (u - cx + 100) % 2.5 < 0.55 or abs(v - 16.3) < 0.25
            if du < 9:
                return 0.05 if tooth else 0.92 - du / 40
        if 8 <= v < 15 and 13 < du < 16:
            return level * 0.7
        return level * 0.85 + 0.1

    field(c, 0, 0, WIDTH, 21, face, GREYS)
    for ex in (cx - 8, cx + 7):
        c.put(ex, 11, "▄", RED, BLACK)
        c.put(ex + 1, 11, "▄", LRED, BLACK, blink=True)
        c.put(ex + 2, 11, "▄", RED, BLACK)
    for x, y in [(5, 4), (73, 6), (9, 16), (69, 15), (14, 9), (65, 2)]:
        c.put(x, y, "┼", DARK)
    c.fade_line(0, 21, WIDTH, [BLACK, DARK, GREY, WHITE])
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
        lettering(c, x, y, word, ICE_LETTERS, shadow=DARK)
    c.runs(2, 2, [("t", WHITE), ("h", LCYAN), ("e", CYAN)])
    # Icicles hang from the bottom of the letters.
    for x in range(WIDTH):
        code, fg = c.cells[11][x][0], c.cells[11][x][1]
        if code == cp437("▀") and fg == BLUE and rnd.random() < 0.7:
            length = rnd.choice((1, 1, 2, 2, 3))
            for k in range(length):
                c.put(x, 12 + k, "│" if k < length - 1 else "'", (LCYAN, CYAN, BLUE)[k])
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
        ("phone", [("(555) 555-0142", LCYAN), (" · ", DARK), ("(555) 555-0143", LCYAN)]),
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
    stars(c, rnd, 0, 0, 34, 20, 18, (DARK, BLUE, GREY))
    stars(c, rnd, 34, 0, 46, 12, 14, (DARK, BLUE, GREY))
    brass = ramp([BLACK, RED, BROWN, YELLOW, WHITE])
    fx, ftop, fheight = 29.5, 3.6, 7.6

    def flame(u, v):
        t = (v - ftop) / fheight
        if not 0 <= t <= 1:
            return None
        half = 3.3 * math.sin(math.pi * t ** 0.6)
        du = abs(u - fx - 0.6 * math.sin(t * 4))
        if du > half:
            return None
        return 1.0 - du / max(half, 0.1) * 0.55 - (1 - t) * 0.25

    def lamp(u, v):
        body = ((u - 13) / 10.5) ** 2 + ((v - 15.6) / 3.1) ** 2
        lid = ((u - 12.5) / 5) ** 2 + ((v - 12.6) / 1.6) ** 2
        foot = ((u - 13) / 6) ** 2 + ((v - 19.4) / 0.9) ** 2
        handle = math.hypot((u - 2.2) / 3.2, (v - 15) / 2.3)
        spout, along = segment_distance(u, v, (21.5, 15.2), (fx - 0.3, ftop + fheight + 0.1))
        light = 0.08 * (u - 13) / 10 - 0.12 * (v - 15) / 3
        if lid < 1 and v < 12.6 or body < 1:
            return 0.55 + light + 0.25 * (1 - min(body, lid)) + (0.2 if 0.7 < body < 0.8 and v < 15 else 0)
        if abs(u - 12.5) < 0.8 and 10.2 <= v < 11.2:
            return 0.7
        if foot < 1 or (17.5 < v < 19.4 and abs(u - 13) < 2.6):
            return 0.4 + light
        if spout < 2.2 - 1.3 * along:
            return 0.5 + 0.3 * along
        if 0.55 < handle < 1.0 and u < 5:
            return 0.45 + 0.2 * (v < 15)
        return None

    field(c, 0, 0, 40, 22, flame, FIRE)
    field(c, 0, 0, 40, 22, lamp, brass)
    night = by_rows(("█", YELLOW, BLACK), ("█", YELLOW, BLACK), ("▓", YELLOW, BROWN), ("▓", BROWN, RED), ("█", RED, BLACK))
    lettering(c, 34, 1, "MIDNIGHT", night, xscale=1, gap=1)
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
    c = Canvas(31)
    rnd = random.Random(909)
    for y in range(8):
        for x in range(WIDTH):
            fade = 1 - max(0, y - 3) / 4
            if rnd.random() < 0.85 * fade:
                shade(c, x, y, rnd.random() * 0.45 * fade, GREYS, dither=False)
    green = by_rows(("█", WHITE, BLACK), ("█", LGREEN, BLACK), ("▓", LGREEN, GREEN), ("█", GREEN, BLACK), ("▓", GREEN, BLACK))
    bloom = by_rows(("█", WHITE, BLACK), ("█", LMAGENTA, BLACK), ("▓", LMAGENTA, MAGENTA), ("█", MAGENTA, BLACK), ("▓", MAGENTA, BLACK))
    for word, y, material in (("STATIC", 1, green), ("GARDEN", 8, bloom)):
        x = (WIDTH - lettering_width(word)) // 2
        lettering(c, x, y, word, material, shadow=BLACK if y == 1 else DARK)
    c.centre(14, "where the noise grows into something", GREEN)
    ground = 26
    # Flowers: stems up from the ground and a blossom on each, beside the board's details.
    for i, x in enumerate(range(43, 78, 6)):
        height = 4 + (i * 5) % 6
        for y in range(ground - height, ground):
            c.put(x, y, "│" if (y + i) % 3 else ("┤" if i % 2 else "├"), GREEN)
        top = ground - height - 1
        colour = (LMAGENTA, YELLOW, LRED, LCYAN, WHITE, LMAGENTA)[i % 6]
        field(c, 0, 0, WIDTH, ground, sphere(x + 0.5, top + 0.5, 2.6, 1.4, ambient=0.45), ramp([BLACK, colour & 7, colour]))
        c.put(x, top, "*", YELLOW if colour != YELLOW else WHITE)
    for x in range(WIDTH):
        c.put(x, ground, rnd.choice("▀▀▄█"), rnd.choice((GREEN, GREEN, BROWN)))
    c.box(2, 16, 36, 9, GREEN)
    c.runs(4, 16, [("[ ", GREEN), ("static garden", LGREEN), (" ]", GREEN)])
    info_rows(c, 4, 18, [
        ("sysop", [("Halcyon", WHITE)]),
        ("node", "1 · 14.4k v.32bis"),
        ("phone", [("(218) 555-0139", LGREEN)]),
        ("net", [("DuskNet ", GREY), ("42:100/3", LGREEN)]),
        ("grows", "ansi, ascii, demos"),
    ], GREEN, DARK, GREY, width=9)
    c.text(3, 28, "a quelm distribution site · tuned in since 1993 · no static on the line", GREY)
    c.fade_line(0, 29, WIDTH, [BLACK, DARK, GREEN, LGREEN])
    c.runs(60, 30, [("-", DARK), ("mirage", LGREEN), ("/", DARK), ("{Quelm}", GREEN)])
    return c


# The knight of the chess set, a horse's head in profile, one character a column and
# a half row.
KNIGHT = """
.......#..#.......
......##.##.......
......#######.....
.....#########....
....###########...
...####.#######...
..##############..
.################.
#################.
################..
.######..#######..
..###.....######..
..........######..
.........#######..
........########..
.......#########..
......##########..
......##########..
.....###########..
.....###########..
....############..
....#############.
...##############.
..################
..################
..################
"""


def pic_pale_horse():
    c = Canvas(24)
    rnd = random.Random(1010)
    pale = by_rows(("█", WHITE, BLACK), ("█", WHITE, BLACK), ("▓", GREY, GREEN), ("▒", GREY, GREEN), ("█", GREEN, BLACK))

    knight = KNIGHT.strip().splitlines()

    def piece(u, v):
        row, col = int(v * 2), int(u - 2)
        if not (0 <= row < len(knight) and 0 <= col < len(knight[row])) or knight[row][col] != "#":
            return None
        left, right = knight[row].index("#"), knight[row].rindex("#")
        t = (col - left) / max(1, right - left)
        eye = row == 5 and col == 7
        return 0.05 if eye else 0.92 - 0.55 * t - (0.1 if row >= 23 else 0)

    field(c, 0, 0, 24, 14, piece, GREYS)
    lettering(c, 27, 1, "PALE", pale, shadow=DARK)
    lettering(c, 21, 7, "HORSE", pale, shadow=DARK)
    c.box(1, 14, 78, 8, GREY)
    c.runs(4, 14, [("[ ", DARK), ("pale horse bbs", WHITE), (" ]", DARK)])
    info_rows(c, 5, 15, [
        ("sysop", [("Rook", WHITE), (" of ", DARK), ("{Quelm}", GREY)]),
        ("nodes", "3 · node 1 28.8k v.34 · nodes 2-3 14.4k v.32bis"),
        ("phone", [("(320) 555-0188", WHITE), ("  rotary on 555-0189", DARK)]),
        ("net", [("DuskNet ", GREY), ("42:100/4", WHITE)]),
        ("files", "art packs, the quelm courier drop, old war-dialers"),
        ("motto", "and hell followed with him. log on after dark."),
    ], GREEN, DARK, GREY)
    for _ in range(18):
        x, y = rnd.randrange(24, WIDTH), rnd.randrange(0, 13)
        if c.cells[y][x][0] == 0x20:
            c.put(x, y, rnd.choice("·∙."), rnd.choice((DARK, GREY)))
    c.runs(3, 23, [("-", DARK), ("rook", WHITE), ("/", DARK), ("qLM", GREEN)])
    c.runs(58, 23, [("riding since 1992", GREY)])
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
