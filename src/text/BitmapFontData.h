// BitmapFontData: a bitmap font (one glyph atlas plus an AngelCode BMFont text descriptor) and the
// drawing of single lines of text with it, one alpha-blended textured quad per character. The
// Application owns one instance, loads its embedded font into it once the GL context exists and
// draws the information overlay with it every frame.
//
// Data model: `glyphs` maps a glyph id to its rectangle in the atlas (pixels, row 0 = first row
// of the atlas data), its placement metrics and its texture coordinates; `kerningPairs` maps an
// ordered pair of ids to the extra advance between them. An id or pair without an entry reads as
// the empty glyph or 0. A text is 8-bit and zero-terminated, one byte per character: each byte,
// read as unsigned, is a glyph id; no byte is special, so a text is always one line. Coordinates
// are window pixels with the origin at the bottom-left corner; a text position is the left end
// of its baseline. The object owns its tables and its GL objects (program, vertex array, one-quad
// buffer, atlas textures); the atlas pixels given to loadFont are needed only during the call.
//
// The constructor makes no GL call, so the object may exist before any context does. Every other
// operation that touches GL needs the context current on the calling thread; so does the
// destructor while the object holds GL names. An owner that destroys the context first (the
// Application's glfwTerminate, before its global font is destroyed at exit) calls
// forgetGLObjects: the objects died with the context, and the destructor then makes no GL call.
// `quadVertices` is shared by all instances: two instances never draw at the same time.
#ifndef BITMAP_FONT_DATA_H
#define BITMAP_FONT_DATA_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Matrices.h"
#include "Tokenizer.h"
#include "Vectors.h"

// One glyph: eight values read from the descriptor, then four texture coordinates derived from
// them when the atlas is set up. All zero is the empty glyph: it draws nothing and does not move
// the pen.
struct BitmapCharacter {
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t width = 0;
    std::int16_t height = 0;
    std::int16_t xoffset = 0;  // from the pen to the rectangle's left edge
    std::int16_t yoffset = 0;  // from the top of the line (`base` above the baseline) down
    std::int16_t xadvance = 0;
    std::int16_t page = 0;  // index into the atlas textures
    float uLeft = 0;
    float vTop = 0;
    float uRight = 0;
    float vBottom = 0;
};

class BitmapFontData {
public:
    using KerningKey = std::pair<std::int16_t, std::int16_t>;  // (first id, second id)

    BitmapFontData();
    ~BitmapFontData();  // deletes the GL objects it still names
    // The object owns GL names: a copy would delete them twice.
    BitmapFontData(const BitmapFontData&) = delete;
    BitmapFontData& operator=(const BitmapFontData&) = delete;

    // Replaces the loaded font; the atlas holds scaleW x scaleH bytes, one per texel, as the
    // descriptor gives them. False, with nothing changed and no GL call, if either is null.
    bool loadFont(const char* descriptor, const unsigned char* bitmap);
    // The GL-free part of loadFont: empties both tables and reads the descriptor into them and
    // into the metrics. The metrics a descriptor does not set keep their values. False if null.
    bool parseDescriptor(const char* descriptor);

    void setWindowSize(int width, int height);
    void setColor(float r, float g, float b, float a);
    void setColor(const float* rgba);  // a null pointer leaves the colour as it was
    void setColor(const Vector4& rgba);
    void setScale(float sx, float sy);
    void setScale(const Vector2& s);
    void setAngle(float degrees);  // counter-clockwise about the pen origin

    // Width in pixels that drawText returns for the same text; 0 for a null text. No GL call.
    int getTextWidth(const char* text) const;
    // Draws one line with its pen origin at (x, y) rounded to whole pixels and returns its width.
    // Draws nothing and returns 0 before a font is loaded. Leaves blending enabled.
    int drawText(float x, float y, const char* text);

    std::int16_t getLineHeight() const { return lineHeight; }
    std::int16_t getBase() const { return base; }
    std::int16_t getScaleW() const { return scaleW; }
    std::int16_t getScaleH() const { return scaleH; }
    float getInvScaleW() const { return invScaleW; }
    float getInvScaleH() const { return invScaleH; }
    std::int16_t getCharCount() const { return charCount; }
    const std::vector<std::uint32_t>& getTextureIds() const { return textureIds; }
    const std::map<std::int16_t, BitmapCharacter>& getGlyphs() const { return glyphs; }
    const std::map<KerningKey, std::int16_t>& getKerningPairs() const { return kerningPairs; }
    const BitmapCharacter& getGlyph(std::int16_t id) const;  // the empty glyph if absent
    std::int16_t getKerning(std::int16_t first, std::int16_t second) const;  // 0 if absent

    // Builds the text program once per object, even if that build failed.
    bool initShader();
    // Builds the vertex array and buffer once; uploads `quadVertices` on every call.
    void initVBO();
    // Creates one atlas texture of scaleW x scaleH texels and returns its name.
    std::uint32_t generateTexture(const unsigned char* bitmap);
    // Glyphs created after this call keep zero texture coordinates.
    void initUVs();
    // Forgets the names of the program, vertex array, buffer and atlas textures without a GL call,
    // for an owner whose context, and every object in it, is gone. The font tables stay.
    void forgetGLObjects();
    // Deletes them and forgets their names; the next loadFont makes them again.
    void releaseGLObjects();

    // Cut an item "key=value" at "=": anything after a second "=" is ignored, no "=" gives an
    // empty value. The numeric value reads as formatted stream input does: an optional sign and
    // decimal digits up to the first other character, 0 without a leading number, clamped to
    // -32768 ... 32767.
    static void getFieldAndValue(const std::string& item, std::string& field, std::string& value);
    static void getFieldAndValue(const std::string& item, std::string& field, std::int16_t& value);
    // Drops the first and the last character, whatever they are; an empty string stays empty.
    static void trimQuotes(std::string& str);

    // Each reads the rest of its line, the tokenizer being just after the kind word, and writes
    // only the font members.
    void parseCommon(Tokenizer& tokenizer);
    void parseCharacterCount(Tokenizer& tokenizer);
    void parseCharacter(Tokenizer& tokenizer);
    void parseKerning(Tokenizer& tokenizer);

private:
    void deleteTextures();

    std::int16_t lineHeight;
    std::int16_t base;
    std::int16_t scaleW;
    std::int16_t scaleH;
    float invScaleW;
    float invScaleH;
    std::int16_t charCount;  // recorded only
    std::vector<std::uint32_t> textureIds;
    std::map<std::int16_t, BitmapCharacter> glyphs;
    std::map<KerningKey, std::int16_t> kerningPairs;

    std::uint32_t textVboId;
    std::uint32_t textVaoId;
    std::uint32_t textProgId;
    std::int32_t uniformMvp;
    std::int32_t uniformDiffuse;
    std::int32_t uniformMap0;
    float color[4];
    float scale[2];
    float angle;
    Matrix4 projection;

    // One quad, four vertices of (x, y, z, u, v): scratch that drawText rewrites for each glyph.
    static float quadVertices[20];
};

#endif
