// TemporaryFiles: what a stop signal's handler removes is exactly the unfinished files of the
// exports in progress, and the library leaves the signals to the program.
#include "TemporaryFiles.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cubesphere/MeshExport.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path scratch(const char* name) {
    const fs::path dir =
        fs::path(::testing::TempDir()) /
        ("TemporaryFilesTest." + std::string(name) + "." + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

}  // namespace

// What a child process reports with its status: removeTemporaryFiles is for a handler whose
// program ends next, so each test that calls it does so in a child. 0 when every check held,
// else the number of the first that failed.
int statusOfChild(int (*checks)(const fs::path&), const fs::path& dir) {
    const pid_t child = fork();
    if (child == 0) {
        _exit(checks(dir));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Published files go, withdrawn ones and unregistered ones stay, however many were published
// (the handler needs no fixed buffers); the result says whether one went, so that the
// handler's line says "removed" only then; once it has run, an export in another thread changes
// no file.
TEST(TemporaryFiles, RemovesOnlyWhatIsPublished) {
    const fs::path dir = scratch("Removes");
    constexpr int published = 20;  // more than an OBJ and its material of eight threads
    for (int k = 0; k < published; ++k) {
        std::ofstream(dir / ("p" + std::to_string(k) + ".tmp")) << "part";
    }
    for (const char* name : {"b.tmp", "c.tmp"}) {
        std::ofstream(dir / name) << "part";
    }
    int slots[published];
    for (int k = 0; k < published; ++k) {
        slots[k] =
            cubesphere::publishTemporary((dir / ("p" + std::to_string(k) + ".tmp")).string());
        ASSERT_GE(slots[k], 0);
    }
    int b = cubesphere::publishTemporary((dir / "b.tmp").string());
    ASSERT_GE(b, 0);
    cubesphere::withdrawTemporary(b);
    EXPECT_EQ(b, -1);
    EXPECT_EQ(cubesphere::publishTemporary(std::string(PATH_MAX, 'x')), -1);

    const int failed = statusOfChild(
        [](const fs::path& folder) {
            if (!cubesphere::removeTemporaryFiles()) {
                return 1;
            }
            // Nothing left to remove: a second signal's line does not claim a removal.
            if (cubesphere::removeTemporaryFiles()) {
                return 2;
            }
            // An export begun now waits for the program's end, and writes nothing meanwhile.
            std::thread([folder] {
                std::string error;
                cubesphere::exportMesh(Cubesphere(1, 1, false), (folder / "after.obj").string(), "",
                                       error);
            }).detach();
            usleep(200000);
            return 0;
        },
        dir);
    EXPECT_EQ(failed, 0);
    std::vector<std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"b.tmp", "c.tmp"}))
        << left.size() << " entries: the 20 published ones removed, nothing new";
    for (int& slot : slots) {
        cubesphere::withdrawTemporary(slot);
    }
    fs::remove_all(dir);
}

// An export installs no handler and leaves the stop signals unblocked: what a signal does is
// the program's choice.
TEST(TemporaryFiles, ExportLeavesTheSignalsToTheProgram) {
    const fs::path dir = scratch("Signals");
    struct sigaction before[cubesphere::stopSignalCount];
    for (int k = 0; k < cubesphere::stopSignalCount; ++k) {
        ASSERT_EQ(sigaction(cubesphere::stopSignals[k], nullptr, &before[k]), 0);
    }
    std::string error;
    ASSERT_TRUE(
        cubesphere::exportMesh(Cubesphere(1, 1, false), (dir / "s.obj").string(), "", error))
        << error;
    sigset_t blocked;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &blocked), 0);
    for (int k = 0; k < cubesphere::stopSignalCount; ++k) {
        const int signal = cubesphere::stopSignals[k];
        struct sigaction now {};
        ASSERT_EQ(sigaction(signal, nullptr, &now), 0);
        EXPECT_EQ(now.sa_handler, before[k].sa_handler) << strsignal(signal);
        EXPECT_FALSE(sigismember(&blocked, signal)) << strsignal(signal);
    }
    fs::remove_all(dir);
}
