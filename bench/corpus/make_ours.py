#!/usr/bin/env python3
"""Writes the three corpus files that we made ourselves (ours_*.ans), from a
fixed pseudo-random sequence so that they come out the same each time:

- ours_cursor.ans: what cursor-heavy art does, in the extreme: short runs of
  two to four glyphs placed by ESC[s / ESC[u, the moves A-D and ESC[row;colH,
  with a colour change now and then; no line ends.
- ours_animation.ans: what animations drawn for modems do: between frames a
  pause made of ESC[s sent again and again (each one takes time on the line
  and changes nothing), then the frame, a few glyphs placed from the saved
  position by ESC[u and the moves B and C, with a colour change now and then.
- ours_text.ans: plain ASCII prose, lines of up to 78 characters ended by
  CR LF, 400 lines, so the page scrolls all the way; no escape sequence.
"""
import os

state = 12345


def rand(n):
    global state
    state = (state * 1103515245 + 12345) & 0x7FFFFFFF
    return (state >> 8) % n


def cursor_file():
    out = bytearray(b"\x1b[2J")
    glyphs = b"\xdb\xdc\xdf\xb0\xb1\xb2 .:o"
    for _ in range(6000):
        kind = rand(10)
        if kind == 0:
            out += b"\x1b[%d;%dH" % (1 + rand(25), 1 + rand(80))
        elif kind == 1:
            out += b"\x1b[s"
        elif kind == 2:
            out += b"\x1b[u"
        elif kind < 7:
            out += b"\x1b[%d%c" % (1 + rand(3), b"ABCD"[kind - 3])
        elif kind == 7:
            out += b"\x1b[%d;%dm" % (30 + rand(8), 40 + rand(8))
        out += bytes(glyphs[rand(len(glyphs))] for _ in range(2 + rand(3)))
    return bytes(out)


def animation_file():
    out = bytearray(b"\x1b[2J\x1b[12;30H\x1b[s")
    glyphs = b"\xdb\xdc\xdf\xb0\xb1\xb2\xfe*"
    for _ in range(1500):
        out += b"\x1b[s" * (10 + rand(60))
        for _ in range(1 + rand(4)):
            out += b"\x1b[u"
            if rand(2):
                out += b"\x1b[%dB" % (1 + rand(5))
            out += b"\x1b[%dC" % (1 + rand(20))
            if rand(4) == 0:
                out += b"\x1b[%d;%dm" % (30 + rand(8), 40 + rand(8))
            out += bytes(glyphs[rand(len(glyphs))] for _ in range(1 + rand(2)))
    return bytes(out)


WORDS = ("the caller dialled in late and the board answered with a screen of colour "
         "while the modem hissed through each line of text until the menu came up "
         "and asked for a name a password and a choice among the files messages and "
         "doors that the sysop had set up for the night").split()


def text_file():
    lines = []
    for _ in range(400):
        line = ""
        while True:
            word = WORDS[rand(len(WORDS))]
            if len(line) + len(word) + 1 > 78:
                break
            line = (line + " " + word).strip()
        lines.append(line)
    return ("\r\n".join(lines) + "\r\n").encode("ascii")


here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "ours_cursor.ans"), "wb") as f:
    f.write(cursor_file())
with open(os.path.join(here, "ours_text.ans"), "wb") as f:
    f.write(text_file())
with open(os.path.join(here, "ours_animation.ans"), "wb") as f:
    f.write(animation_file())
