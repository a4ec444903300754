/*
 * Reads the compile or link status back from GL and, on failure, fetches the info log into a stack
 * buffer for one shared printer.
 */
#include "ShaderLog.h"

#include "Platform.h"

#include <iostream>

namespace {

constexpr GLsizei logSize = 2048;

void printLog(const char* title, const char* log) {
    std::cout << "===== " << title << " =====\n" << log << std::endl;
}

}  // namespace

bool printCompileLog(unsigned int shader, const char* title) {
    // A query that raises a GL error leaves this untouched, so an invalid name counts as failure.
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_TRUE)
        return true;
    char log[logSize] = "";
    glGetShaderInfoLog(shader, logSize, nullptr, log);
    printLog(title, log);
    return false;
}

bool printLinkLog(unsigned int program, const char* title) {
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == GL_TRUE)
        return true;
    // Starts as an empty string, so printing stays defined if GL writes nothing.
    char log[logSize] = "";
    glGetProgramInfoLog(program, logSize, nullptr, log);
    printLog(title, log);
    return false;
}
