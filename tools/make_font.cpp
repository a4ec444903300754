// make_font: renders the overlay's embedded bitmap font, src/font/fontCourier20.h.
//
// Usage: make_font FONT.ttf OUT.h. The face (DejaVu Sans Mono from Debian's fonts-dejavu-core)
// is rendered by FreeType with a 16-pixel em, hinted for and rendered in monochrome, so every
// texel is 0 or 255 and the strokes sit on whole pixels. Glyphs 32..126 and 160..255 (Latin-1,
// which equals Unicode there) are trimmed to their ink, packed into shelves of a 256 x 80 atlas
// and written with their BMFont text descriptor as C++ constants. The output depends only on the
// font file and the FreeType version: the same inputs give the same bytes on every run.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int atlasWidth = 256;
constexpr int atlasHeight = 80;
// The embedded font's contract (its test checks the same): rectangles within columns 0..254 and
// rows 0..76, glyphs within the metric ranges below. A face that leaves them is refused rather
// than written.
constexpr int packWidth = 255;
constexpr int packHeight = 77;
constexpr int pixelSize = 16;
constexpr int lineHeight = 20;
constexpr int base = 15;
constexpr int advance = 10;
constexpr int minXoffset = -1;
constexpr int maxXoffset = 6;
constexpr int maxWidth = 10;
constexpr int maxHeight = 15;

const char* const usage =
    "usage: make_font FONT.ttf OUT.h\n"
    "Renders a monospace face (10-pixel advance at a 16-pixel em, e.g. DejaVuSansMono.ttf) in\n"
    "monochrome into the 256 x 80 glyph atlas and BMFont descriptor of the overlay font, and\n"
    "writes them as the C++ header OUT.h (fontCourier20, bitmapCourier20).\n";

// One glyph, trimmed to its ink; x and y are its place in the atlas once packed.
struct Glyph {
    int id = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int xoffset = 0;
    int yoffset = 0;
    std::vector<unsigned char> ink;  // width * height bytes, 0 or 255, top row first
};

std::vector<int> glyphIds() {
    std::vector<int> ids;
    for (int id = 32; id <= 126; ++id)
        ids.push_back(id);
    for (int id = 160; id <= 255; ++id)
        ids.push_back(id);
    return ids;
}

bool fail(const std::string& message) {
    std::fprintf(stderr, "make_font: %s\n", message.c_str());
    return false;
}

bool isEmptyRow(const Glyph& glyph, int row) {
    const auto begin = glyph.ink.begin() + row * glyph.width;
    return std::all_of(begin, begin + glyph.width, [](unsigned char texel) { return texel == 0; });
}

bool renderGlyph(FT_Face face, int id, Glyph& glyph) {
    const std::string name = "glyph " + std::to_string(id);
    FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(id));
    if (index == 0)
        return fail("the font has no " + name);
    if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO) != 0 ||
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0)
        return fail("cannot render " + name);
    const FT_GlyphSlot slot = face->glyph;
    if (slot->advance.x != advance * 64) {
        char pixels[32];
        std::snprintf(pixels, sizeof pixels, "%g", slot->advance.x / 64.0);
        return fail(name + " advances by " + pixels + " pixels, not " + std::to_string(advance));
    }
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO && bitmap.rows != 0)
        return fail(name + " did not render in monochrome");

    auto inked = [&bitmap](int col, int row) {
        const unsigned char* line = bitmap.buffer + row * bitmap.pitch;
        return (line[col >> 3] & (0x80 >> (col & 7))) != 0;
    };
    const int cols = static_cast<int>(bitmap.width);
    const int rows = static_cast<int>(bitmap.rows);
    int left = cols, right = -1, top = rows, bottom = -1;
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < cols; ++col) {
            if (!inked(col, row))
                continue;
            left = std::min(left, col);
            right = std::max(right, col);
            top = std::min(top, row);
            bottom = std::max(bottom, row);
        }
    }

    glyph.id = id;
    if (right < 0) {
        // No ink (the spaces): a 1 x 1 rectangle of empty texels standing on the baseline, so
        // that the glyph still draws a quad and advances the pen.
        glyph.width = 1;
        glyph.height = 1;
        glyph.xoffset = 0;
        glyph.yoffset = base - 1;
        glyph.ink.assign(1, 0);
        return true;
    }
    glyph.width = right - left + 1;
    glyph.height = bottom - top + 1;
    glyph.xoffset = slot->bitmap_left + left;
    glyph.yoffset = base - (slot->bitmap_top - top);
    glyph.ink.assign(glyph.width * glyph.height, 0);
    for (int row = 0; row < glyph.height; ++row)
        for (int col = 0; col < glyph.width; ++col)
            if (inked(left + col, top + row))
                glyph.ink[row * glyph.width + col] = 255;

    // Two glyphs (the bar and y with acute) come out one row taller than the cell allows. An
    // empty row (the gap under an accent) goes first, so the accent moves down onto its letter;
    // failing that the lowest row goes, which gives the bar the length of the braces.
    while (glyph.height > maxHeight) {
        int empty = 1;
        while (empty < glyph.height - 1 && !isEmptyRow(glyph, empty))
            ++empty;
        const int drop = empty < glyph.height - 1 ? empty : glyph.height - 1;
        glyph.ink.erase(glyph.ink.begin() + drop * glyph.width,
                        glyph.ink.begin() + (drop + 1) * glyph.width);
        if (drop < glyph.height - 1)
            ++glyph.yoffset;
        --glyph.height;
    }

    if (glyph.width > maxWidth || glyph.height > maxHeight || glyph.xoffset < minXoffset ||
        glyph.xoffset > maxXoffset || glyph.yoffset < 0 ||
        glyph.yoffset + glyph.height > lineHeight)
        return fail(name + " does not fit the 10 x 20 character cell (" +
                    std::to_string(glyph.width) + " x " + std::to_string(glyph.height) +
                    " at offset " + std::to_string(glyph.xoffset) + ", " +
                    std::to_string(glyph.yoffset) + ")");
    return true;
}

