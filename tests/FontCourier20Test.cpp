// The embedded overlay font checked from its own data, without GL and without the
// BitmapFontData parser: the descriptor is read here with a few lines of plain code.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fontCourier20.h"

namespace {

// Checks the embedded font by comparing two things from its header: the text descriptor and the
// texel array. The descriptor is split into lines, its char lines become a map from id to glyph
// rectangle and metrics, and the tests hold that map against the texels and against fixed
// expectations. The tests keep no shared state and can run in any order, since those that need the
// glyph table parse it afresh.
constexpr int atlasWidth = 256;
constexpr int atlasHeight = 80;

struct Glyph {
    int x, y, width, height, xoffset, yoffset, xadvance, page, chnl;
};

// Pieces follow std::getline: a leading delimiter gives an empty first piece, but a trailing one
// adds nothing, and empty text gives no pieces. So "\na\n" split at line feeds yields "" and "a".
std::vector<std::string> split(const std::string& text, char delimiter) {
    std::vector<std::string> pieces;
    std::string piece;
    std::istringstream in(text);
    while (std::getline(in, piece, delimiter))
        pieces.push_back(piece);
    return pieces;
}

std::vector<std::string> descriptorLines() {
    return split(fontCourier20, '\n');
}

// The char lines by id; a line whose keys are not exactly the expected ones, in order, fails
// the calling test.
std::map<int, Glyph> glyphs() {
    // Position matters here: values are later assigned to Glyph fields by index, so this order
    // must match both the descriptor and the struct, with the id in front.
    static const std::vector<std::string> keys = {
        "id", "x", "y", "width", "height", "xoffset", "yoffset", "xadvance", "page", "chnl"};
    std::map<int, Glyph> table;
    for (const std::string& line : descriptorLines()) {
        std::vector<std::string> tokens = split(line, ' ');
        // An exact match on the first token also skips "chars count=191". The quoted face name
        // contains spaces, so splitting the info line this way would cut it apart.
        if (tokens.empty() || tokens[0] != "char")
            continue;
        std::vector<int> values;
        for (size_t i = 1; i < tokens.size(); ++i) {
            const size_t equals = tokens[i].find('=');
            const std::string key = tokens[i].substr(0, equals);
            // The checks here are the non-fatal kind because gtest's ASSERT macros need a function
            // returning void. Parsing carries on after a failure, and the index test comes first
            // so that a surplus token never reads past keys.
            EXPECT_TRUE(i - 1 < keys.size() && key == keys[i - 1])
                << "key " << i << " of \"" << line << "\" is \"" << key << "\"";
            values.push_back(std::stoi(tokens[i].substr(equals + 1)));
        }
        // Guards the fixed indices 0 to 9 used below; a line of the wrong length is reported and
        // left out of the table.
        if (values.size() != keys.size()) {
            ADD_FAILURE() << "have " << values.size() << " items in \"" << line << "\", want 10";
            continue;
        }
        // A repeated id overwrites the earlier entry, so duplicates can't be seen in the map. The
        // ascending-id test reads the raw lines for that reason.
        table[values[0]] = Glyph{values[1], values[2], values[3], values[4], values[5],
                                 values[6], values[7], values[8], values[9]};
    }
    return table;
}

// Rows are stored one after another from y = 0, so texel (3, 2) is at 2 * 256 + 3 = 515. The
// caller must keep x and y inside the atlas.
unsigned char texel(int x, int y) {
    return bitmapCourier20[y * atlasWidth + x];
}

bool hasInk(const Glyph& g) {
    for (int y = g.y; y < g.y + g.height; ++y)
        for (int x = g.x; x < g.x + g.width; ++x)
            if (texel(x, y) != 0)
                return true;
    return false;
}

TEST(FontCourier20Test, DescriptorTextHasTheHeaderLinesAndOneCharLinePerGlyph) {
    const std::string text = fontCourier20;
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.front(), '\n');
    // The line count below can't notice a missing final line feed, because split gives the same
    // pieces with or without it.
    EXPECT_EQ(text.back(), '\n') << "the last line needs its line feed";
    EXPECT_EQ(text.find_first_of("\r\t"), std::string::npos);
    EXPECT_EQ(text.find("  "), std::string::npos) << "tokens are separated by single spaces";
    EXPECT_EQ(text.find(" \n"), std::string::npos);
    EXPECT_EQ(text.find("\n "), std::string::npos);

    const std::vector<std::string> lines = descriptorLines();
    const std::vector<std::string> header = {
        "",
        "info face=\"DejaVu Sans Mono\" size=20 bold=0 italic=0 charset=\"\" unicode=1 "
        "stretchH=100 smooth=0 aa=1 padding=0,0,0,0 spacing=1,1 outline=0",
        "common lineHeight=20 base=15 scaleW=256 scaleH=80 pages=1 packed=0 alphaChnl=1 "
        "redChnl=0 greenChnl=0 blueChnl=0",
        "page id=0 data=\"bitmapCourier20\"",
        "chars count=191",
    };
    // Fatal, because the loops below index lines by the header size. The leading line feed
    // accounts for the empty first header entry.
    ASSERT_EQ(lines.size(), header.size() + 191);
    for (size_t i = 0; i < header.size(); ++i)
        EXPECT_EQ(lines[i], header[i]) << "line " << i;
    for (size_t i = header.size(); i < lines.size(); ++i)
        EXPECT_EQ(lines[i].rfind("char id=", 0), 0u) << "line " << i << ": \"" << lines[i] << "\"";
}

