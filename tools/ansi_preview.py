#!/usr/bin/env python3
"""Draw ANSI art files to PNG the way DOS's type command and ANSI driver show them.

    ansi_preview.py [--screen] [--prompt] OUT.png FILE [FILE ...]

The files are typed one after another onto one 80 x 25 page, as the viewer does for
key G. By default the PNG is the whole scrollback (everything that scrolled off the top,
then the final page), so a tall picture can be judged as a whole; --screen draws only
the final page, and --prompt writes the viewer's pause line on its bottom row.

The interpreter needs nothing beyond the standard library; drawing the PNG needs Pillow
(Debian: python3-pil, fonts-dejavu-core).
"""

import sys

WIDTH, HEIGHT = 80, 25
BLANK_ATTR = 0x07
PC_ORDER = (0, 4, 2, 6, 1, 5, 3, 7)
FINAL_LETTERS = b"ABCDHfJKmsuhlnRpq"
# The VGA font's shade characters: one bit pattern for even and one for odd scan lines.
SHADES = {0xB0: (0x22, 0x88), 0xB1: (0x55, 0xAA), 0xB2: (0xDD, 0x77)}

VGA = (
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
    (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
    (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF),
)


class Page:
    """The text page and the driver state that outlives one typed file."""

    def __init__(self):
        self.cells = [[(0x20, BLANK_ATTR)] * WIDTH for _ in range(HEIGHT)]
        self.scrolled_off = []
        self.row = 0
        self.col = 0
        self.attr = BLANK_ATTR
        self.wrap = True
        self.saved = (0, 0)
        self.dos_column = 0

    def scroll(self):
        self.scrolled_off.append(self.cells[0])
        self.cells = self.cells[1:] + [[(0x20, self.attr)] * WIDTH]

    def line_feed(self):
        if self.row >= HEIGHT - 1:
            self.scroll()
            self.row = HEIGHT - 1
        else:
            self.row += 1

    def draw(self, byte):
        if byte == 0x0D:
            self.col = 0
        elif byte == 0x0A:
            self.line_feed()
        elif byte == 0x08:
            self.col = max(0, self.col - 1)
        elif byte == 0x07:
            pass
        else:
            if self.row < HEIGHT:
                self.cells[self.row] = list(self.cells[self.row])
                self.cells[self.row][self.col] = (byte, self.attr)
            if self.col < WIDTH - 1:
                self.col += 1
            elif self.wrap:
                self.col = 0
                self.line_feed()

    def clear(self, attr):
        self.cells = [[(0x20, attr)] * WIDTH for _ in range(HEIGHT)]
        self.row = self.col = 0

    def sgr(self, params):
        for p in params or [0]:
            a = self.attr
            if p == 0:
                a = 0x07
            elif p == 1:
                a |= 0x08
            elif p == 5:
                a |= 0x80
            elif p == 4:
                a = (a & 0xF8) | 0x01
            elif p == 7:
                a = (a & 0x88) | 0x70
            elif p == 8:
                a = a & 0x88
            elif 30 <= p <= 37:
                a = (a & 0xF8) | PC_ORDER[p - 30]
            elif 40 <= p <= 47:
                a = (a & 0x8F) | (PC_ORDER[p - 40] << 4)
            self.attr = a

    def command(self, letter, params, given):
        count = max(1, params[0]) if params else 1
        if letter == "A":
            self.row = max(0, self.row - count)
        elif letter == "B":
            self.row = min(HEIGHT, self.row + count)
        elif letter == "C":
            self.col = min(WIDTH - 1, self.col + count)
        elif letter == "D":
            self.col = max(0, self.col - count)
        elif letter in "Hf":
            row = max(1, params[0]) if given else 1
            col = max(1, params[1]) if len(params) > 1 else 1
            if row <= HEIGHT:
                self.row, self.col = row - 1, min(col, WIDTH) - 1
        elif letter == "J":
            self.clear(self.attr)
        elif letter == "K":
            if self.row < HEIGHT:
                line = list(self.cells[self.row])
                for c in range(self.col, WIDTH):
                    line[c] = (0x20, self.attr)
                self.cells[self.row] = line
        elif letter == "m":
            self.sgr(params if given else [])
        elif letter == "s":
            self.saved = (self.row, self.col)
        elif letter == "u":
            self.row, self.col = self.saved
        elif letter in "hl":
            mode = params[0] if params else 0
            if mode == 7:
                self.wrap = letter == "h"
            elif mode in (2, 3):
                self.clear(BLANK_ATTR)

    def type_file(self, data):
        end = data.find(b"\x1a")
        if end >= 0:
            data = data[:end]
        for byte in self.console_bytes(data):
            self.feed(byte)

    def console_bytes(self, data):
        for byte in data:
            if byte == 0x09:
                for _ in range(8 - self.dos_column % 8):
                    self.dos_column = (self.dos_column + 1) & 0xFF
                    yield 0x20
                continue
            if byte == 0x0D:
                self.dos_column = 0
            elif byte == 0x08:
                self.dos_column = (self.dos_column - 1) & 0xFF
            elif byte >= 0x20 and byte != 0x7F:
                self.dos_column = (self.dos_column + 1) & 0xFF
            yield byte

    def feed(self, byte):
        state = getattr(self, "_state", "text")
        if state == "text":
            if byte == 0x1B:
                self._state = "esc"
            else:
                self.draw(byte)
        elif state == "esc":
            if byte == ord("["):
                self._state, self._params, self._given = "csi", [0], False
            elif byte == 0x1B:
                pass
            else:
                self._state = "text"
                self.draw(byte)
        elif state == "quote":
            if byte == ord('"'):
                self._state = "csi"
        else:
            if ord("0") <= byte <= ord("9"):
                self._params[-1] = (self._params[-1] * 10 + byte - ord("0")) & 0xFF
                self._given = True
            elif byte == ord(";"):
                self._params.append(0)
                self._given = True
            elif byte in b"=?":
                pass
            elif byte == ord('"'):
                self._state = "quote"
            elif byte in FINAL_LETTERS:
                self._state = "text"
                self.command(chr(byte), self._params, self._given)
            else:
                self._state = "text"
                self.draw(byte)

    def write_prompt(self):
        for i, ch in enumerate(b"Press ENTER to continue"):
            self.cells[HEIGHT - 1] = list(self.cells[HEIGHT - 1])
            self.cells[HEIGHT - 1][2 + i] = (ch, 0x0F)


def render_png(rows, path):
    from PIL import Image, ImageDraw, ImageFont

    cw, ch = 8, 16
    image = Image.new("RGB", (WIDTH * cw, len(rows) * ch))
    draw = ImageDraw.Draw(image)
    font = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", 13)
    for y, row in enumerate(rows):
        for x, (code, attr) in enumerate(row):
            fg, bg = VGA[attr & 0x0F], VGA[(attr >> 4) & 0x07]
            x0, y0 = x * cw, y * ch
            draw.rectangle([x0, y0, x0 + cw - 1, y0 + ch - 1], fill=bg)
            boxes = {
                0xDB: (0, 0, cw, ch), 0xDC: (0, ch // 2, cw, ch), 0xDF: (0, 0, cw, ch // 2),
                0xDD: (0, 0, cw // 2, ch), 0xDE: (cw // 2, 0, cw, ch), 0xFE: (2, 5, 6, 11),
            }
            if code in boxes:
                bx0, by0, bx1, by1 = boxes[code]
                draw.rectangle([x0 + bx0, y0 + by0, x0 + bx1 - 1, y0 + by1 - 1], fill=fg)
            elif code in SHADES:
                for py in range(ch):
                    bits = SHADES[code][py % 2]
                    for px in range(cw):
                        if bits & (0x80 >> px):
                            image.putpixel((x0 + px, y0 + py), fg)
            elif code != 0x20 and code != 0x00:
                glyph = bytes([code]).decode("cp437")
                draw.text((x0, y0 + 1), glyph, fill=fg, font=font)
    image.save(path)


def main(argv):
    screen_only = "--screen" in argv
    prompt = "--prompt" in argv
    args = [a for a in argv if not a.startswith("--")]
    out, files = args[0], args[1:]
    page = Page()
    for name in files:
        with open(name, "rb") as f:
            page.type_file(f.read())
        if prompt:
            page.write_prompt()
    rows = page.cells if screen_only else page.scrolled_off + page.cells
    render_png(rows, out)


if __name__ == "__main__":
    main(sys.argv[1:])
