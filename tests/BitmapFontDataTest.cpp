/*
 * Checks a bitmap font class in three stages: reading its text descriptor into glyph, kerning and
 * metric tables, measuring text from those tables, and drawing text with OpenGL. The first two
 * stages run as plain tests without a GL context, mostly as tables of cases compared after one
 * call. The drawing tests share a fixture that opens a hidden window and renders into a 32 x 32
 * texture, whose pixels are read back and compared with boxes or colours worked out from the
 * metrics. The last tests swap glad's function pointers for counting wrappers to see whether the
 * destructor makes delete calls, so installing and removing the wrappers must stay paired.
 */
#include "BitmapFontData.h"

#include "fontCourier20.h"

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#ifdef __linux__
#include <dlfcn.h>
#include <link.h>
#endif

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Rect = std::array<int, 8>;  // x, y, width, height, xoffset, yoffset, xadvance, page

// Copies the fields in the order Rect lists them, so one comparison covers all eight. The texture
// coordinates are not part of it and have their own test.
Rect rectOf(const BitmapCharacter& g) {
    return {g.x, g.y, g.width, g.height, g.xoffset, g.yoffset, g.xadvance, g.page};
}

std::string show(const Rect& r) {
    std::ostringstream s;
    s << "{";
    for (int v : r) {
        s << " " << v;
    }
    s << " }";
    return s.str();
}

using Kerning = std::vector<std::tuple<int, int, int>>;  // first, second, amount

// Keeps the order in which the font's table is walked, so comparing two results checks the sorting
// by first and then second id as well as the contents.
Kerning kerningOf(const BitmapFontData& font) {
    Kerning k;
    for (const auto& entry : font.getKerningPairs()) {
        k.emplace_back(entry.first.first, entry.first.second, entry.second);
    }
    return k;
}

// Prints (65,86)=-2 style entries for failure messages; an empty table prints as { }.
std::string show(const Kerning& kerning) {
    std::ostringstream s;
    s << "{";
    for (const auto& [first, second, amount] : kerning) {
        s << " (" << first << "," << second << ")=" << amount;
    }
    s << " }";
    return s.str();
}

// ---------------------------------------------------------------------------------------------
// Descriptor reading, without GL
// ---------------------------------------------------------------------------------------------

