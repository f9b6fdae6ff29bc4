// Generates src/palmtop/font_data.cpp, the glyphs of the palmtop's two screen fonts, from the
// public-domain fonts that Debian ships: the console font Uni2-VGA8 (box-drawing glyphs from
// FullGreek-VGA8, whose double lines are really double) for the 8 x 8 font, and the X11
// misc-fixed 8x13 for the 10 x 11 font. Every code page 437 code is looked up by its Unicode
// character.
//
//   fontconv OUTPUT [UNI2_VGA8 FULLGREEK_VGA8 MISC_FIXED_8X13]
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

static const char *DEFAULT_UNI2 = "/usr/share/consolefonts/Uni2-VGA8.psf.gz";
static const char *DEFAULT_GREEK = "/usr/share/consolefonts/FullGreek-VGA8.psf.gz";
static const char *DEFAULT_FIXED = "/usr/share/fonts/X11/misc/8x13.pcf.gz";

// The Unicode character of every code page 437 code; 0 draws blank.
static const uint16_t CP437[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0};

static bool box_drawing(uint16_t u) {
    return u >= 0x2500 && u <= 0x259F;
}

// Reads a whole gzip-compressed file; false when it cannot be read.
static bool read_gz(const char *path, std::vector<uint8_t> *out) {
    gzFile f = gzopen(path, "rb");
    if (!f) return false;
    uint8_t buffer[65536];
    int n;
    while ((n = gzread(f, buffer, sizeof buffer)) > 0)
        out->insert(out->end(), buffer, buffer + n);
    bool ok = n == 0;
    gzclose(f);
    return ok;
}

// A console font: glyph rows (one byte each, 8 wide) and the Unicode characters of each.
struct PsfFont {
    int height = 0;
    std::vector<uint8_t> glyphs;
    std::map<uint32_t, int> by_unicode;
};

// Reads a PSF 1 or PSF 2 console font of width 8 with its Unicode table.
static bool read_psf(const char *path, PsfFont *font) {
    std::vector<uint8_t> d;
    if (!read_gz(path, &d) || d.size() < 4) return false;
    size_t count, size, pos;
    if (d[0] == 0x36 && d[1] == 0x04) {
        if (!(d[2] & 0x02)) return false; // no Unicode table
        count = d[2] & 0x01 ? 512 : 256;
        size = d[3];
        font->height = d[3];
        pos = 4;
        if (d.size() < pos + count * size) return false;
        font->glyphs.assign(d.begin() + pos, d.begin() + pos + count * size);
        pos += count * size;
        for (size_t g = 0; g < count && pos + 1 < d.size(); g++) {
            bool sequence = false;
            while (pos + 1 < d.size()) {
                uint16_t u = d[pos] | d[pos + 1] << 8;
                pos += 2;
                if (u == 0xFFFF) break;
                if (u == 0xFFFE) sequence = true;
                if (!sequence && !font->by_unicode.count(u)) font->by_unicode[u] = (int)g;
            }
        }
        return true;
    }
    if (d.size() >= 32 && d[0] == 0x72 && d[1] == 0xB5 && d[2] == 0x4A && d[3] == 0x86) {
        auto word = [&](size_t at) {
            return (uint32_t)d[at] | d[at + 1] << 8 | d[at + 2] << 16 | (uint32_t)d[at + 3] << 24;
        };
        uint32_t header = word(8), flags = word(12);
        count = word(16);
        size = word(20);
        font->height = (int)word(24);
        if (word(28) != 8 || !(flags & 1) || d.size() < header + count * size) return false;
        font->glyphs.assign(d.begin() + header, d.begin() + header + count * size);
        pos = header + count * size;
        for (size_t g = 0; g < count && pos < d.size(); g++) {
            bool sequence = false;
            while (pos < d.size() && d[pos] != 0xFF) {
                if (d[pos] == 0xFE) {
                    sequence = true;
                    pos++;
                    continue;
                }
                uint32_t u = d[pos];
                int extra = u >= 0xF0 ? 3 : u >= 0xE0 ? 2 : u >= 0xC0 ? 1 : 0;
                u &= extra == 3 ? 0x07 : extra == 2 ? 0x0F : extra == 1 ? 0x1F : 0x7F;
                pos++;
                for (int k = 0; k < extra && pos < d.size(); k++)
                    u = u << 6 | (d[pos++] & 0x3F);
                if (!sequence && !font->by_unicode.count(u)) font->by_unicode[u] = (int)g;
            }
            pos++;
        }
        return true;
    }
    return false;
}