// Shelf packing, tallest glyphs first: each shelf is as high as its first glyph, and a glyph
// that does not fit the rest of a shelf opens the next one below it. Glyphs touch: with a gap
// of one texel they would not fit, and the overlay draws at scale 1, where nearest filtering
// never reads a neighbour's texels.
bool packGlyphs(std::vector<Glyph>& glyphs) {
    std::vector<Glyph*> order;
    for (Glyph& glyph : glyphs)
        order.push_back(&glyph);
    std::stable_sort(order.begin(), order.end(),
                     [](const Glyph* a, const Glyph* b) { return a->height > b->height; });
    int x = 0, y = 0, shelfHeight = 0;
    for (Glyph* glyph : order) {
        if (x + glyph->width > packWidth) {
            x = 0;
            y += shelfHeight;
            shelfHeight = 0;
        }
        if (y + glyph->height > packHeight)
            return fail("the glyphs do not fit into the " + std::to_string(atlasWidth) + " x " +
                        std::to_string(atlasHeight) + " atlas");
        glyph->x = x;
        glyph->y = y;
        x += glyph->width;
        shelfHeight = std::max(shelfHeight, glyph->height);
    }
    return true;
}

std::vector<unsigned char> drawAtlas(const std::vector<Glyph>& glyphs) {
    std::vector<unsigned char> atlas(atlasWidth * atlasHeight, 0);
    for (const Glyph& glyph : glyphs)
        for (int row = 0; row < glyph.height; ++row)
            std::copy_n(&glyph.ink[row * glyph.width], glyph.width,
                        &atlas[(glyph.y + row) * atlasWidth + glyph.x]);
    return atlas;
}

std::vector<std::string> descriptorLines(const std::string& family,
                                         const std::vector<Glyph>& glyphs) {
    std::vector<std::string> lines = {
        "",
        "info face=\"" + family +
            "\" size=20 bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 "
            "smooth=0 aa=1 padding=0,0,0,0 spacing=1,1 outline=0",
        "common lineHeight=20 base=15 scaleW=256 scaleH=80 pages=1 packed=0 alphaChnl=1 "
        "redChnl=0 greenChnl=0 blueChnl=0",
        "page id=0 data=\"bitmapCourier20\"",
        "chars count=" + std::to_string(glyphs.size()),
    };
    for (const Glyph& g : glyphs) {
        lines.push_back("char id=" + std::to_string(g.id) + " x=" + std::to_string(g.x) +
                        " y=" + std::to_string(g.y) + " width=" + std::to_string(g.width) +
                        " height=" + std::to_string(g.height) + " xoffset=" +
                        std::to_string(g.xoffset) + " yoffset=" + std::to_string(g.yoffset) +
                        " xadvance=" + std::to_string(advance) + " page=0 chnl=15");
    }
    return lines;
}

