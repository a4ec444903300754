#include "Timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

TEST(TimerTest, StoppedGettersRepeatTheSameValue) {
    Timer timer;
    timer.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    timer.stop();
    const double first = timer.getElapsedTimeInMicroSec();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(timer.getElapsedTimeInMicroSec(), first);
    EXPECT_EQ(timer.getElapsedTimeInMicroSec(), first);
}

TEST(TimerTest, ScalesAgree) {
    Timer timer;
    timer.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    timer.stop();
    const double us = timer.getElapsedTimeInMicroSec();
    EXPECT_EQ(timer.getElapsedTime(), timer.getElapsedTimeInSec());
    EXPECT_DOUBLE_EQ(timer.getElapsedTimeInMilliSec(), us * 0.001);
    EXPECT_DOUBLE_EQ(timer.getElapsedTimeInSec(), us * 0.000001);
    EXPECT_DOUBLE_EQ(timer.getElapsedTimeInMilliSec(), 1000 * timer.getElapsedTimeInSec());
}

// Loose bounds only: a busy machine may oversleep by far more than the sleep itself.
TEST(TimerTest, FollowsARealSleep) {
    Timer timer;
    timer.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double running = timer.getElapsedTimeInMilliSec();
    EXPECT_GE(running, 20.0);
    EXPECT_LT(running, 5000.0);

    // A new start measures from the new start count.
    timer.start();
    EXPECT_LT(timer.getElapsedTimeInMilliSec(), running);
}

// The overlay relies on this: before any start the interval runs from the clock's origin, so
// the first reading is large, never 0.
TEST(TimerTest, BeforeStartMeasuresFromTheClockOrigin) {
    Timer timer;
    const double sinceOrigin = timer.getElapsedTimeInMicroSec();
    const double want = std::chrono::duration<double, std::micro>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    EXPECT_GT(sinceOrigin, 0.0);
    EXPECT_NEAR(sinceOrigin, want, 1e6);
}

}  // namespace