// An X11 bitmap font: each glyph as a cell of the font's full height, 8 columns.
struct PcfFont {
    int ascent = 0, descent = 0;
    std::map<uint32_t, std::vector<uint8_t>> cells; // Unicode -> rows (bit 7 leftmost)
};

// Reads a PCF font of at most 8 columns: metrics, bitmaps and encodings.
static bool read_pcf(const char *path, PcfFont *font) {
    std::vector<uint8_t> d;
    if (!read_gz(path, &d) || d.size() < 8 || std::memcmp(d.data(), "\1fcp", 4) != 0) return false;
    auto le32 = [&](size_t at) -> uint32_t {
        if (at + 4 > d.size()) return 0;
        return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | (uint32_t)d[at + 3] << 24;
    };
    // Reads a 32- or 16-bit number in the byte order of the table's format.
    auto num = [&](size_t at, int bytes, uint32_t format) -> uint32_t {
        if (at + bytes > d.size()) return 0;
        uint32_t v = 0;
        bool big = format & 4;
        for (int i = 0; i < bytes; i++)
            v |= (uint32_t)d[at + (big ? bytes - 1 - i : i)] << (8 * i);
        return v;
    };
    std::map<uint32_t, size_t> tables; // type -> offset
    uint32_t count = le32(4);
    for (uint32_t i = 0; i < count; i++)
        tables[le32(8 + 16 * i)] = le32(8 + 16 * i + 12);
    const uint32_t ACCEL = 1 << 1, METRICS = 1 << 2, BITMAPS = 1 << 3, ENCODINGS = 1 << 5,
                   BDF_ACCEL = 1 << 8;
    if (!tables.count(METRICS) || !tables.count(BITMAPS) || !tables.count(ENCODINGS)) return false;

    size_t at = tables.count(BDF_ACCEL) ? tables[BDF_ACCEL]
                : tables.count(ACCEL)   ? tables[ACCEL]
                                        : 0;
    if (!at) return false;
    uint32_t format = le32(at);
    font->ascent = (int32_t)num(at + 12, 4, format);
    font->descent = (int32_t)num(at + 16, 4, format);

    struct Metric {
        int left, right, width, ascent, descent;
    };
    std::vector<Metric> metrics;
    at = tables[METRICS];
    format = le32(at);
    if (format & 0x100) {
        uint32_t n = num(at + 4, 2, format);
        if (n > d.size() / 5) return false;
        for (uint32_t i = 0; i < n; i++) {
            size_t m = at + 6 + 5 * i;
            if (m + 5 > d.size()) return false;
            metrics.push_back(
                {d[m] - 0x80, d[m + 1] - 0x80, d[m + 2] - 0x80, d[m + 3] - 0x80, d[m + 4] - 0x80});
        }
    } else {
        uint32_t n = num(at + 4, 4, format);
        if (n > d.size() / 12) return false;
        for (uint32_t i = 0; i < n; i++) {
            size_t m = at + 8 + 12 * i;
            metrics.push_back({(int16_t)num(m, 2, format), (int16_t)num(m + 2, 2, format),
                               (int16_t)num(m + 4, 2, format), (int16_t)num(m + 6, 2, format),
                               (int16_t)num(m + 8, 2, format)});
        }
    }

    at = tables[BITMAPS];
    format = le32(at);
    uint32_t glyphs = num(at + 4, 4, format);
    if (glyphs != metrics.size()) return false;
    size_t offsets = at + 8, data = offsets + 4 * glyphs + 16;
    int pad = 1 << (format & 3);
    bool msb_bits = format & 8;

    at = tables[ENCODINGS];
    format = le32(at);
    int min2 = (int16_t)num(at + 4, 2, format), max2 = (int16_t)num(at + 6, 2, format);
    int min1 = (int16_t)num(at + 8, 2, format), max1 = (int16_t)num(at + 10, 2, format);
    size_t indices = at + 14;
    if (min1 < 0 || min2 < 0 || max1 > 255 || max2 > 255) return false;
    int height = font->ascent + font->descent;
    for (int b1 = min1; b1 <= max1; b1++)
        for (int b2 = min2; b2 <= max2; b2++) {
            uint32_t index =
                num(indices + 2 * ((b1 - min1) * (max2 - min2 + 1) + (b2 - min2)), 2, format);
            if (index == 0xFFFF || index >= glyphs) continue;
            const Metric &m = metrics[index];
            int rows = m.ascent + m.descent, cols = m.right - m.left;
            if (rows < 0 || cols < 0 || rows > 64 || cols > 64) continue;
            int stride = ((cols + 7) / 8 + pad - 1) / pad * pad;
            size_t base = data + num(offsets + 4 * index, 4, format);
            std::vector<uint8_t> cell(height, 0);
            for (int r = 0; r < rows; r++) {
                int y = font->ascent - m.ascent + r;
                if (y < 0 || y >= height) continue;
                for (int c = 0; c < cols; c++) {
                    size_t byte = base + r * stride + c / 8;
                    if (byte >= d.size()) return false;
                    int bit = msb_bits ? (d[byte] >> (7 - c % 8)) & 1 : (d[byte] >> (c % 8)) & 1;
                    int x = m.left + c;
                    if (bit && x >= 0 && x < 8) cell[y] |= 0x80 >> x;
                }
            }
            font->cells[(uint32_t)(b1 << 8 | b2)] = cell;
        }
    return true;
}

