// A GL program that loses one block of its own on purpose. The sanitizer build runs it as a test
// (tests/CMakeLists.txt) with the options of every GL test and a cold shader cache: the test
// passes only when LeakSanitizer reports exactly this block and nothing else, so it shows that
// the driver suppressions and the leak checker's settings hide none of the project's leaks.
// It draws one triangle first, so that llvmpipe compiles shaders with LLVM before the check.
#include <glad/gl.h>
// glad's header comes first: it provides the GL declarations that GLFW would otherwise include.
#include <GLFW/glfw3.h>

#include <cstdio>

namespace {

// The size the test looks for in the leak report.
constexpr int plantedBytes = 12345;

// Written through a volatile pointer so that the compiler keeps the allocation.
char* volatile planted = nullptr;

const char* vertexSource = R"(#version 330 core
void main() {
    vec2 corners[3] = vec2[](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
    gl_Position = vec4(corners[gl_VertexID], 0.0, 1.0);
})";

const char* fragmentSource = R"(#version 330 core
out vec4 colour;
void main() { colour = vec4(1.0, 0.5, 0.25, 1.0); })";

GLuint compile(GLenum type, const char* source) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// One full-window triangle through a freshly linked program; true when its colour arrived.
bool drawTriangle() {
    GLuint program = glCreateProgram();
    GLuint vertex = compile(GL_VERTEX_SHADER, vertexSource);
    GLuint fragment = compile(GL_FRAGMENT_SHADER, fragmentSource);
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glUseProgram(program);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    unsigned char pixel[4] = {};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return pixel[0] == 255 && pixel[1] > 100 && pixel[1] < 155;
}

}  // namespace

int main() {
    if (!glfwInit()) {
        std::puts("no display: run under xvfb-run");
        return 1;
    }
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(16, 16, "PlantedLeak", nullptr, nullptr);
    if (window == nullptr) {
        std::puts("no OpenGL 3.3 core context");
        return 1;
    }
    glfwMakeContextCurrent(window);
    if (gladLoadGL(glfwGetProcAddress) == 0 || !drawTriangle()) {
        std::puts("the triangle was not drawn");
        return 1;
    }
    std::puts("triangle drawn");

    planted = new char[plantedBytes];
    planted = nullptr;

    // The window goes, GLFW stays initialised: the driver stays loaded, as in the GL tests.
    glfwDestroyWindow(window);
    return 0;
}
