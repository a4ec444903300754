// Timer's members over std::chrono::steady_clock: start, stop and the elapsed-time getters.
#include "Timer.h"

#include <chrono>

namespace {

// steady_clock is monotonic and unaffected by changes of the wall clock, which is what an
// interval measurement needs; its count is taken as the performance counter.
using Clock = std::chrono::steady_clock;

static_assert(Clock::period::num == 1, "the tick rate must be a whole number of ticks per second");

int64_t readCounter() {
    return static_cast<int64_t>(Clock::now().time_since_epoch().count());
}

}  // namespace

Timer::Timer()
    : startTimeInMicroSec(0),
      endTimeInMicroSec(0),
      stopped(0),
      frequency(static_cast<int64_t>(Clock::period::den)),
      startCount(0),
      endCount(0) {}

void Timer::start() {
    stopped = 0;
    startCount = readCounter();
}

void Timer::stop() {
    stopped = 1;
    endCount = readCounter();
}

double Timer::getElapsedTimeInMicroSec() {
    if (!stopped) {
        endCount = readCounter();
    }
    const double factor = 1000000.0 / static_cast<double>(frequency);
    startTimeInMicroSec = static_cast<double>(startCount) * factor;
    endTimeInMicroSec = static_cast<double>(endCount) * factor;
    return endTimeInMicroSec - startTimeInMicroSec;
}

double Timer::getElapsedTimeInMilliSec() {
    return getElapsedTimeInMicroSec() * 0.001;
}

double Timer::getElapsedTimeInSec() {
    return getElapsedTimeInMicroSec() * 0.000001;
}

double Timer::getElapsedTime() {
    return getElapsedTimeInSec();
}
