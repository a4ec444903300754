// BMP files into the middle sphere's 2D texture and the right sphere's cube map.
#include "Platform.h"

#include <cstring>
#include <iostream>
#include <new>
#include <string>

#include "Application.h"
#include "Bmp.h"

namespace {

// The texture format, equal to the internal format, for a picture's bits per pixel; 0 when the
// bit count has no format here (16 bits, for instance).
GLenum formatFor(int bitCount) {
    switch (bitCount) {
        case 8:
            return GL_RED;
        case 24:
            return GL_RGB;
        case 32:
            return GL_RGBA;
        default:
            return 0;
    }
}

// Uploads level 0 of `target` from the picture's red-first rows, top row first. The rows are
// tightly packed; one whose byte size is not a multiple of 4 is read with alignment 1, so every
// width works, and the alignment goes back to the 4 the rest of the program expects.
void uploadImage(GLenum bindTarget, GLenum imageTarget, GLenum format, const Image::Bmp& bmp) {
    const long rowBytes = long(bmp.getWidth()) * (bmp.getBitCount() / 8);
    const bool aligned = rowBytes % 4 == 0;
    if (!aligned)
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (format == GL_RED) {
        // A grey picture: one channel, sampled as (L, L, L, 1).
        const GLint swizzle[] = {GL_RED, GL_RED, GL_RED, GL_ONE};
        Platform::texImageOneChannel(bindTarget, imageTarget, GLint(format), bmp.getWidth(),
                                     bmp.getHeight(), bmp.getDataRGB(), swizzle);
    } else {
        glTexImage2D(imageTarget, 0, GLint(format), bmp.getWidth(), bmp.getHeight(), 0, format,
                     GL_UNSIGNED_BYTE, bmp.getDataRGB());
    }
    if (!aligned)
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

}  // namespace

// Silent on failure, unlike loadCubemap: the middle sphere then shows plainly that it has no
// texture (only its highlight), while a cube map missing one face of six would not say which.
unsigned int loadTexture(const char* fileName, bool wrap) {
    Image::Bmp bmp;
    if (!bmp.read(fileName))
        return 0;
    const GLenum format = formatFor(bmp.getBitCount());
    if (format == 0)
        return 0;

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    const GLint wrapMode = wrap ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapMode);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapMode);
    uploadImage(GL_TEXTURE_2D, GL_TEXTURE_2D, format, bmp);
    glGenerateMipmap(GL_TEXTURE_2D);
    return texture;
}

unsigned int loadCubemap(const char* fileName) {
    // The digit goes in front of the extension: "cubemap.bmp" gives cubemap0.bmp .. cubemap5.bmp.
    // The split is at the last dot even when it lies in a directory part ("./name").
    const char* dot = std::strrchr(fileName, '.');
    if (!dot) {
        std::cout << "Incorrect file name (no extension)" << std::endl;
        return 0;
    }
    // The six names come first, so that running out of memory for them leaves no texture
    // behind; the pictures themselves report that through Bmp::read.
    std::string faceNames[6];
    try {
        for (int i = 0; i < 6; ++i)
            faceNames[i] = std::string(fileName, dot) + char('0' + i) + dot;
    } catch (const std::bad_alloc&) {
        std::cout << "Not enough memory for the cube-map file names" << std::endl;
        return 0;
    }

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_CUBE_MAP, texture);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);

    // Faces +X, -X, +Y, -Y, +Z, -Z; the first one that fails ends the load, and the partly
    // filled texture is deleted rather than left behind unnamed (deleting it also unbinds it).
    for (int i = 0; i < 6; ++i) {
        const std::string& faceName = faceNames[i];
        Image::Bmp bmp;
        if (!bmp.read(faceName.c_str())) {
            std::cout << "Failed to open " << faceName << std::endl;
            glDeleteTextures(1, &texture);
            return 0;
        }
        const GLenum format = formatFor(bmp.getBitCount());
        if (format == 0) {
            std::cout << "Not supported bitmap format" << std::endl;
            glDeleteTextures(1, &texture);
            return 0;
        }
        uploadImage(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, format, bmp);
    }
    glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    return texture;
}
