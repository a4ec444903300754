#include "TemporaryFiles.h"

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <mutex>
#include <vector>

namespace cubesphere {

const int stopSignals[stopSignalCount] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};

namespace {

struct Registered {
    int folder = AT_FDCWD;
    std::string name;  // empty for a free slot
};

// Changed only inside steps, under the mutex between threads; the handler reads it
// only once no step is underway and none can begin, so it takes no lock.
std::mutex registryMutex;
std::vector<Registered> registry;

std::atomic<int> stepsUnderway{0};
std::atomic<bool> stopping{false};
// The steps this thread is inside: a nested step belongs to the one around it.
thread_local int admittedDepth = 0;

}  // namespace

bool removeTemporaryFiles() {
    // Sequentially consistent with the steps' own increment and check: either a step sees the
    // bar and stays out, or this loop sees the step and waits for it.
    stopping.store(true);
    while (stepsUnderway.load() != 0) {
        const timespec pause = {0, 1000000};
        nanosleep(&pause, nullptr);
    }
    bool removed = false;
    for (const Registered& entry : registry) {
        if (!entry.name.empty()) {
            removed = unlinkat(entry.folder, entry.name.c_str(), 0) == 0 || removed;
        }
    }
    return removed;
}

int publishTemporary(const std::string& name, int folder) {
    if (name.empty() || name.size() >= PATH_MAX) {
        return -1;
    }
    SignalHold hold;
    const std::lock_guard<std::mutex> lock(registryMutex);
    for (std::size_t k = 0; k < registry.size(); ++k) {
        if (registry[k].name.empty()) {
            registry[k] = {folder, name};
            return int(k);
        }
    }
    registry.push_back({folder, name});
    return int(registry.size() - 1);
}

void withdrawTemporary(int& slot) {
    if (slot < 0) {
        return;
    }
    SignalHold hold;
    const std::lock_guard<std::mutex> lock(registryMutex);
    registry[std::size_t(slot)] = {};
    slot = -1;
}

SignalHold::SignalHold() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : stopSignals) {
        sigaddset(&held, signal);
    }
    pthread_sigmask(SIG_BLOCK, &held, &before);
    stepsUnderway.fetch_add(1);
    if (admittedDepth == 0 && stopping.load()) {
        // The handler is removing the files and the program ends next: a step begun now could
        // only leave something behind, so this thread waits for the end.
        stepsUnderway.fetch_sub(1);
        for (;;) {
            pause();
        }
    }
    ++admittedDepth;
}

SignalHold::~SignalHold() {
    --admittedDepth;
    stepsUnderway.fetch_sub(1);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace cubesphere
