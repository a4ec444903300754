// The font descriptor reader, the text program, vertex array and atlas textures, and drawText.
#include "BitmapFontData.h"

#include "Platform.h"

#include <cmath>
#include <cstring>

#include "ShaderLog.h"

namespace {

// The fallback that getGlyph returns by reference for an unknown id. It has static storage, so
// that reference stays valid whatever happens to the glyph table.
const BitmapCharacter emptyGlyph;

// Formatted stream input of a 16-bit integer, without a stream: leading whitespace, an optional
// sign, decimal digits up to the first other character; no number gives 0, out of range gives the
// nearest limit.
std::int16_t toInt16(const std::string& s) {
    std::size_t i = 0;
    // The length passed to memchr leaves out the array's terminating zero, so a zero byte in the
    // string is not skipped as whitespace.
    while (i < s.size() && std::memchr(DEFAULT_DELIMITER, s[i], sizeof(DEFAULT_DELIMITER) - 1)) {
        ++i;
    }
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    // A long is wide enough even at 32 bits: the last step that may still grow starts from at most
    // 32768 and gives at most 327689. For "400000" the value reaches 40000, stops growing while
    // the loop passes the remaining digit, and is clamped to 32767 below.
    long magnitude = 0;
    bool anyDigit = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        anyDigit = true;
        if (magnitude <= 32768) {  // saturate: anything larger clamps the same way
            magnitude = magnitude * 10 + (s[i] - '0');
        }
    }
    if (!anyDigit) {
        return 0;
    }
    // The sign is applied before clamping because the range is not symmetric: "-32768" is kept as
    // it is, while "32768" becomes 32767.
    long value = negative ? -magnitude : magnitude;
    if (value > 32767) {
        return 32767;
    }
    if (value < -32768) {
        return -32768;
    }
    return static_cast<std::int16_t>(value);
}

}  // namespace

// Shared 80-byte staging area for one quad. glBufferData copies it during the call, so drawText
// can overwrite it for the next glyph straight away.
float BitmapFontData::quadVertices[20] = {};

// GL never hands out 0 as an object name, so the zero names mean "not made yet"; initShader,
// initVBO and releaseGLObjects all test for that.
BitmapFontData::BitmapFontData()
    : lineHeight(0),
      base(0),
      scaleW(0),
      scaleH(0),
      invScaleW(1.0f),
      invScaleH(1.0f),
      charCount(0),
      textVboId(0),
      textVaoId(0),
      textProgId(0),
      uniformMvp(0),
      uniformDiffuse(0),
      uniformMap0(0),
      color{1, 1, 1, 1},
      scale{1, 1},
      angle(0) {}

BitmapFontData::~BitmapFontData() {
    releaseGLObjects();
    glyphs.clear();
    kerningPairs.clear();
}

void BitmapFontData::releaseGLObjects() {
    // One remaining name is enough to enter. The others may still be 0, which the glDelete calls
    // silently ignore.
    if (!textureIds.empty() || textVboId || textVaoId || textProgId) {
        deleteTextures();
        glDeleteBuffers(1, &textVboId);
        glDeleteVertexArrays(1, &textVaoId);
        glDeleteProgram(textProgId);
    }
    // Clearing the names makes a second release harmless: the destructor finds nothing left to
    // delete after an explicit call.
    forgetGLObjects();
}

// The uniform locations are left as they are: with textProgId at 0, the next initShader builds a
// new program and looks them up again.
void BitmapFontData::forgetGLObjects() {
    textureIds.clear();
    textVboId = 0;
    textVaoId = 0;
    textProgId = 0;
}

// ----------------------------------------------------------------------------------------------
// Descriptor reading
// ----------------------------------------------------------------------------------------------

bool BitmapFontData::loadFont(const char* descriptor, const unsigned char* bitmap) {
    if (descriptor == nullptr || bitmap == nullptr) {
        return false;
    }
    initShader();  // a failed build is logged there; the font still loads
    initVBO();
    // Runs before the new atlas is added, so the vector then holds exactly one texture, at index
    // 0, and only glyphs whose page is 0 are drawn.
    deleteTextures();
    parseDescriptor(descriptor);
    // Must follow the parse: the upload takes its size from the scaleW and scaleH that parseCommon
    // has just stored.
    textureIds.push_back(generateTexture(bitmap));
    // Needs both the glyph rectangles and the inverse atlas size, so it also comes after the
    // parse.
    initUVs();
    return true;
}

