// The temporary files of the exports in progress (not installed), for a program that should
// leave none behind when a signal stops it: its handler calls removeTemporaryFiles, which only
// unlinks the files registered here. The program installs the handlers and decides what the
// stop says and which status it ends with; the library installs none.
// Every step that changes the files or the registry (a temporary file made and registered, one
// removed, the targets of an export replaced) runs inside a SignalHold. removeTemporaryFiles
// first bars new steps, then waits until the steps underway in every thread are done, and only
// then reads the registry: a handler never sees half of a step, whichever thread it runs in, and
// the registry (any number of files) needs no fixed buffers for it.
#ifndef CUBESPHERE_TEMPORARY_FILES_H
#define CUBESPHERE_TEMPORARY_FILES_H

#include <fcntl.h>
#include <signal.h>

#include <string>

namespace cubesphere {

// The signals a program may stop on with removeTemporaryFiles in its handler: SIGINT, SIGTERM,
// SIGHUP and SIGXFSZ. A step holds them off in its own thread, so that the handler, which waits
// for the steps, never runs in the thread it would wait for.
constexpr int stopSignalCount = 4;
extern const int stopSignals[stopSignalCount];

// Removes every registered temporary file; true when one was there. Async-signal-safe, for the
// handler of a stop signal of a program that ends next: the exports underway in other threads
// finish the step they are in, and wait at their next one for the program's end.
bool removeTemporaryFiles();

// The slot now holding the file name in the folder (a descriptor, or AT_FDCWD for a path), or
// -1 when the name cannot be unlinked (PATH_MAX or longer). The folder must stay open until the
// slot is withdrawn.
int publishTemporary(const std::string& name, int folder = AT_FDCWD);

// Frees the slot (and sets it to -1); nothing for -1.
void withdrawTemporary(int& slot);

// One step: the stop signals held off in this thread, and removeTemporaryFiles kept waiting,
// for its lifetime. Steps nest within a thread. Once removeTemporaryFiles has begun, a new step
// never begins: its thread waits for the program's end.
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
