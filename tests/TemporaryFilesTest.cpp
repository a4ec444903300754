// TemporaryFiles: what a stop signal's handler removes is exactly the unfinished files of the
// exports in progress, and the library leaves the signals to the program.
#include "TemporaryFiles.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cubesphere/MeshExport.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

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

// Published files go, withdrawn ones and unregistered ones stay; the result says whether one
// went, so that the handler's line says "removed" only then.
TEST(TemporaryFiles, RemovesOnlyWhatIsPublished) {
    const fs::path dir = scratch("Removes");
    for (const char* name : {"a.tmp", "b.tmp", "c.tmp"}) {
        std::ofstream(dir / name) << "part";
    }
    int a = cubesphere::publishTemporary((dir / "a.tmp").string());
    int b = cubesphere::publishTemporary((dir / "b.tmp").string());
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_NE(a, b);
    cubesphere::withdrawTemporary(b);
    EXPECT_EQ(b, -1);

    EXPECT_TRUE(cubesphere::removeTemporaryFiles());
    EXPECT_FALSE(fs::exists(dir / "a.tmp"));
    EXPECT_TRUE(fs::exists(dir / "b.tmp"));
    EXPECT_TRUE(fs::exists(dir / "c.tmp"));
    // Nothing left to remove: a second signal's line does not claim a removal.
    EXPECT_FALSE(cubesphere::removeTemporaryFiles());

    cubesphere::withdrawTemporary(a);
    EXPECT_EQ(cubesphere::publishTemporary(std::string(PATH_MAX, 'x')), -1);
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