bool BitmapFontData::parseDescriptor(const char* descriptor) {
    if (descriptor == nullptr) {
        return false;
    }
    kerningPairs.clear();
    glyphs.clear();
    // Two tokenizers work nested: this one cuts lines, `items` cuts one line into fields. Blank
    // lines yield no token and so do not end the loop, and the carriage return of a CRLF line end
    // is dropped as an item delimiter.
    Tokenizer lines(descriptor, "\n");
    Tokenizer items;
    for (std::string line = lines.next(); !line.empty(); line = lines.next()) {
        items.set(line, DEFAULT_DELIMITER);
        // A line of nothing but spaces gives an empty kind, which matches no branch and is
        // skipped.
        std::string kind = items.next();
        if (kind == "common") {
            parseCommon(items);
        } else if (kind == "chars") {
            parseCharacterCount(items);
        } else if (kind == "char") {
            parseCharacter(items);
        } else if (kind == "kerning") {
            parseKerning(items);
        }
        // "info", "page" and every other kind are skipped.
    }
    return true;
}

void BitmapFontData::parseCommon(Tokenizer& tokenizer) {
    std::string field;
    std::int16_t value;
    for (std::string item = tokenizer.next(); !item.empty(); item = tokenizer.next()) {
        getFieldAndValue(item, field, value);
        if (field == "lineHeight") {
            lineHeight = value;
        } else if (field == "base") {
            base = value;
        } else if (field == "scaleW") {
            // Each dimension refreshes its own inverse at once, so the two stay in step whatever
            // the order of the fields. For example, scaleW=256 gives invScaleW 0.00390625.
            scaleW = value;
            invScaleW = 1.0f / scaleW;  // zero gives an infinite inverse: no usable glyph, no fault
        } else if (field == "scaleH") {
            scaleH = value;
            invScaleH = 1.0f / scaleH;
        }
    }
}

void BitmapFontData::parseCharacterCount(Tokenizer& tokenizer) {
    std::string field;
    std::int16_t value;
    for (std::string item = tokenizer.next(); !item.empty(); item = tokenizer.next()) {
        getFieldAndValue(item, field, value);
        if (field == "count") {
            charCount = value;
        }
    }
}

void BitmapFontData::parseCharacter(Tokenizer& tokenizer) {
    std::string field;
    std::int16_t value;
    std::int16_t id = 0;  // items before "id" go to glyph 0
    for (std::string item = tokenizer.next(); !item.empty(); item = tokenizer.next()) {
        getFieldAndValue(item, field, value);
        // Selects the field to write. It starts as null for each item, so an unknown key such as
        // "chnl" stores nothing, and "id" is handled entirely in its own branch.
        std::int16_t BitmapCharacter::*member = nullptr;
        if (field == "id") {
            id = value;
            glyphs[id] = BitmapCharacter();  // a repeated id starts afresh
        } else if (field == "x") {
            member = &BitmapCharacter::x;
        } else if (field == "y") {
            member = &BitmapCharacter::y;
        } else if (field == "width") {
            member = &BitmapCharacter::width;
        } else if (field == "height") {
            member = &BitmapCharacter::height;
        } else if (field == "xoffset") {
            member = &BitmapCharacter::xoffset;
        } else if (field == "yoffset") {
            member = &BitmapCharacter::yoffset;
        } else if (field == "xadvance") {
            member = &BitmapCharacter::xadvance;
        } else if (field == "page") {
            member = &BitmapCharacter::page;
        }
        if (member != nullptr) {
            // The subscript creates the glyph if it is absent, so the entry exists even when a
            // line gives a field before any id.
            glyphs[id].*member = value;
        }
    }
}

// The pair is ordered: "first=65 second=86 amount=-2" stores -2 under (65, 86) and leaves (86, 65)
// alone. A repeated pair overwrites the earlier amount.
void BitmapFontData::parseKerning(Tokenizer& tokenizer) {
    std::string field;
    std::int16_t value;
    KerningKey pair(0, 0);  // "amount" lands under the part of the pair read so far
    for (std::string item = tokenizer.next(); !item.empty(); item = tokenizer.next()) {
        getFieldAndValue(item, field, value);
        if (field == "first") {
            pair.first = value;
        } else if (field == "second") {
            pair.second = value;
        } else if (field == "amount") {
            kerningPairs[pair] = value;
        }
    }
}

