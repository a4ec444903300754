// Timer: elapsed wall-clock time at microsecond resolution, for the frame-rate display.
//
// The information overlay keeps one Timer, calls start at the beginning of each counting interval
// and getElapsedTime to see how long it has run. The timer reads a monotonic 64-bit tick count
// (std::chrono::steady_clock) and its fixed rate in ticks per second. While running, every
// getter reads the clock anew; after stop, every getter returns the interval up to the stop, the
// same value on every call. Before any start the start count is 0, so a getter measures from the
// clock's origin (on Linux, roughly the time since boot), not from construction.
#ifndef TIMER_H
#define TIMER_H

#include <cstdint>

class Timer {
public:
    Timer();

    void start();
    void stop();

    // The getters are not const: each one records the end count (while running) and the two
    // times it computes.
    double getElapsedTime();  // seconds, as getElapsedTimeInSec
    double getElapsedTimeInSec();
    double getElapsedTimeInMilliSec();
    double getElapsedTimeInMicroSec();

private:
    double startTimeInMicroSec;
    double endTimeInMicroSec;
    int stopped;
    int64_t frequency;  // ticks per second
    int64_t startCount;
    int64_t endCount;
};

#endif
