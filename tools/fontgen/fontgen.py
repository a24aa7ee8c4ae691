#!/usr/bin/env python3
"""Generates display/BuiltinFonts.cpp: the 13 built-in fonts of the controller as .FNT images.

The text fonts are derived from freely licensed X11 bitmap fonts (src/*.bdf, see README.md);
the two graphic fonts are drawn here. Each font gets the height, spacing, character codes and
widest glyph the font manager promises; the script checks every one of them before it writes.

  fontgen.py generate [OUTPUT]     write the C++ file (default: ../../display/BuiltinFonts.cpp)
  fontgen.py subset IN.bdf OUT.bdf keep only the codes 32..255 of a BDF font (to refresh src/)
  fontgen.py preview OUT.pgm       render a sample line of every font into a greyscale image
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OUTPUT = os.path.join(HERE, '..', '..', 'display', 'BuiltinFonts.cpp')

# The text fonts' codes: printable ASCII, Latin-1 punctuation and letters for the languages the
# signs show, and 0xF8 drawn as the degree sign (the temperature fields write it): 149 codes.
TEXT_CODES = (list(range(32, 127)) + [0xA1, 0xA3, 0xB0, 0xBF] + list(range(0xC0, 0xD0)) +
              list(range(0xD1, 0xD7)) + list(range(0xD9, 0xDD)) + [0xDF] + list(range(0xE0, 0xF0)) +
              list(range(0xF1, 0xF7)) + [0xF8])
DEGREE_CODE, DEGREE_SOURCE = 0xF8, 0xB0
GRAPH_CODES = list(range(32, 126))   # 94 codes

# name, source, first source row kept, height, spacing, transform, widest.
#   transform: 'trim' proportional glyphs (blank columns cut), 'bold' the same emboldened,
#   'fixed' every glyph the source cell's width; proportional fonts are stretched sideways
#   (nearest neighbour) so that their widest glyph gets the promised width.
FONTS = [
    ('07X04_1.FNT', '5x7.bdf', 0, 7, 1, 'trim', 5),
    ('07X06_2.FNT', '5x7.bdf', 0, 7, 1, 'bold', 7),
    ('FW07X5_1.FNT', '5x7.bdf', 0, 7, 1, 'fixed', 5),
    ('07GRAPH.FNT', None, 0, 7, 0, 'graph', 32),
    ('08X06_2.FNT', '5x8.bdf', 0, 8, 1, 'bold', 7),
    ('08X04_1.FNT', '5x8.bdf', 0, 8, 1, 'trim', 6),
    ('FW08X5_1.FNT', '5x8.bdf', 0, 8, 1, 'fixed', 5),
    ('15X08_2.FNT', '9x15B.bdf', 0, 15, 1, 'trim', 13),
    ('15GRAPH.FNT', None, 0, 15, 0, 'graph', 32),
    ('16X08_2.FNT', 'ter-u16b.bdf', 0, 16, 1, 'trim', 12),
    ('FUJ23X15.FNT', 'ter-u24n.bdf', 0, 23, 2, 'trim', 22),
    ('FUJ31X13.FNT', 'ter-u32b.bdf', 0, 31, 2, 'trim', 28),
    ('FW15X9_2.FNT', '9x15B.bdf', 0, 15, 1, 'fixed', 9),
]
LICENCES = {'5x7.bdf': 'misc-fixed, public domain', '5x8.bdf': 'misc-fixed, public domain',
            '9x15B.bdf': 'misc-fixed, public domain', 'ter-u16b.bdf': 'Terminus, SIL OFL 1.1',
            'ter-u24n.bdf': 'Terminus, SIL OFL 1.1', 'ter-u32b.bdf': 'Terminus, SIL OFL 1.1'}

FILE_HEADER, FONT_HEADER, GLYPHS = 144, 288, 432
DESCRIPTION_AT, DESCRIPTION_MAX = 80, 63


class Glyph:
    """A glyph as a set of (column, row) pixels and a width in columns."""

    def __init__(self, width, pixels=()):
        self.width = width
        self.pixels = set(pixels)


# ---- BDF sources ----
def load_bdf(path):
    """Returns ({code: (dwidth, pixels in cell coordinates)}, ascent, descent)."""
    glyphs, ascent, descent, cur = {}, 0, 0, None
    with open(path, encoding='latin-1') as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            key = words[0]
            if key == 'FONT_ASCENT':
                ascent = int(words[1])
            elif key == 'FONT_DESCENT':
                descent = int(words[1])
            elif key == 'STARTCHAR':
                cur = {'rows': [], 'bitmap': False}
            elif cur is None:
                continue
            elif key == 'ENCODING':
                cur['code'] = int(words[1])
            elif key == 'DWIDTH':
                cur['dwidth'] = int(words[1])
            elif key == 'BBX':
                cur['bbx'] = tuple(int(w) for w in words[1:5])
            elif key == 'BITMAP':
                cur['bitmap'] = True
            elif key == 'ENDCHAR':
                glyphs[cur['code']] = cur
                cur = None
            elif cur['bitmap']:
                cur['rows'].append(key)
    cells = {}
    for code, g in glyphs.items():
        w, h, xoff, yoff = g['bbx']
        pixels = set()
        for r, hexrow in enumerate(g['rows']):
            bits, nbits = int(hexrow, 16), len(hexrow) * 4
            for c in range(w):
                if bits >> (nbits - 1 - c) & 1:
                    pixels.add((c + xoff, ascent - (yoff + h) + r))
        cells[code] = (g['dwidth'], pixels)
    return cells, ascent, descent


def subset_bdf(source, dest):
    """Copies a BDF font keeping only the characters 32..255."""
    out, char, keep, count = [], [], False, 0
    with open(source, encoding='latin-1') as f:
        lines = f.readlines()
    for line in lines:
        if line.startswith('STARTCHAR'):
            char, keep = [line], False
            continue
        if char:
            char.append(line)
            if line.startswith('ENCODING'):
                keep = 32 <= int(line.split()[1]) <= 255
            if line.startswith('ENDCHAR'):
                if keep:
                    out.extend(char)
                    count += 1
                char = []
            continue
        if line.startswith('CHARS '):
            out.append('CHARS @COUNT@\n')
        else:
            out.append(line)
    with open(dest, 'w', encoding='latin-1') as f:
        f.write(''.join(out).replace('@COUNT@', str(count)))


def text_glyphs(source, first_row, height, transform, widest):
    cells, _, _ = load_bdf(os.path.join(HERE, 'src', source))
    glyphs = {}
    for code in TEXT_CODES:
        dwidth, pixels = cells[DEGREE_SOURCE if code == DEGREE_CODE else code]
        kept = {(x, y - first_row) for x, y in pixels if 0 <= y - first_row < height}
        if len(kept) != len(pixels):
            raise SystemExit('%s: glyph %d has pixels outside rows %d..%d' %
                             (source, code, first_row, first_row + height - 1))
        if transform == 'fixed':
            glyphs[code] = Glyph(dwidth, {(x, y) for x, y in kept if 0 <= x < dwidth})
            continue
        if transform == 'bold':
            kept |= {(x + 1, y) for x, y in kept}
        if not kept:   # the space: half the source cell
            glyphs[code] = Glyph(None, ())
            glyphs[code].cell = dwidth
            continue
        left = min(x for x, _ in kept)
        glyphs[code] = Glyph(max(x for x, _ in kept) - left + 1, {(x - left, y) for x, y in kept})
    if transform != 'fixed':
        natural = max(g.width for g in glyphs.values() if g.width is not None)
        scale = widest / natural
        for g in glyphs.values():
            if g.width is None:
                g.width = max(1, int(g.cell * scale / 2 + 0.5))
                continue
            new_width = int(g.width * scale + 0.5)
            g.pixels = {(x, y) for x in range(new_width) for y in range(height)
                        if (x * g.width // new_width, y) in g.pixels}
            g.width = new_width
    return glyphs


# ---- The graphic fonts ----
def graph_glyphs(height):
    """Bars, arrows, shapes and spacers for bar graphs and symbols, scaled to the font height."""
    h, mid = height, height // 2
    thick = max(1, height // 5)
    shaft = range(mid - thick // 2, mid - thick // 2 + thick)

    def shape(width, test):
        return Glyph(width, {(x, y) for x in range(width) for y in range(h) if test(x, y)})

    def mirror(g):
        return Glyph(g.width, {(g.width - 1 - x, y) for x, y in g.pixels})

    def flip(g):
        return Glyph(g.width, {(x, h - 1 - y) for x, y in g.pixels})

    def strokes(width, segments):
        pixels = set()
        for x0, y0, x1, y1 in segments:
            steps = max(abs(x1 - x0), abs(y1 - y0), 1)
            for i in range(steps + 1):
                x, y = round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps)
                pixels |= {(x + dx, y) for dx in range(thick) if x + dx < width}
        return Glyph(width, pixels)

    def beside(*parts):
        pixels, x0 = set(), 0
        for p in parts:
            pixels |= {(x + x0, y) for x, y in p.pixels}
            x0 += p.width
        return Glyph(x0, pixels)

    tri_right = shape(mid + 1, lambda x, y: x <= mid - abs(y - mid))
    arrow_right = beside(shape(h, lambda x, y: y in shaft), tri_right)
    tri_up = shape(h, lambda x, y: y - (h - mid - 1) // 2 >= abs(x - mid) and y - (h - mid - 1) // 2 <= mid)
    arrow_up = shape(h, lambda x, y: y >= abs(x - mid) if y <= mid else x in shaft)
    chevron = shape(mid + 2, lambda x, y: x - (mid - abs(y - mid)) in (0, 1))
    gap = Glyph(1)
    radius = (mid + 0.5) ** 2
    bar_gap = thick
    bar_top = (h - 2 * thick - bar_gap) // 2
    bars = set(range(bar_top, bar_top + thick)) | set(range(bar_top + thick + bar_gap, bar_top + 2 * thick + bar_gap))
    stop = shape(thick, lambda x, y: True)
    g = {32: Glyph(max(2, h // 2))}
    for width in range(1, 33):                        # '!'..'@': solid bars 1..32 columns
        g[32 + width] = shape(width, lambda x, y: True)
    letters = [
        arrow_right, mirror(arrow_right), arrow_up, flip(arrow_up),
        tri_right, mirror(tri_right), tri_up, flip(tri_up),
        chevron, mirror(chevron), beside(chevron, gap, chevron), mirror(beside(chevron, gap, chevron)),
        shape(h, lambda x, y: True),
        shape(h, lambda x, y: x in (0, h - 1) or y in (0, h - 1)),
        shape(h, lambda x, y: (x - mid) ** 2 + (y - mid) ** 2 <= radius),
        shape(h, lambda x, y: (mid + 0.5 - thick) ** 2 < (x - mid) ** 2 + (y - mid) ** 2 <= radius),
        shape(h, lambda x, y: abs(x - mid) + abs(y - mid) <= mid),
        shape(h, lambda x, y: abs(x - mid) + abs(y - mid) == mid),
        shape(h, lambda x, y: x in shaft or y in shaft),
        shape(h, lambda x, y: x == y or x == h - 1 - y),
        strokes(h, [(0, mid, h // 3, h - 1), (h // 3, h - 1, h - 1, 0)]),
        shape(h, lambda x, y: y in shaft),
        shape(h, lambda x, y: y in bars),
        shape(8, lambda x, y: (x + y) % 2 == 0),
        shape(8, lambda x, y: x % 2 == 0),
        shape(2 * h, lambda x, y: x in (0, 2 * h - 1) or y in (0, h - 1)),
    ]
    for i, glyph in enumerate(letters):               # 'A'..'Z'
        g[ord('A') + i] = glyph
    g[ord('[')] = shape(thick + 2, lambda x, y: x < thick or y in (0, h - 1))
    g[ord('\\')] = shape(h, lambda x, y: x == y)
    g[ord(']')] = mirror(g[ord('[')])
    g[ord('^')] = strokes(h, [(0, mid, mid, 0), (mid, 0, h - 1, mid)])
    g[ord('_')] = shape(8, lambda x, y: y >= h - thick)
    g[ord('`')] = shape(thick, lambda x, y: y in shaft)
    for width in range(1, 27):                        # 'a'..'z': blank spacers 1..26 columns
        g[ord('a') + width - 1] = Glyph(width)
    g[ord('{')] = beside(stop, mirror(arrow_right))
    g[ord('|')] = shape(1, lambda x, y: y % 2 == 0)
    g[ord('}')] = beside(arrow_right, stop)
    return g


# ---- Font images ----
def font_image(name, height, spacing, glyphs, description):
    per_column = (height + 7) // 8
    sizes, data = [0] * 256, bytearray()
    for code in sorted(glyphs):
        glyph = glyphs[code]
        for x in range(glyph.width):
            for k in range(per_column):
                data.append(sum(1 << b for b in range(8) if (x, 8 * k + b) in glyph.pixels))
        sizes[code] = glyph.width * per_column
        if sizes[code] > 255:
            raise SystemExit('%s: glyph %d is too wide' % (name, code))
    image = bytearray(FILE_HEADER + FONT_HEADER)
    image[1:5] = b'ZF31'
    text = description.encode('ascii')[:DESCRIPTION_MAX]
    image[DESCRIPTION_AT:DESCRIPTION_AT + len(text)] = text
    short = name.split('.')[0].encode('ascii')[:15]
    image[FILE_HEADER:FILE_HEADER + len(short)] = short
    image[FILE_HEADER + 16] = height
    image[FILE_HEADER + 17] = spacing
    image[FILE_HEADER + 18] = spacing
    image[FILE_HEADER + 32:FILE_HEADER + 288] = bytes(sizes)
    return bytes(image + data)


def build_fonts():
    fonts = []
    for name, source, first_row, height, spacing, transform, widest in FONTS:
        if transform == 'graph':
            glyphs, codes, origin = graph_glyphs(height), GRAPH_CODES, 'drawn for the controller'
        else:
            glyphs = text_glyphs(source, first_row, height, transform, widest)
            codes, origin = TEXT_CODES, 'from %s (%s)' % (source[:-4], LICENCES[source])
        if sorted(glyphs) != codes:
            raise SystemExit('%s: codes differ from the promised set' % name)
        if max(g.width for g in glyphs.values()) != widest:
            raise SystemExit('%s: widest glyph %d, promised %d' %
                             (name, max(g.width for g in glyphs.values()), widest))
        if any(y >= height or x >= g.width for g in glyphs.values() for x, y in g.pixels):
            raise SystemExit('%s: a pixel lies outside its glyph' % name)
        fonts.append((name, font_image(name, height, spacing, glyphs, '%s %s' % (name[:-4], origin)), glyphs))
    return fonts


def write_cpp(path, fonts):
    out = ['// display/BuiltinFonts.cpp: GENERATED by tools/fontgen/fontgen.py; do not edit.',
           '// The built-in fonts as .FNT images. Fonts derived from Terminus are licensed under the',
           '// SIL Open Font License 1.1 and the misc-fixed ones are public domain: see',
           '// display/BuiltinFonts.LICENSE.txt. The graphic fonts are drawn by the generator.',
           '#include "display/BuiltinFonts.h"', '', 'namespace {', '']
    for index, (name, image, _) in enumerate(fonts):
        out.append('// %s: %d bytes' % (name, len(image)))
        out.append('const uint8_t kFont%d[] = {' % index)
        for at in range(0, len(image), 16):
            out.append('    ' + ', '.join('0x%02x' % b for b in image[at:at + 16]) + ',')
        out.append('};')
        out.append('')
    out.append('}  // namespace')
    out.append('')
    out.append('const CBuiltinFontImage g_aBuiltinFontImages[kBuiltinFontCount] = {')
    for index, (name, _, _) in enumerate(fonts):
        out.append('    {"%s", kFont%d, sizeof kFont%d},' % (name, index, index))
    out.append('};')
    with open(path, 'w') as f:
        f.write('\n'.join(out) + '\n')


def write_preview(path, fonts):
    """Each font writes its name and a sample; 0 background, 255 ink, 64 the glyph spacing."""
    sample = 'Hello World 0123456789 %&@ \xc0\xc9\xd1\xdc\xe7\xf6 25\xf8F'
    rows = []
    for name, _, glyphs in fonts:
        height = max(y for g in glyphs.values() for x, y in g.pixels) + 1
        text = list(range(33, 126)) if 'GRAPH' in name else [ord(c) for c in sample]
        line = [[] for _ in range(height)]
        for code in text:
            g = glyphs.get(code)
            if g is None:
                continue
            for y in range(height):
                line[y].extend(255 if (x, y) in g.pixels else 0 for x in range(g.width))
                line[y].append(64)
        rows.extend(line)
        rows.append([128] * len(line[0]))
    width = max(len(r) for r in rows)
    with open(path, 'wb') as f:
        f.write(b'P5 %d %d 255\n' % (width, len(rows)))
        for r in rows:
            f.write(bytes(r + [0] * (width - len(r))))


def main(argv):
    if len(argv) >= 2 and argv[1] == 'subset' and len(argv) == 4:
        subset_bdf(argv[2], argv[3])
    elif len(argv) >= 2 and argv[1] == 'generate':
        write_cpp(argv[2] if len(argv) > 2 else DEFAULT_OUTPUT, build_fonts())
    elif len(argv) == 3 and argv[1] == 'preview':
        write_preview(argv[2], build_fonts())
    else:
        sys.exit(__doc__)


if __name__ == '__main__':
    main(sys.argv)