// Since the tokenizer skips leading delimiters, "=5" gives the field "5" and an empty value, not
// an empty field. Quotes around a value are kept.
void BitmapFontData::getFieldAndValue(const std::string& item, std::string& field,
                                      std::string& value) {
    Tokenizer tokenizer(item, "=");
    field = tokenizer.next();
    value = tokenizer.next();
}

// Text that does not start as a number reads as 0: "x=-3" gives -3, but a value that opens with a
// quote gives 0. Callers can therefore convert each item before they know whether its key matters.
void BitmapFontData::getFieldAndValue(const std::string& item, std::string& field,
                                      std::int16_t& value) {
    std::string text;
    getFieldAndValue(item, field, text);
    value = toInt16(text);
}

void BitmapFontData::trimQuotes(std::string& str) {
    // Handles short strings apart because size() - 2 is unsigned and would wrap for lengths 0 and
    // 1. A seven-character quoted word keeps its middle five.
    if (str.size() <= 2) {
        str.clear();
    } else {
        str = str.substr(1, str.size() - 2);
    }
}

// Uses find, not the subscript, so looking up an unknown character never adds an entry. A
// reference to a found glyph lasts until parseDescriptor next clears the table.
const BitmapCharacter& BitmapFontData::getGlyph(std::int16_t id) const {
    auto found = glyphs.find(id);
    return found == glyphs.end() ? emptyGlyph : found->second;
}

std::int16_t BitmapFontData::getKerning(std::int16_t first, std::int16_t second) const {
    // Fonts without kerning skip the map search that would otherwise run for each character.
    if (kerningPairs.empty()) {
        return 0;
    }
    auto found = kerningPairs.find(KerningKey(first, second));
    return found == kerningPairs.end() ? 0 : found->second;
}

// ----------------------------------------------------------------------------------------------
// GL objects
// ----------------------------------------------------------------------------------------------

// The text shaders. The vertex shader places the quad in clip space; the fragment shader takes
// the colour and scales its alpha by the glyph coverage, which the atlas's swizzle (1, 1, 1, red)
// delivers as the sample's alpha.
namespace {

// Only comments and white space may come before #version, which is why the leading newline and
// comment line are allowed. Locations 0 and 1 must match the attribute pointers set in initVBO.
const char* const vsSource = R"(
// text vertex shader
#version 330
uniform mat4 matrixModelViewProjection;
layout(location = 0) in vec3 vertexPosition;
layout(location = 1) in vec2 vertexTexCoord;
out vec2 texCoord0;
void main()
{
    texCoord0 = vertexTexCoord;
    gl_Position = matrixModelViewProjection * vec4(vertexPosition, 1.0);
}
)";

// The uniform names here and in the vertex shader must match the strings that initShader looks up;
// a mismatch gives location -1, and GL ignores values set there.
const char* const fsSource = R"(
// text fragment shader
#version 330
uniform vec4 materialDiffuse;
uniform sampler2D map0;
in vec2 texCoord0;
out vec4 fragColor;
void main()
{
    fragColor = texture(map0, texCoord0) * materialDiffuse;
}
)";

}  // namespace

bool BitmapFontData::initShader() {
    if (textProgId != 0) {
        return true;
    }
    GLuint vsId = glCreateShader(GL_VERTEX_SHADER);
    GLuint fsId = glCreateShader(GL_FRAGMENT_SHADER);
    // The name is stored before anything compiles, so a failed build also counts as done and later
    // calls return true at the top.
    textProgId = glCreateProgram();

    Platform::shaderSource(vsId, vsSource);
    Platform::shaderSource(fsId, fsSource);
    glCompileShader(vsId);
    glCompileShader(fsId);

    printCompileLog(vsId, "Vertex Shader Log");
    printCompileLog(fsId, "Fragment Shader Log");

    glAttachShader(textProgId, vsId);
    glAttachShader(textProgId, fsId);
    glLinkProgram(textProgId);

    glUseProgram(textProgId);
    uniformMvp = glGetUniformLocation(textProgId, "matrixModelViewProjection");
    uniformDiffuse = glGetUniformLocation(textProgId, "materialDiffuse");
    uniformMap0 = glGetUniformLocation(textProgId, "map0");
    glUseProgram(0);

    // The shaders are still attached, so GL only marks them for deletion and frees them with the
    // program. Deleting the program in releaseGLObjects is then enough.
    glDeleteShader(vsId);
    glDeleteShader(fsId);

    return printLinkLog(textProgId, "GLSL Program Log");
}