TEST(BitmapFontDataParse, ItemsSplitAtEqualsAndNumbersReadAsStreamInput) {
    // A run of equals signs counts as one separator, so "a==5" gives a and 5, while "=5" has 5 as
    // its field and no value, which reads as 0. Numbers are read up to the first character that
    // does not fit, so "12px" gives 12, and out-of-range ones are clamped to 16 bits, so 40000
    // gives 32767.
    struct Case {
        std::string item;
        std::string field;
        int value;
    };
    // clang-format off
    const Case cases[] = {
        {"xoffset=-1", "xoffset", -1},
        {"x=+7", "x", 7},
        {"x=007", "x", 7},
        {"x=32767", "x", 32767},
        {"x=32768", "x", 32767},
        {"x=40000", "x", 32767},
        {"x=-32768", "x", -32768},
        {"x=-40000", "x", -32768},
        {"x=99999999999999999999999", "x", 32767},
        {"x=12px", "x", 12},
        {"padding=0,0,0,0", "padding", 0},
        {"face=\"Courier\"", "face", 0},
        {"x=abc", "x", 0},
        {"x=-", "x", 0},
        {"x=--5", "x", 0},
        {"x=0x10", "x", 0},
        {"x=", "x", 0},
        {"count", "count", 0},
        {"a==5", "a", 5},
        {"a=5=6", "a", 5},
        {"=5", "5", 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Both outputs start with values that no case expects, so a call that leaves one untouched
        // fails. "x=abc" must write 0, not keep 1234.
        std::string field = "stale";
        std::int16_t value = 1234;
        BitmapFontData::getFieldAndValue(c.item, field, value);
        EXPECT_EQ(field, c.field) << c.item;
        EXPECT_EQ(value, c.value) << c.item << ": have " << value << ", want " << c.value;
    }
}

TEST(BitmapFontDataParse, StringValuesAndTrimQuotes) {
    std::string field, value = "stale";
    BitmapFontData::getFieldAndValue("face=\"Courier\"", field, value);
    EXPECT_EQ(field, "face");
    EXPECT_EQ(value, "\"Courier\"");
    // The value still holds the quoted name from the call before, so this shows that an item
    // without an equals sign clears it.
    BitmapFontData::getFieldAndValue("count", field, value);
    EXPECT_EQ(field, "count");
    EXPECT_EQ(value, "");

    struct Case {
        std::string in, want;
    };
    // The first and last characters go whatever they are, so "abc" becomes "b". One character
    // leaves an empty string, and an empty string must not be cut at all.
    for (const Case& c :
         {Case{"\"Courier\"", "Courier"}, Case{"abc", "b"}, Case{"\"", ""}, Case{"", ""}}) {
        std::string s = c.in;
        BitmapFontData::trimQuotes(s);
        EXPECT_EQ(s, c.want) << "trimQuotes(\"" << c.in << "\")";
    }
}

TEST(BitmapFontDataParse, CharLines) {
    // The id says which glyph to look up afterwards, and glyphCount how many records the parse
    // made. The two differ in purpose: "char x=7 page=2 id=5 y=3" writes x and page to glyph 0 and
    // y to glyph 5, so it makes two records and needs two cases to check both.
    struct Case {
        const char* name;
        const char* descriptor;
        int id;
        Rect want;
        std::size_t glyphCount;
    };
    // clang-format off
    const Case cases[] = {
        {"every key", "char id=65 x=95 y=40 width=10 height=10 xoffset=0 yoffset=5 xadvance=10 " "page=0 chnl=15\n", 65, {95, 40, 10, 10, 0, 5, 10, 0}, 1},
        {"negative offset and clamping", "char id=1 xoffset=-1 x=40000 y=-40000\n", 1, {32767, -32768, 0, 0, -1, 0, 0, 0}, 1},
        {"repeated id starts afresh", "char id=5 x=1 y=2 width=3\nchar id=5 x=9\n", 5, {9, 0, 0, 0, 0, 0, 0, 0}, 1},
        {"repeated id inside one line", "char id=5 x=1 id=5 y=2\n", 5, {0, 2, 0, 0, 0, 0, 0, 0}, 1},
        {"items before id go to glyph 0", "char x=7 page=2 id=5 y=3\n", 0, {7, 0, 0, 0, 0, 0, 0, 2}, 2},
        {"the id's record after items for glyph 0", "char x=7 id=5 y=3\n", 5, {0, 3, 0, 0, 0, 0, 0, 0}, 2},
        {"key without = gives 0", "char id=3 x=5 x\n", 3, {0, 0, 0, 0, 0, 0, 0, 0}, 1},
        {"bad number gives 0", "char id=3 width=wide height=4\n", 3, {0, 0, 0, 4, 0, 0, 0, 0}, 1},
        {"keys are case-sensitive", "char id=3 X=5 Width=2\n", 3, {0, 0, 0, 0, 0, 0, 0, 0}, 1},
        {"unknown keys create nothing", "char chnl=15 letter=A\n", 0, {0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"tabs and runs of spaces", "char\tid=7  \t x=1\t\n", 7, {1, 0, 0, 0, 0, 0, 0, 0}, 1},
        {"kind longer than char", "chars2 id=3 x=5\ncharacter id=4\n", 3, {0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"kind in another case", "Char id=3 x=5\n", 3, {0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"kind not first on its line", " \t char id=3 x=5", 3, {5, 0, 0, 0, 0, 0, 0, 0}, 1},
        {"skipped kinds", "info face=\"Courier New\" id=3 x=5\npage id=0 file=\"x\"\n", 0, {0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"no final line feed, empty lines", "\n\n\nchar id=9 x=2\n\n\nchar id=8", 9, {2, 0, 0, 0, 0, 0, 0, 0}, 2},
    };
    // clang-format on
    for (const Case& c : cases) {
        // A new font for each case, so that a glyph from an earlier descriptor cannot satisfy a
        // later one.
        BitmapFontData font;
        EXPECT_TRUE(font.parseDescriptor(c.descriptor)) << c.name;
        Rect have = rectOf(font.getGlyph(static_cast<std::int16_t>(c.id)));
        EXPECT_EQ(have, c.want) << c.name << ": have " << show(have) << ", want " << show(c.want);
        // Counted after the lookup above on purpose: an unknown id must read as all zeros without
        // gaining a record, or the cases that want 0 glyphs would fail.
        EXPECT_EQ(font.getGlyphs().size(), c.glyphCount) << c.name;
    }
}

TEST(BitmapFontDataParse, KerningLines) {
    // The amount is what stores an entry, under the ids read so far on that line. In "first=3
    // amount=4 second=5" the second id is still 0 when the amount arrives, giving (3,0)=4, and a
    // line with no amount stores nothing.
    struct Case {
        const char* name;
        const char* descriptor;
        Kerning want;
    };
    // clang-format off
    const Case cases[] = {
        {"first, second, amount", "kerning first=65 second=86 amount=-2\n", {{65, 86, -2}}},
        {"a later line replaces", "kerning first=1 second=2 amount=3\nkerning first=1 second=2 " "amount=4\n", {{1, 2, 4}}},
        {"ordered by first then second", "kerning first=2 second=1 amount=1\nkerning first=1 second=9 amount=2\n" "kerning first=1 second=3 amount=3\n", {{1, 3, 3}, {1, 9, 2}, {2, 1, 1}}},
        {"amount before the ids", "kerning amount=5 first=1 second=2\n", {{0, 0, 5}}},
        {"amount after a partial pair", "kerning first=3 amount=4 second=5\n", {{3, 0, 4}}},
        {"no amount, no entry", "kerning first=1 second=2\n", {}},
        {"kind longer than kerning", "kernings first=1 second=2 amount=3\n", {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        BitmapFontData font;
        font.parseDescriptor(c.descriptor);
        Kerning have = kerningOf(font);
        EXPECT_EQ(have, c.want) << c.name << ": have " << show(have) << ", want " << show(c.want);
    }
}

TEST(BitmapFontDataParse, CommonAndCharsLines) {
    BitmapFontData font;
    // Before any common line the inverse width is 1, so it is usable as a factor from the start.
    EXPECT_EQ(font.getInvScaleW(), 1.0f);
    font.parseDescriptor(
        "info face=\"Courier New\" size=20 bold=0 italic=0 charset=\"\" unicode=1\n"
        "common lineHeight=20 base=15 scaleW=256 scaleH=80 pages=1 packed=0 alphaChnl=1\n"
        "chars count=191\n");
    EXPECT_EQ(font.getLineHeight(), 20);
    EXPECT_EQ(font.getBase(), 15);
    EXPECT_EQ(font.getScaleW(), 256);
    EXPECT_EQ(font.getScaleH(), 80);
    // Compared exactly: 1/256 has an exact float value, but 1/80 does not, so the font has to
    // round it to the same float as the division here.
    EXPECT_EQ(font.getInvScaleW(), 1.0f / 256);
    EXPECT_EQ(font.getInvScaleH(), 1.0f / 80);
    EXPECT_EQ(font.getCharCount(), 191);

    // A descriptor without a common line keeps the metrics; the tables still start empty.
    font.parseDescriptor("char id=65 x=95 y=40 width=10 height=10\nkerning first=1 amount=2\n");
    // The parse before this one filled both tables, so there is something to clear. One glyph and
    // no kerning pair may remain.
    font.parseDescriptor("char id=66 x=1\n");
    EXPECT_EQ(font.getLineHeight(), 20);
    EXPECT_EQ(font.getScaleH(), 80);
    EXPECT_EQ(font.getCharCount(), 191);
    EXPECT_EQ(font.getGlyphs().size(), 1u);
    EXPECT_TRUE(font.getKerningPairs().empty());

    // The sizes are not checked before the division: a width of 0 gives positive infinity in float
    // arithmetic, and a height of -4 gives -0.25.
    font.parseDescriptor("common scaleW=0 scaleH=-4\n");
    EXPECT_EQ(font.getInvScaleW(), std::numeric_limits<float>::infinity());
    EXPECT_EQ(font.getInvScaleH(), -0.25f);
}

TEST(BitmapFontDataParse, NullAndEmptyDescriptors) {
    BitmapFontData font;
    font.parseDescriptor("common base=15\nchar id=65 x=1\nkerning first=1 amount=2\n");
    // Null and empty differ. Null is refused and leaves the tables as they were, while an empty
    // string is a valid descriptor that clears both tables and keeps the metrics.
    EXPECT_FALSE(font.parseDescriptor(nullptr));
    EXPECT_EQ(font.getGlyphs().size(), 1u);
    EXPECT_EQ(font.getKerningPairs().size(), 1u);

    EXPECT_TRUE(font.parseDescriptor(""));
    EXPECT_TRUE(font.getGlyphs().empty());
    EXPECT_TRUE(font.getKerningPairs().empty());
    EXPECT_EQ(font.getBase(), 15);
}

TEST(BitmapFontDataParse, CrlfLineEndsReadLikeLineFeeds) {
    // The text opens with an empty line, which becomes a lone carriage return in the other form,
    // and its lines end in numbers such as scaleH=80 and amount=-1, where a carriage return left
    // in the item would sit right after the digits.
    const std::string lf =
        "\ninfo face=\"x\"\ncommon lineHeight=20 base=15 scaleW=256 scaleH=80\nchars count=2\n"
        "char id=32 x=51 y=73 width=3 height=1 xoffset=-1 yoffset=19 xadvance=10 page=0\n"
        "char id=103 x=158 y=28 width=8 height=11 xoffset=1 yoffset=7 xadvance=10 page=0\n"
        "kerning first=32 second=103 amount=-1\n";
    std::string crlf;
    for (char c : lf) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    BitmapFontData a, b;
    a.parseDescriptor(lf.c_str());
    b.parseDescriptor(crlf.c_str());
    // Stops here if the reference parse failed, because the loop below runs over its glyphs and
    // would pass without comparing anything if there were none.
    ASSERT_EQ(a.getGlyphs().size(), 2u);
    for (const auto& [id, glyph] : a.getGlyphs()) {
        EXPECT_EQ(rectOf(b.getGlyph(id)), rectOf(glyph)) << "glyph " << id;
    }
    EXPECT_EQ(b.getGlyphs().size(), a.getGlyphs().size());
    EXPECT_EQ(kerningOf(b), kerningOf(a));
    EXPECT_EQ(b.getLineHeight(), 20);
    EXPECT_EQ(b.getScaleH(), 80);
    EXPECT_EQ(b.getCharCount(), 2);
}

TEST(BitmapFontDataParse, TextureCoordinatesFromTheRectangle) {
    BitmapFontData font;
    font.parseDescriptor("common scaleW=256 scaleH=80\nchar id=65 x=95 y=40 width=10 height=10\n");
    // Needs both the glyph rectangles and the atlas size, so it comes after the parse. Left and
    // right are 95/256 and (95+10)/256, top and bottom 40/80 and (40+10)/80; v grows downward from
    // the atlas's first row.
    font.initUVs();
    const BitmapCharacter& g = font.getGlyph(65);
    EXPECT_EQ(g.uLeft, 95.0f / 256);
    EXPECT_EQ(g.vTop, 0.5f);
    EXPECT_EQ(g.uRight, 105.0f / 256);
    EXPECT_EQ(g.vBottom, 0.625f);
}

// ---------------------------------------------------------------------------------------------
// Text width, without GL
// ---------------------------------------------------------------------------------------------

TEST(BitmapFontDataWidth, AdvancesKerningAndScale) {
    // Monospace at 10 pixels over printable ASCII, plus glyph 233 and two kerning pairs.
    std::string descriptor = "common lineHeight=20 base=15 scaleW=256 scaleH=80\n";
    // Only xadvance is given, since the width of a text comes from advances and kerning, not from
    // the glyph rectangles.
    for (int id = 32; id < 127; ++id) {
        descriptor += "char id=" + std::to_string(id) + " xadvance=10\n";
    }
    descriptor += "char id=233 xadvance=10\n";
    // The second pair has 0 as its first id, which stands for the missing predecessor of a text's
    // first character.
    descriptor += "kerning first=65 second=86 amount=-3\nkerning first=0 second=66 amount=5\n";
    BitmapFontData font;
    EXPECT_EQ(font.getTextWidth("abc"), 0) << "before any font is loaded";
    font.parseDescriptor(descriptor.c_str());

    // The advances and kerning are summed, multiplied by the horizontal scale and rounded. "AV"
    // gives 10 + 10 - 3 = 17, "B" alone gives 10 + 5 = 15, and "a" at 0.25 gives 2.5, which
    // becomes 3. The 39 characters of the hint give 390. Bytes above 127 must be taken as
    // unsigned, or 0xE9 would turn into a negative id and miss glyph 233.
    struct Case {
        const char* name;
        const char* text;
        float sx, sy;
        int want;
    };
    const char* hint = "Press SPACE to change subdivision level";
    // clang-format off
    const Case cases[] = {
        {"hint text", hint, 1, 1, 390},
        {"hint text at 1.5", hint, 1.5f, 1.5f, 585},
        {"empty text", "", 1, 1, 0},
        {"null text", nullptr, 1, 1, 0},
        {"line feed and tab add nothing", "a\n\tb", 1, 1, 20},
        {"byte 0xE9 is glyph 233", "\xe9t\xe9", 1, 1, 30},
        {"kerning under (previous, current)", "AV", 1, 1, 17},
        {"kerning pair is ordered", "VA", 1, 1, 20},
        {"first character kerns against id 0", "B", 1, 1, 15},
        {"scale y plays no part", "ab", 1, 3, 20},
        {"rounds half up", "a", 0.25f, 1, 3},
        {"rounds to nearest", "a", 0.12f, 1, 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Set for every case, even at 1, because the font is shared and keeps the scale of the
        // case before.
        font.setScale(c.sx, c.sy);
        int have = font.getTextWidth(c.text);
        EXPECT_EQ(have, c.want) << c.name << ": have " << have << ", want " << c.want;
    }
}

// ---------------------------------------------------------------------------------------------
// Drawing in a real context
// ---------------------------------------------------------------------------------------------

constexpr int frameSize =
    32;  // the frame buffer is frameSize x frameSize pixels, one per window unit

// A 10 x 4 atlas (a width that is not a multiple of 4, so the rows must be read tightly packed):
// columns 0-3 full ink; column 4 ink only in row 0 (the top-left texel of glyph V); column 6 row 0
// at half coverage (glyph h); the rest empty.
const unsigned char atlas[4 * 10] = {
    255, 255, 255, 255, 255, 0, 128, 0, 0, 0,  //
    255, 255, 255, 255, 0,   0, 0,   0, 0, 0,  //
    255, 255, 255, 255, 0,   0, 0,   0, 0, 0,  //
    255, 255, 255, 255, 0,   0, 0,   0, 0, 0,
};

// base 4: a glyph with yoffset 0 and height 4 rests on the baseline.
const char* const descriptor =
    "common lineHeight=6 base=4 scaleW=10 scaleH=4\n"
    "char id=65 x=0 y=0 width=4 height=4 xoffset=0 yoffset=0 xadvance=5 page=0\n"   // A
    "char id=103 x=0 y=0 width=4 height=4 xoffset=0 yoffset=2 xadvance=5 page=0\n"  // g
    "char id=111 x=0 y=0 width=4 height=4 xoffset=2 yoffset=0 xadvance=5 page=0\n"  // o
    "char id=86 x=4 y=0 width=2 height=2 xoffset=0 yoffset=0 xadvance=5 page=0\n"   // V
    "char id=104 x=6 y=0 width=1 height=1 xoffset=0 yoffset=0 xadvance=5 page=0\n"  // h
    "char id=32 x=7 y=0 width=3 height=1 xoffset=0 yoffset=3 xadvance=5 page=0\n"   // space
    "char id=80 x=0 y=0 width=4 height=4 xoffset=0 yoffset=0 xadvance=5 page=1\n"   // P
    "char id=201 x=0 y=0 width=4 height=4 xoffset=0 yoffset=0 xadvance=5 page=0\n"
    "kerning first=65 second=65 amount=1\n";

// The GL driver keeps allocations until the process ends, and tests/lsan.supp names its libraries;
// but glfwTerminate unloads them, after which the leak report cannot name them any more. Keeping
// every loaded library loaded lets the suppressions apply.
void pinLoadedLibraries() {
#ifdef __linux__
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            // The main program is listed with an empty name and has no library to pin.
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
                // RTLD_NOLOAD brings in nothing new; it only finds libraries already in memory.
                // RTLD_NODELETE then marks them so that a later dlclose, such as the ones inside
                // glfwTerminate, leaves them mapped.
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            }
            // Zero lets the walk continue; another value would end it at the first library.
            return 0;
        },
        nullptr);
#endif
}

// Gives each test its own window, context and frame buffer, so GL state left by one test cannot
// reach the next. The order in SetUp matters: the hints come before the window, the context is
// made current before glad loads, and glad loads before the first GL call.
class BitmapFontDataGL : public ::testing::Test {
protected:
    void SetUp() override {
        // Runs before each test. When GLFW is already initialised the call returns success at
        // once, and after a test that called glfwTerminate it starts the library again.
        ASSERT_TRUE(glfwInit()) << "no display: run the GL tests under xvfb-run";
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window = glfwCreateWindow(frameSize, frameSize, "BitmapFontDataTest", nullptr, nullptr);
        ASSERT_NE(window, nullptr) << "no OpenGL 3.3 core context";
        glfwMakeContextCurrent(window);
        ASSERT_NE(gladLoadGL(glfwGetProcAddress), 0);

        // Drawing goes to a texture rather than to the window, because the pixels of a hidden
        // window's own buffer are not guaranteed to be kept and could not be read back reliably.
        glGenTextures(1, &colorId);
        glBindTexture(GL_TEXTURE_2D, colorId);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, frameSize, frameSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &fboId);
        glBindFramebuffer(GL_FRAMEBUFFER, fboId);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorId, 0);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        glViewport(0, 0, frameSize, frameSize);
        clear(0, 0, 0);
    }

    void TearDown() override {
        // The pointer is null when SetUp stopped before creating a window, or when the test
        // destroyed the window itself. The deletes below need the context, so they come before the
        // window goes.
        if (window != nullptr) {
            glDeleteFramebuffers(1, &fboId);
            glDeleteTextures(1, &colorId);
            glfwDestroyWindow(window);
        }
        // GLFW stays initialised for the next test: an X server resets when its last client
        // leaves, and a connection made during the reset fails.
    }

    void clear(float r, float g, float b) {
        // Drawing text leaves blending on. Switching it off here makes each draw turn it on
        // itself, and lets a test tell from the flag whether a draw took place.
        glDisable(GL_BLEND);
        glClearColor(r, g, b, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // Pixels bottom row first, 4 bytes each.
    std::vector<unsigned char> readPixels() {
        std::vector<unsigned char> pixels(frameSize * frameSize * 4);
        // Pixel (x, y) starts at byte (y * frameSize + x) * 4, with y counted upward like the text
        // coordinates. Four bytes per pixel also fit the default row alignment, so the rows have
        // no padding.
        glReadPixels(0, 0, frameSize, frameSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    // A failed assertion here leaves only this helper, not the test that called it.
    void loadTestFont(BitmapFontData& font) {
        ASSERT_TRUE(font.loadFont(descriptor, atlas));
        // With the window size equal to the frame buffer, one text unit is one pixel, which the
        // expected boxes rely on.
        font.setWindowSize(frameSize, frameSize);
    }

    // A test that destroys the window must set this back to null, or TearDown would use it again.
    GLFWwindow* window = nullptr;
    GLuint colorId = 0;
    GLuint fboId = 0;
};

struct Box {
    int x0, y0, x1, y1;  // pixels x0 <= x < x1, y0 <= y < y1
};

// Compares every pixel's ink (red above half) with the union of the boxes; reports the first few
// pixels that differ.
std::string inkMismatches(const std::vector<unsigned char>& pixels, const std::vector<Box>& boxes) {
    // An empty result means that all pixels match, so callers compare with "" and the failure
    // message then carries the list of differences.
    std::ostringstream s;
    int mismatches = 0;
    for (int y = 0; y < frameSize; ++y) {
        for (int x = 0; x < frameSize; ++x) {
            bool want = false;
            for (const Box& b : boxes) {
                want = want || (x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1);
            }
            bool have = pixels[(y * frameSize + x) * 4] > 127;
            // The count goes up for every differing pixel, but only the first four are written
            // out; the total follows when there are more.
            if (have != want && ++mismatches <= 4) {
                s << " (" << x << "," << y << ") have " << (have ? "ink" : "none") << ", want "
                  << (want ? "ink" : "none") << ";";
            }
        }
    }
    if (mismatches > 4) {
        s << " ... " << mismatches << " pixels differ";
    }
    return s.str();
}

TEST_F(BitmapFontDataGL, GlyphsLandOnThePixelsTheirMetricsGive) {
    BitmapFontData font;
    loadTestFont(font);
    // A row names the angle and the scale only where they are not 0 and 1.
    struct Case {
        const char* name;
        // The pen origin is moved by a half and truncated: 10.5 becomes 11 and 20.2 becomes 20.
        // For -0.7 the sum is -0.2, which truncates to 0 and not to -1.
        float x, y;
        const char* text;
        // A glyph's top is the pen's y plus base minus yoffset. For "g" at y = 10 that is 10 + 4 -
        // 2 = 12, and its height of 4 puts the bottom at 8. For "V" at (5, 5) the quad spans y 7
        // to 9 and only its top-left texel has ink, which leaves pixel (5, 8).
        std::vector<Box> want;
        // The full advance including kerning, not the extent of the ink: "AA" is 5 + 1 + 5 = 11,
        // though its ink ends after 10. The line feed in "A\nA" breaks the kerning pair, so that
        // one is 10. A glyph without ink still counts, and a missing one adds nothing.
        int width;
        // In degrees, counterclockwise about the pen origin. At 90 the second A, 6 units along the
        // line, starts 6 pixels higher at y = 22, and both extend to the left of x = 16. The width
        // stays 11, as the angle plays no part in it.
        float angle = 0, sx = 1, sy = 1;
    };
    // clang-format off
    const Case cases[] = {
        {"pen origin rounds half up", 10.5f, 20.2f, "A", {{11, 20, 15, 24}}, 5},
        {"negative fraction truncates toward zero", -0.7f, 0, "A", {{0, 0, 4, 4}}, 5},
        {"descender reaches below the baseline", 20, 10, "g", {{20, 8, 24, 12}}, 5},
        {"xoffset shifts the quad", 3, 3, "o", {{5, 3, 9, 7}}, 5},
        {"advance plus kerning", 2, 2, "AA", {{2, 2, 6, 6}, {8, 2, 12, 6}}, 11},
        {"line feed: no ink, no advance", 2, 2, "A\nA", {{2, 2, 6, 6}, {7, 2, 11, 6}}, 10},
        {"atlas row 0 is the glyph's top", 5, 5, "V", {{5, 8, 6, 9}}, 5},
        {"space draws empty texels", 2, 2, " A", {{7, 2, 11, 6}}, 10},
        {"page without a texture still advances", 2, 2, "PA", {{7, 2, 11, 6}}, 10},
        {"byte 0xC9 is glyph 201", 2, 2, "\xc9", {{2, 2, 6, 6}}, 5},
        {"missing glyph draws nothing", 2, 2, "Z", {}, 0},
        {"empty text draws nothing", 2, 2, "", {}, 0},
        {"scale stretches from the pen origin", 4, 4, "A", {{4, 4, 12, 8}}, 10, 0, 2, 1},
        {"angle 90 runs upward", 16, 16, "AA", {{12, 16, 16, 20}, {12, 22, 16, 26}}, 11, 90},
    };
    // clang-format on
    for (const Case& c : cases) {
        clear(0, 0, 0);
        // The font keeps its angle and scale between draws, so each case sets both, also where
        // they are the defaults.
        font.setAngle(c.angle);
        font.setScale(c.sx, c.sy);
        int width = font.drawText(c.x, c.y, c.text);
        EXPECT_EQ(width, c.width) << c.name;
        EXPECT_EQ(font.getTextWidth(c.text), c.width) << c.name;
        EXPECT_EQ(inkMismatches(readPixels(), c.want), "") << c.name;
    }
}

TEST_F(BitmapFontDataGL, ColourTimesCoverageBlendsOverTheFrame) {
    BitmapFontData font;
    loadTestFont(font);
    // The result is ink times alpha plus background times one minus alpha, where alpha is the
    // colour's alpha times the atlas coverage. For "h" the coverage is 128/255, so yellow over
    // blue gives about 128 in red and green and 255 - 128 = 127 in blue.
    struct Case {
        const char* name;
        std::array<float, 3> background;
        float color[4];
        const char* text;  // drawn at (0, 0); pixel (0, 3) is in the top row of A and of h
        std::array<int, 3> want;
    };
    // clang-format off
    const Case cases[] = {
        {"white ink", {0, 0, 1}, {1, 1, 1, 1}, "A", {255, 255, 255}},
        {"colour multiplies the white sample", {0, 0, 0}, {1, 0.5f, 0, 1}, "A", {255, 128, 0}},
        {"colour alpha blends", {0, 0, 1}, {1, 0, 0, 0.5f}, "A", {128, 0, 128}},
        {"coverage is alpha", {0, 0, 1}, {1, 1, 0, 1}, "h", {128, 128, 127}},
    };
    // clang-format on
    for (const Case& c : cases) {
        clear(c.background[0], c.background[1], c.background[2]);
        font.setColor(c.color);
        font.setColor(static_cast<const float*>(nullptr));  // leaves the colour as it was
        font.drawText(0, 0, c.text);
        std::vector<unsigned char> pixels = readPixels();
        // Both glyphs have yoffset 0, so with the baseline at 0 and base 4 their top row is y = 3.
        // The pointer is at byte 3 * 32 * 4 = 384.
        const unsigned char* p = &pixels[(3 * frameSize + 0) * 4];
        for (int i = 0; i < 3; ++i) {
            // One step of tolerance, because half intensity is 127.5 and may be rounded either
            // way.
            EXPECT_NEAR(p[i], c.want[i], 1)
                << c.name << ": channel " << i << " have " << int(p[i]) << ", want " << c.want[i];
        }
    }
}

TEST_F(BitmapFontDataGL, DrawLeavesBlendingOnAndUnbindsTheRest) {
    BitmapFontData font;
    loadTestFont(font);
    // A unit other than 0 is made active first, so that the check below shows the draw selecting
    // unit 0.
    glActiveTexture(GL_TEXTURE3);
    // Even with no characters to draw, a loaded font goes through its GL setup and cleanup, so the
    // state checks below apply.
    EXPECT_EQ(font.drawText(1, 1, ""), 0);

    GLint value = -1;
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    glGetIntegerv(GL_BLEND_SRC_RGB, &value);
    EXPECT_EQ(value, GL_SRC_ALPHA);
    glGetIntegerv(GL_BLEND_DST_RGB, &value);
    EXPECT_EQ(value, GL_ONE_MINUS_SRC_ALPHA);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
    EXPECT_EQ(value, GL_TEXTURE0);
    glGetIntegerv(GL_CURRENT_PROGRAM, &value);
    EXPECT_EQ(value, 0);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &value);
    EXPECT_EQ(value, 0);
    // This query reads the active unit, which the check above has just shown to be unit 0.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(BitmapFontDataGL, NothingIsDrawnBeforeAFontIsLoaded) {
    BitmapFontData font;
    font.setWindowSize(frameSize, frameSize);
    EXPECT_EQ(font.drawText(2, 2, "A"), 0);
    // SetUp's clear turned blending off and a draw with a loaded font turns it on, so finding it
    // still off shows that the call returned before touching GL.
    EXPECT_FALSE(glIsEnabled(GL_BLEND)) << "drawText made GL calls without a font";
    EXPECT_EQ(inkMismatches(readPixels(), {}), "");
}

TEST_F(BitmapFontDataGL, LoadingAgainReplacesTheAtlas) {
    BitmapFontData font;
    EXPECT_FALSE(font.loadFont(nullptr, atlas));
    EXPECT_FALSE(font.loadFont(descriptor, nullptr));
    EXPECT_TRUE(font.getTextureIds().empty());

    loadTestFont(font);
    ASSERT_EQ(font.getTextureIds().size(), 1u);
    // The name is kept because the font's own list will hold only the new texture after the next
    // successful load.
    GLuint first = font.getTextureIds()[0];

    EXPECT_FALSE(font.loadFont(nullptr, atlas));
    EXPECT_EQ(font.getTextureIds(), std::vector<std::uint32_t>{first}) << "null leaves the font";
    EXPECT_EQ(font.getGlyphs().size(), 8u);

    // This descriptor has no common line, so the atlas size of 10 x 4 and the base from the first
    // load still apply when the new glyph is placed and its texture coordinates are computed.
    EXPECT_TRUE(font.loadFont("char id=66 x=1 width=4 height=4 xadvance=5\n", atlas));
    ASSERT_EQ(font.getTextureIds().size(), 1u);
    EXPECT_FALSE(glIsTexture(first)) << "the first atlas texture was not deleted";
    EXPECT_TRUE(glIsTexture(font.getTextureIds()[0]));
    EXPECT_EQ(font.getGlyphs().size(), 1u);
    EXPECT_TRUE(font.getKerningPairs().empty());
    EXPECT_EQ(font.getBase(), 4) << "metrics the descriptor does not set stay";

    // The new glyph B reads the atlas at x = 1: full ink over columns 1-3, none at column 4's
    // lower rows.
    EXPECT_EQ(font.drawText(2, 2, "B"), 5);
    // Atlas columns 1 to 4 land on x = 2 to 5. The single inked texel of column 4 is in row 0, the
    // top of the glyph, which is pixel row 2 + 4 - 1 = 5.
    EXPECT_EQ(inkMismatches(readPixels(), {{2, 2, 5, 6}, {5, 5, 6, 6}}), "");
}

TEST_F(BitmapFontDataGL, EmbeddedFontDrawsTheHintLine) {
    BitmapFontData font;
    ASSERT_TRUE(font.loadFont(fontCourier20, bitmapCourier20));
    EXPECT_EQ(font.getGlyphs().size(), 191u);
    EXPECT_TRUE(font.getKerningPairs().empty());
    EXPECT_EQ(font.getLineHeight(), 20);
    EXPECT_EQ(font.getBase(), 15);
    EXPECT_EQ(font.getScaleW(), 256);
    EXPECT_EQ(font.getScaleH(), 80);
    EXPECT_EQ(font.getInvScaleW(), 1.0f / 256);
    EXPECT_EQ(font.getInvScaleH(), 1.0f / 80);
    EXPECT_EQ(font.getCharCount(), 191);

    const char* hint = "Press SPACE to change subdivision level";
    font.setWindowSize(frameSize, frameSize);
    // The line is far wider than the 32-pixel frame and is mostly clipped, but the returned width
    // is still that of the whole text: 39 characters at 10 each.
    EXPECT_EQ(font.drawText(1, 4, hint), 390);
    EXPECT_EQ(font.getTextWidth(hint), 390);
    // Some ink, and none above the top of the line (15 above the baseline at y = 4).
    std::vector<unsigned char> pixels = readPixels();
    int ink = 0, above = 0;
    for (int y = 0; y < frameSize; ++y) {
        for (int x = 0; x < frameSize; ++x) {
            bool lit = pixels[(y * frameSize + x) * 4] > 127;
            ink += lit;
            // Row 19 is the first one above the line. A glyph placed too high or upside down could
            // put ink there.
            above += lit && y >= 4 + 15;
        }
    }
    // A loose lower bound, enough to show that glyphs were drawn without tying the test to their
    // exact shapes.
    EXPECT_GT(ink, 20);
    EXPECT_EQ(above, 0);

    font.setScale(1.5f, 1.5f);
    EXPECT_EQ(font.drawText(1, 4, hint), 585);
    EXPECT_EQ(font.getTextWidth(hint), 585);
}

// The destructor's GL calls, seen through glad's entry points: a GL call without a current
// context is undefined, and Mesa happens to ignore it, so the calls themselves are counted.
int deleteCalls = 0;
// The wrappers below capture nothing, as they must convert to plain function pointers, so the
// original entry points and the count are kept in globals.
PFNGLDELETETEXTURESPROC realDeleteTextures = nullptr;
PFNGLDELETEPROGRAMPROC realDeleteProgram = nullptr;

// Calls through glad go via these pointers, so replacing them also catches the font's own calls.
// Calling this twice without stopCountingDeletes in between would save the wrappers as the real
// functions, and they would then call themselves without end. Only texture and program deletes are
// counted.
void countDeletes() {
    deleteCalls = 0;
    realDeleteTextures = glad_glDeleteTextures;
    realDeleteProgram = glad_glDeleteProgram;
    glad_glDeleteTextures = [](GLsizei n, const GLuint* ids) {
        ++deleteCalls;
        realDeleteTextures(n, ids);
    };
    glad_glDeleteProgram = [](GLuint id) {
        ++deleteCalls;
        realDeleteProgram(id);
    };
}

// Puts the entry points back but leaves the count, so that it can be checked afterwards.
void stopCountingDeletes() {
    glad_glDeleteTextures = realDeleteTextures;
    glad_glDeleteProgram = realDeleteProgram;
}

TEST_F(BitmapFontDataGL, DestructorReleasesUnlessToldTheObjectsAreGone) {
    GLuint texture = 0;
    {
        BitmapFontData font;
        loadTestFont(font);
        texture = font.getTextureIds()[0];
        // Installed as the last step of the scope, so that only the destructor's calls are
        // counted.
        countDeletes();
    }
    stopCountingDeletes();
    EXPECT_EQ(deleteCalls, 2) << "one texture and the program";
    EXPECT_FALSE(glIsTexture(texture));

    {
        BitmapFontData font;
        loadTestFont(font);
        texture = font.getTextureIds()[0];
        // The font drops its GL names without deleting the objects, so the texture survives the
        // destructor and this test has to delete it itself at the end.
        font.forgetGLObjects();
        EXPECT_TRUE(font.getTextureIds().empty());
        EXPECT_EQ(font.getGlyphs().size(), 8u) << "the font tables stay";
        countDeletes();
    }
    stopCountingDeletes();
    EXPECT_EQ(deleteCalls, 0) << "GL calls for forgotten objects";
    EXPECT_TRUE(glIsTexture(texture));
    glDeleteTextures(1, &texture);
}

// As the Application's instance at process end: the windowing library took the context and its
// objects with it (and may have unloaded the driver), and the owner said so.
TEST_F(BitmapFontDataGL, DestructorAfterTheWindowingLibraryIsGone) {
    // Held by pointer so that the destructor can be run at a chosen moment, after the context is
    // gone.
    auto font = std::make_unique<BitmapFontData>();
    loadTestFont(*font);
    // The fixture's objects are deleted while the context still exists, and the null pointer below
    // keeps TearDown from deleting them a second time.
    glDeleteFramebuffers(1, &fboId);
    glDeleteTextures(1, &colorId);
    glfwDestroyWindow(window);
    window = nullptr;
    // Must come before glfwTerminate, since only libraries that are still loaded can be pinned.
    pinLoadedLibraries();
    glfwTerminate();

    // Has to come before the reset; otherwise the destructor would still hold names to delete and
    // would call GL without a context.
    font->forgetGLObjects();
    countDeletes();
    font.reset();
    stopCountingDeletes();
    EXPECT_EQ(deleteCalls, 0) << "GL calls after the windowing library is gone";
}

}  // namespace