// Returns the glyph index of a character in a console font, -1 when it has none.
static int psf_glyph(const PsfFont &font, uint32_t u) {
    auto g = font.by_unicode.find(u);
    return g == font.by_unicode.end() ? -1 : g->second;
}

// A character that looks the same, for the few code page 437 characters a console font lacks.
static uint32_t similar(uint32_t u) {
    switch (u) {
    case 0x25BA:
        return 0x25B6; // black right-pointing pointer / triangle
    case 0x25C4:
        return 0x25C0; // black left-pointing pointer / triangle
    case 0x2310:
        return 0x00AC; // reversed not sign / not sign
    default:
        return 0;
    }
}

// Glyphs drawn here for the code page 437 characters that no VGA8 console font carries.
static const uint8_t *drawn_glyph(uint32_t u) {
    static const uint8_t PESETA[8] = {0xF8, 0xCC, 0xCC, 0xFA, 0xC6, 0xCF, 0xC6, 0xC7};
    static const uint8_t INFINITY_SIGN[8] = {0x00, 0x00, 0x66, 0x99, 0x99, 0x66, 0x00, 0x00};
    static const uint8_t INTERSECTION[8] = {0x00, 0x78, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0x00};
    static const uint8_t IDENTICAL[8] = {0x00, 0xFE, 0x00, 0xFE, 0x00, 0xFE, 0x00, 0x00};
    switch (u) {
    case 0x20A7:
        return PESETA;
    case 0x221E:
        return INFINITY_SIGN;
    case 0x2229:
        return INTERSECTION;
    case 0x2261:
        return IDENTICAL;
    default:
        return nullptr;
    }
}

