// The temporary files of the exports in progress (not installed), for a program that should
// leave none behind when a signal stops it: its handler calls removeTemporaryFiles, which only
// unlinks the paths registered here. The program installs the handlers and decides what the
// stop says and which status it ends with; the library installs none.
// The registry is a fixed number of fixed buffers, since a handler may not allocate: a slot is
// taken (free -> filling), its path copied, then published (-> ready); the handler reads only
// ready slots.
#ifndef CUBESPHERE_TEMPORARY_FILES_H
#define CUBESPHERE_TEMPORARY_FILES_H

#include <signal.h>

#include <string>

namespace cubesphere {

// The signals a program may stop on with removeTemporaryFiles in its handler: SIGINT, SIGTERM,
// SIGHUP and SIGXFSZ. The writers hold them off while a temporary file appears or disappears and
// while targets are replaced (SignalHold), so that a handler never sees half of such a step.
constexpr int stopSignalCount = 4;
extern const int stopSignals[stopSignalCount];

// Removes every registered temporary file; true when one was there. Async-signal-safe.
bool removeTemporaryFiles();

// The slot now holding path, or -1 when every slot is taken or the path does not fit (the file
// is then written all the same, only not removed by a signal).
int publishTemporary(const std::string& path);

// Frees the slot (and sets it to -1); nothing for -1.
void withdrawTemporary(int& slot);

// Holds off the stop signals in this thread for its lifetime.
class SignalHold {
public:
    SignalHold();
    ~SignalHold();
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;

private:
    sigset_t before;
};

}  // namespace cubesphere

#endif
