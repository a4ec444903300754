#include "TemporaryFiles.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>

namespace cubesphere {

const int stopSignals[stopSignalCount] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};

namespace {

constexpr int slotCount = 8;
enum SlotState { slotFree, slotFilling, slotReady };
struct TemporarySlot {
    std::atomic<int> state;
    char path[PATH_MAX];
};
TemporarySlot temporarySlots[slotCount];

}  // namespace

bool removeTemporaryFiles() {
    bool removed = false;
    for (TemporarySlot& slot : temporarySlots) {
        if (slot.state.load() == slotReady) {
            removed = unlink(slot.path) == 0 || removed;
        }
    }
    return removed;
}

int publishTemporary(const std::string& path) {
    if (path.size() >= PATH_MAX) {
        return -1;
    }
    for (int k = 0; k < slotCount; ++k) {
        int expected = slotFree;
        if (temporarySlots[k].state.compare_exchange_strong(expected, slotFilling)) {
            std::memcpy(temporarySlots[k].path, path.c_str(), path.size() + 1);
            temporarySlots[k].state.store(slotReady);
            return k;
        }
    }
    return -1;
}

void withdrawTemporary(int& slot) {
    if (slot >= 0) {
        temporarySlots[slot].state.store(slotFree);
        slot = -1;
    }
}

SignalHold::SignalHold() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : stopSignals) {
        sigaddset(&held, signal);
    }
    pthread_sigmask(SIG_BLOCK, &held, &before);
}

SignalHold::~SignalHold() {
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace cubesphere