int main(int argc, char **argv) {
    if (argc != 2 && argc != 5) {
        std::fprintf(stderr, "usage: fontconv OUTPUT [UNI2_VGA8 FULLGREEK_VGA8 MISC_FIXED_8X13]\n");
        return 2;
    }
    const char *uni2_path = argc == 5 ? argv[2] : DEFAULT_UNI2;
    const char *greek_path = argc == 5 ? argv[3] : DEFAULT_GREEK;
    const char *fixed_path = argc == 5 ? argv[4] : DEFAULT_FIXED;
    PsfFont uni2, greek;
    PcfFont fixed;
    if (!read_psf(uni2_path, &uni2) || uni2.height != 8) {
        std::fprintf(stderr, "fontconv: cannot read %s\n", uni2_path);
        return 1;
    }
    if (!read_psf(greek_path, &greek) || greek.height != 8) {
        std::fprintf(stderr, "fontconv: cannot read %s\n", greek_path);
        return 1;
    }
    if (!read_pcf(fixed_path, &fixed) || fixed.ascent + fixed.descent != 13) {
        std::fprintf(stderr, "fontconv: cannot read %s as a 13-pixel font\n", fixed_path);
        return 1;
    }

    uint8_t small[256][8] = {};
    uint16_t large[256][11] = {};
    for (int code = 0; code < 256; code++) {
        uint16_t u = CP437[code];
        if (u == 0) continue;
        // Box drawing from FullGreek-VGA8; everything else from Uni2-VGA8, then FullGreek-VGA8,
        // then a close relative of the character.
        int found = box_drawing(u) ? psf_glyph(greek, u) : -1;
        const PsfFont *from = &greek;
        for (uint32_t want : {(uint32_t)u, similar(u)}) {
            if (found >= 0 || want == 0) break;
            if ((found = psf_glyph(uni2, want)) >= 0)
                from = &uni2;
            else
                found = psf_glyph(greek, want);
        }
        if (found >= 0) {
            std::memcpy(small[code], &from->glyphs[(size_t)found * 8], 8);
        } else if (const uint8_t *drawn = drawn_glyph(u)) {
            std::memcpy(small[code], drawn, 8);
        } else {
            std::fprintf(stderr, "fontconv: 8x8 has no glyph for %02X (U+%04X)\n", code, u);
        }

        auto c = fixed.cells.find(u);
        if (c == fixed.cells.end()) {
            std::fprintf(stderr, "fontconv: 8x13 has no glyph for %02X (U+%04X)\n", code, u);
            continue;
        }
        // The top two rows of the 13 are dropped (they only hold accents of capitals); the 8
        // columns sit in the middle of 10, and box-drawing glyphs carry their edge columns
        // into the padding so that neighbouring lines join.
        for (int r = 0; r < 11; r++) {
            uint8_t row = c->second[r + 2];
            uint16_t wide = (uint16_t)(row << 1);
            if (box_drawing(u)) {
                if (row & 0x80) wide |= 0x200;
                if (row & 0x01) wide |= 0x001;
            }
            large[code][r] = wide;
        }
    }

    FILE *out = std::fopen(argv[1], "w");
    if (!out) {
        std::fprintf(stderr, "fontconv: cannot write %s\n", argv[1]);
        return 1;
    }
    std::fprintf(
        out, "// Generated by tools/fontconv from Uni2-VGA8 and FullGreek-VGA8 (console-setup)\n"
             "// and misc-fixed 8x13 (xfonts-base); all three are in the public domain.\n"
             "// Do not edit: run fontconv again.\n"
             "#include \"palmtop/font.h\"\n\n"
             "const uint8_t FONT_8X8_GLYPHS[256][8] = {\n");
    for (int code = 0; code < 256; code++) {
        std::fprintf(out, "    {");
        for (int r = 0; r < 8; r++)
            std::fprintf(out, "0x%02X%s", small[code][r], r < 7 ? ", " : "");
        std::fprintf(out, "}, // %02X\n", code);
    }
    std::fprintf(out, "};\n\nconst uint16_t FONT_10X11_GLYPHS[256][11] = {\n");
    for (int code = 0; code < 256; code++) {
        std::fprintf(out, "    {");
        for (int r = 0; r < 11; r++)
            std::fprintf(out, "0x%03X%s", large[code][r], r < 10 ? ", " : "");
        std::fprintf(out, "}, // %02X\n", code);
    }
    std::fprintf(out, "};\n");
    return std::fclose(out) == 0 ? 0 : 1;
}
