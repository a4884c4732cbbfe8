#pragma once

#include "ThreadActivity.h"

#include <gtest/gtest.h>

/** Checks that the threads sleep for 2 s while nothing happens: timers wake a plug-in a few times a
    second, while a thread that polls every millisecond wakes about 1,800 times and runs for about
    40 ms. The bounds sit at a third and a half of that: a sanitizer build on a loaded machine spends
    several times the few milliseconds a sleeping plug-in needs, and still stays well below them. */
inline void expectThreadsAsleep (const ThreadActivity::ThreadIds& threads, const std::string& whose)
{
    constexpr int measuredMilliseconds = 2000;
    constexpr juce::int64 mostWakeUps = 600;
    constexpr double mostCpuSeconds = 0.020;

    ASSERT_FALSE (threads.empty()) << "found no " << whose << " to measure";

    const auto activity = ThreadActivity::measureWhileAsleep (threads, measuredMilliseconds);
    EXPECT_LE (activity.wakeUps, mostWakeUps) << whose << " kept waking while nothing happened";
    EXPECT_LE (activity.cpuSeconds, mostCpuSeconds) << whose << " kept a core busy while nothing happened";
}
