// Counts the frames of the real program for the soak and memcheck runs. Preloaded into the
// program, it stands in for GLFW's glfwSwapBuffers: it adds one to a 64-bit counter and passes
// the call on. The counter lives in a shared mapping of the file named by CUBESPHERE_FRAME_COUNT
// (8 bytes, native byte order), so the test reads the live count while the program runs; without
// that variable nothing is counted. Built without sanitizers: it runs inside the program but is
// not the code under test.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

struct GLFWwindow;

namespace {

using SwapBuffers = void (*)(GLFWwindow*);

volatile std::uint64_t* openCounter() {
    const char* path = std::getenv("CUBESPHERE_FRAME_COUNT");
    if (!path)
        return nullptr;
    const int file = open(path, O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (file < 0)
        return nullptr;
    void* mapped = MAP_FAILED;
    if (ftruncate(file, sizeof(std::uint64_t)) == 0)
        mapped = mmap(nullptr, sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    close(file);  // the mapping keeps the file
    return mapped == MAP_FAILED ? nullptr : static_cast<volatile std::uint64_t*>(mapped);
}

}  // namespace

extern "C" void glfwSwapBuffers(GLFWwindow* window) {
    // The program swaps from its one thread only.
    static const SwapBuffers next =
        reinterpret_cast<SwapBuffers>(dlsym(RTLD_NEXT, "glfwSwapBuffers"));
    static volatile std::uint64_t* const counter = openCounter();
    next(window);
    if (counter)
        *counter = *counter + 1;
}