// The two id ranges hold 95 and 96 glyphs, which together make the 191 char lines.
TEST(FontCourier20Test, GlyphIdsAscendOverPrintableAsciiAndLatin1WithOneAdvance) {
    std::vector<int> want;
    for (int id = 32; id <= 126; ++id)
        want.push_back(id);
    for (int id = 160; id <= 255; ++id)
        want.push_back(id);

    std::vector<int> have;
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // The prefix is 8 characters long, and stoi stops at the space after the number.
    for (const std::string& line : descriptorLines())
        if (line.rfind("char id=", 0) == 0)
            have.push_back(std::stoi(line.substr(8)));
    EXPECT_EQ(have, want) << "ids in descriptor order";

    for (const auto& [id, g] : glyphs()) {
        EXPECT_EQ(g.xadvance, 10) << "glyph " << id;
        EXPECT_EQ(g.page, 0) << "glyph " << id;
        EXPECT_EQ(g.chnl, 15) << "glyph " << id;
    }
}

TEST(FontCourier20Test, GlyphMetricsStayInsideTheCellAndTheAtlas) {
    struct Range {
        const char* name;
        // A pointer to member lets one loop check different fields and name the failing one.
        int Glyph::*field;
        int min, max;
    };
    // clang-format off
    const Range ranges[] = {
        {"width", &Glyph::width, 1, 10},
        {"height", &Glyph::height, 1, 15},
        {"xoffset", &Glyph::xoffset, -1, 6},
        {"yoffset", &Glyph::yoffset, 0, 19},
        {"x", &Glyph::x, 0, atlasWidth - 1},
        {"y", &Glyph::y, 0, atlasHeight - 1},
    };
    // clang-format on
    for (const auto& [id, g] : glyphs()) {
        for (const Range& r : ranges) {
            const int have = g.*(r.field);
            EXPECT_TRUE(have >= r.min && have <= r.max)
                << "glyph " << id << " " << r.name << ": have " << have << ", want " << r.min
                << ".." << r.max;
        }
        // The inclusive right and bottom edges stop short of the atlas border, leaving column 255
        // and rows 77 to 79 outside every glyph.
        EXPECT_LE(g.x + g.width - 1, 254) << "right column of glyph " << id;
        EXPECT_LE(g.y + g.height - 1, 76) << "bottom row of glyph " << id;
        EXPECT_LE(g.yoffset + g.height, 20) << "glyph " << id << " leaves its 20-pixel line";
    }
}

TEST(FontCourier20Test, AtlasHoldsOnlyEmptyAndInkTexelsInsideDisjointGlyphRectangles) {
    static_assert(sizeof bitmapCourier20 == atlasWidth * atlasHeight);
    const std::map<int, Glyph> table = glyphs();

    // Holds the id of the last glyph covering each texel, or -1 where no rectangle reaches.
    std::vector<int> owner(atlasWidth * atlasHeight, -1);
    for (const auto& [id, g] : table) {
        // Keeps the first id found underneath, so an overlap gives one failure per glyph instead
        // of one per texel.
        int shared = -1;
        // Clipping at the far edges keeps an oversized rectangle from writing past owner; the
        // metrics test reports such a glyph.
        for (int y = g.y; y < g.y + g.height && y < atlasHeight; ++y) {
            for (int x = g.x; x < g.x + g.width && x < atlasWidth; ++x) {
                int& cell = owner[y * atlasWidth + x];
                if (cell >= 0 && shared < 0)
                    shared = cell;
                cell = id;
            }
        }
        EXPECT_EQ(shared, -1) << "glyph " << id << " overlaps glyph " << shared;
    }
    for (int y = 0; y < atlasHeight; ++y) {
        for (int x = 0; x < atlasWidth; ++x) {
            const int have = texel(x, y);
            EXPECT_TRUE(have == 0 || have == 255)
                << "texel (" << x << ", " << y << "): have " << have << ", want 0 or 255";
            EXPECT_FALSE(have != 0 && owner[y * atlasWidth + x] < 0)
                << "ink at (" << x << ", " << y << ") outside every glyph";
        }
    }

    // Every glyph but the two spaces shows something, and the spaces draw empty texels.
    for (const auto& [id, g] : table) {
        const bool blank = id == 32 || id == 160;
        EXPECT_EQ(hasInk(g), !blank) << "glyph " << id;
    }
}

TEST(FontCourier20Test, GlyphsStandOnTheBaselineOrDescendBelowIt) {
    // Same value as base=15 in the descriptor's common line, counted in rows from the top of the
    // line.
    const int base = 15;
    struct Case {
        char c;
        int bottomBelowBaseline;  // rows of ink under the baseline
    };
    const Case cases[] = {{'A', 0}, {'H', 0}, {'x', 0}, {'0', 0}, {'.', 0},
                          {'g', 3}, {'p', 3}, {'y', 3}, {'j', 3}};
    const std::map<int, Glyph> table = glyphs();
    for (const Case& c : cases) {
        const Glyph& g = table.at(static_cast<unsigned char>(c.c));
        // The sum is the first row below the glyph's rectangle, so a descender ending at 18 gives
        // 18 - 15 = 3, and a letter standing on the baseline gives 0.
        EXPECT_EQ(g.yoffset + g.height - base, c.bottomBelowBaseline) << "glyph '" << c.c << "'";
    }
}

TEST(FontCourier20Test, UsageHintIs390PixelsWide) {
    const std::map<int, Glyph> table = glyphs();
    int width = 0;
    // The text has 39 characters, spaces included, and each advances 10, hence 390. A character
    // missing from the table adds nothing, so the total would fall short.
    for (unsigned char c : std::string("Press SPACE to change subdivision level")) {
        const auto glyph = table.find(c);
        width += glyph == table.end() ? 0 : glyph->second.xadvance;
    }
    EXPECT_EQ(width, 390);
}

}  // namespace