std::string cppLiteral(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\\n\"";
}

std::string headerText(const std::string& faceName, const std::string& freetype,
                       const std::vector<std::string>& lines,
                       const std::vector<unsigned char>& atlas) {
    std::string out =
        "// Generated by tools/make_font from " + faceName + " with FreeType " + freetype +
        ",\n"
        "// a 16-pixel em hinted and rendered in monochrome. Do not edit: to regenerate, run from\n"
        "// the repository root\n"
        "//   cmake -S . -B build-font -DCUBESPHERE_FONT_TOOL=ON && cmake --build build-font -t "
        "font\n"
        "// The glyphs are renderings of the DejaVu fonts; their licence is "
        "fontCourier20.LICENSE.\n"
        "//\n"
        "// The overlay's embedded bitmap font, which the Application loads once with\n"
        "// BitmapFontData::loadFont(fontCourier20, bitmapCourier20).\n"
        "// fontCourier20 is the BMFont text descriptor: an empty first line, the info, common, "
        "page\n"
        "// and chars lines, then one char line per glyph, ids 32..126 and 160..255 ascending, "
        "every\n"
        "// glyph advancing the pen by 10 pixels; lines are 20 pixels high with the baseline 15\n"
        "// below the top. bitmapCourier20 is the 256 x 80 atlas, one byte per texel (0 empty, "
        "255\n"
        "// ink), 256 bytes a row without padding, row 0 (the descriptor's y = 0) first.\n"
        "// Both are constants with static storage, so their pointers never dangle.\n"
        "\n"
        "#ifndef CUBESPHERE_FONT_COURIER20_H\n"
        "#define CUBESPHERE_FONT_COURIER20_H\n"
        "\n"
        "// clang-format off\n"
        "inline constexpr const char* fontCourier20 =\n";
    for (size_t i = 0; i < lines.size(); ++i)
        out += "    " + cppLiteral(lines[i]) + (i + 1 == lines.size() ? ";\n" : "\n");
    out += "\ninline constexpr unsigned char bitmapCourier20[" + std::to_string(atlas.size()) +
           "] = {\n";
    char hex[8];
    for (int row = 0; row < atlasHeight; ++row) {
        out += "    // row " + std::to_string(row) + "\n";
        for (int col = 0; col < atlasWidth; col += 16) {
            out += "   ";
            for (int i = 0; i < 16; ++i) {
                std::snprintf(hex, sizeof hex, " 0x%02x,", atlas[row * atlasWidth + col + i]);
                out += hex;
            }
            out += "\n";
        }
    }
    out +=
        "};\n"
        "// clang-format on\n"
        "\n"
        "#endif  // CUBESPHERE_FONT_COURIER20_H\n";
    return out;
}

bool writeFile(const char* path, const std::string& text) {
    FILE* file = std::fopen(path, "wb");
    if (!file)
        return fail(std::string("cannot write ") + path + ": " + std::strerror(errno));
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed)
        return fail(std::string("cannot write ") + path);
    return true;
}

bool makeFont(const char* fontPath, const char* outPath) {
    FT_Library library;
    if (FT_Init_FreeType(&library) != 0)
        return fail("cannot initialise FreeType");
    FT_Int major = 0, minor = 0, patch = 0;
    FT_Library_Version(library, &major, &minor, &patch);
    const std::string freetype =
        std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);

    FT_Face face;
    if (FT_New_Face(library, fontPath, 0, &face) != 0) {
        FT_Done_FreeType(library);
        return fail(std::string("cannot open the font ") + fontPath);
    }
    bool ok = FT_Set_Pixel_Sizes(face, 0, pixelSize) == 0 ||
              fail(std::string("cannot size the font ") + fontPath);
    std::vector<Glyph> glyphs;
    for (int id : glyphIds()) {
        if (!ok)
            break;
        glyphs.emplace_back();
        ok = renderGlyph(face, id, glyphs.back());
    }
    const std::string family = face->family_name ? face->family_name : "";
    const std::string faceName = family + " " + (face->style_name ? face->style_name : "");
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    ok = ok && packGlyphs(glyphs);
    return ok && writeFile(outPath, headerText(faceName, freetype, descriptorLines(family, glyphs),
                                               drawAtlas(glyphs)));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc != 3) {
        std::fputs("make_font: expected FONT.ttf OUT.h (see make_font --help)\n", stderr);
        return 1;
    }
    return makeFont(argv[1], argv[2]) ? 0 : 1;
}