void BitmapFontData::initVBO() {
    if (textVaoId == 0) {
        glGenVertexArrays(1, &textVaoId);
    }
    // Bound before the attribute calls because the vertex array records them, along with the
    // buffer bound at each glVertexAttribPointer call.
    glBindVertexArray(textVaoId);
    if (textVboId == 0) {
        glGenBuffers(1, &textVboId);
    }
    glBindBuffer(GL_ARRAY_BUFFER, textVboId);
    glBufferData(GL_ARRAY_BUFFER, sizeof(quadVertices), quadVertices, GL_DYNAMIC_DRAW);

    // Five floats per vertex make a stride of 20 bytes: the position at byte 0, the texture
    // coordinates at byte 12.
    const GLsizei stride = 5 * sizeof(float);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(3 * sizeof(float)));

    glBindVertexArray(0);
    // The array buffer binding is not part of the vertex array, so drawText has to bind the buffer
    // again before each upload.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

std::uint32_t BitmapFontData::generateTexture(const unsigned char* bitmap) {
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Clamping keeps filtering at the atlas border from blending in texels of the opposite edge.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    // The atlas rows are tightly packed. With the usual unpack alignment of 4, a width that is
    // not a multiple of 4 would make GL read padded rows, past the end of the caller's bytes; so
    // the upload uses alignment 1 and puts the caller's setting back.
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};  // white, coverage as alpha
    Platform::texImageOneChannel(GL_TEXTURE_2D, GL_TEXTURE_2D, GL_R8, scaleW, scaleH, bitmap,
                                 swizzle);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);

    glBindTexture(GL_TEXTURE_2D, 0);
    return id;
}

void BitmapFontData::initUVs() {
    for (auto& entry : glyphs) {
        BitmapCharacter& g = entry.second;
        // Turns texels into 0 to 1 coordinates. With x 64, width 16 and scaleW 256, uLeft is 0.25
        // and uRight 0.3125. The sums are done in int, so x + width cannot overflow 16 bits.
        g.uLeft = g.x * invScaleW;
        g.vTop = g.y * invScaleH;
        g.uRight = (g.x + g.width) * invScaleW;
        g.vBottom = (g.y + g.height) * invScaleH;
    }
}

void BitmapFontData::deleteTextures() {
    for (GLuint id : textureIds) {
        glDeleteTextures(1, &id);
    }
    // Once the list is empty, drawText returns 0 at its first test until a new atlas is loaded.
    textureIds.clear();
}

// ----------------------------------------------------------------------------------------------
// Drawing
// ----------------------------------------------------------------------------------------------

void BitmapFontData::setWindowSize(int width, int height) {
    // A zero size (a minimised window) gives an infinite scale; nothing is drawn in a window of
    // that size anyway.
    projection = windowOrtho(width, height);
}

// Only stores the value; drawText sends it to the shader, so a change affects the next call and
// not text already drawn.
void BitmapFontData::setColor(float r, float g, float b, float a) {
    color[0] = r;
    color[1] = g;
    color[2] = b;
    color[3] = a;
}

void BitmapFontData::setColor(const float* rgba) {
    if (rgba != nullptr) {
        setColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    }
}

void BitmapFontData::setColor(const Vector4& rgba) {
    setColor(rgba.x, rgba.y, rgba.z, rgba.w);
}

void BitmapFontData::setScale(float sx, float sy) {
    scale[0] = sx;
    scale[1] = sy;
}

void BitmapFontData::setScale(const Vector2& s) {
    setScale(s.x, s.y);
}

void BitmapFontData::setAngle(float degrees) {
    angle = degrees;
}

