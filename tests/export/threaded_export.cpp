// A program using the export library from several threads, as FileReplacementTest stops it:
//   threaded_export FOLDER THREADS
// Each thread writes FOLDER/tK.obj with its material tK.mtl again and again, at levels 4 and 5
// in turn, the level in both files' comment; SIGTERM's handler removes the unfinished files
// (cubesphere::removeTemporaryFiles) and ends the program with status 143. Each pair on disk
// must then be one export's, and no temporary or kept file may stay. It prints "writing" once
// every thread has finished one export, so that a signal finds files old and new.
#include <signal.h>
#include <unistd.h>

#include <cubesphere/Cubesphere.h>
#include <cubesphere/MeshExport.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "TemporaryFiles.h"

namespace {

std::atomic<int> started{0};

void onTerm(int) {
    cubesphere::removeTemporaryFiles();
    _exit(143);
}

void writeAgainAndAgain(const std::string& path) {
    const Cubesphere spheres[2] = {Cubesphere(1, 4, false), Cubesphere(1, 5, false)};
    for (int round = 0;; ++round) {
        const int level = 4 + round % 2;
        std::string error;
        if (!cubesphere::exportMesh(cubesphere::getMeshArrays(spheres[round % 2]), path,
                                    "level " + std::to_string(level), "p.bmp", error)) {
            std::fprintf(stderr, "threaded_export: %s\n", error.c_str());
            std::exit(1);
        }
        if (round == 0) {
            ++started;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: threaded_export FOLDER THREADS\n");
        return 2;
    }
    struct sigaction action {};
    action.sa_handler = onTerm;
    sigaction(SIGTERM, &action, nullptr);
    const int count = std::atoi(argv[2]);
    std::vector<std::thread> threads;
    for (int k = 0; k < count; ++k) {
        threads.emplace_back(writeAgainAndAgain,
                             std::string(argv[1]) + "/t" + std::to_string(k) + ".obj");
    }
    while (started < count) {
        usleep(1000);
    }
    std::printf("writing\n");
    std::fflush(stdout);
    for (std::thread& thread : threads) {
        thread.join();
    }
}