// Repeats the pen arithmetic of drawText, so a change to advance or kerning must be made in both.
// The horizontal scale counts, the angle does not: an advance sum of 25 at scale 1.5 is 37.5 and
// returns 38.
int BitmapFontData::getTextWidth(const char* text) const {
    if (text == nullptr) {
        return 0;
    }
    int width = 0;
    std::int16_t previous = 0;
    // Reading the bytes as unsigned gives ids 1 to 255. Through a signed char, byte 0xE9 would
    // look up -23 instead of 233.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        std::int16_t id = *p;
        width += getKerning(previous, id) + getGlyph(id).xadvance;
        previous = id;
    }
    return static_cast<int>(width * scale[0] + 0.5f);
}

int BitmapFontData::drawText(float x, float y, const char* text) {
    if (text == nullptr || textureIds.empty()) {
        return 0;
    }
    // glUniform calls act on the program in use, so this has to come before the uniforms are set.
    glUseProgram(textProgId);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    // Rotated about the pen origin, then scaled, then moved to the origin rounded to whole
    // pixels. std::trunc rounds toward zero like an integer conversion, without its overflow.
    Matrix4 model;
    model.rotate(angle, 0, 0, 1);
    model.scale(scale[0], scale[1], 1);
    // For example, x = 10.7 becomes 11.2 and then 11, so unrotated text at scale 1 has its glyph
    // edges on whole pixels.
    model.translate(std::trunc(x + 0.5f), std::trunc(y + 0.5f), 0);
    Matrix4 mvp = projection * model;
    // Matrix and colour are the same for the whole line, so they are set once here and the loop
    // changes only vertices and texture.
    glUniformMatrix4fv(uniformMvp, 1, GL_FALSE, mvp.get());
    glUniform4fv(uniformDiffuse, 1, color);
    glUniform1i(uniformMap0, 0);
    glBindVertexArray(textVaoId);

    int pen = 0;
    // The first character is looked up with 0 as its left neighbour, so it is shifted only if the
    // font holds a pair (0, id).
    std::int16_t previous = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        std::int16_t id = *p;
        const BitmapCharacter& g = getGlyph(id);
        int k = getKerning(previous, id);
        // A glyph on a page without a texture draws nothing, and still advances.
        if (g.page >= 0 && static_cast<std::size_t>(g.page) < textureIds.size()) {
            // Kerning moves this glyph and the pen alike. With pen 20, kerning -2, xoffset 1 and
            // xadvance 10, the left edge is 19 and the next pen 28.
            float left = static_cast<float>(pen + k + g.xoffset);
            // y grows upwards from the baseline at 0. With base 26, yoffset 6 and height 20, top
            // is 20 and bottom 0, so the glyph stands on the baseline; a larger height gives a
            // negative bottom, as for a descender.
            float top = static_cast<float>(base - g.yoffset);
            float right = left + g.width;
            float bottom = top - g.height;
            // One 80-byte upload per glyph: the overlay's two hundred glyphs a frame need no
            // batching.
            float* v = quadVertices;
            // The order left pair, then right pair is what a four-vertex strip needs: the two
            // triangles share the diagonal from bottom left to top right. vTop goes with the upper
            // edge because row 0 of the atlas is the top of the picture.
            v[0] = left, v[1] = top, v[2] = 0, v[3] = g.uLeft, v[4] = g.vTop;         // top left
            v[5] = left, v[6] = bottom, v[7] = 0, v[8] = g.uLeft, v[9] = g.vBottom;   // bottom left
            v[10] = right, v[11] = top, v[12] = 0, v[13] = g.uRight, v[14] = g.vTop;  // top right
            v[15] = right, v[16] = bottom, v[17] = 0, v[18] = g.uRight, v[19] = g.vBottom;
            glBindBuffer(GL_ARRAY_BUFFER, textVboId);
            glBufferData(GL_ARRAY_BUFFER, sizeof(quadVertices), quadVertices, GL_DYNAMIC_DRAW);
            // Binds to texture unit 0, made active above, which is the unit the map0 uniform
            // names.
            glBindTexture(GL_TEXTURE_2D, textureIds[g.page]);
            Platform::drawTriangleStrip(4);
        }
        // The pen stays in unscaled font pixels throughout; the matrix scales the picture and the
        // return statement scales the width.
        pen += k + g.xadvance;
        previous = id;
    }

    glBindTexture(GL_TEXTURE_2D, 0);
    glBindVertexArray(0);
    glUseProgram(0);
    return static_cast<int>(pen * scale[0] + 0.5f);
}
