#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <thread>

/**
    How often this process's threads woke and how long they ran, read from /proc/self/task: the
    context switches and the time on a CPU that the kernel counts for each thread.
*/
namespace ThreadActivity
{
    struct Activity
    {
        juce::int64 wakeUps = 0;
        double cpuSeconds = 0.0;
    };

    using ThreadIds = std::set<int>;

    inline ThreadIds threadIds()
    {
        ThreadIds ids;

        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*",
                                                                juce::File::findDirectories))
            ids.insert (entry.getFile().getFileName().getIntValue());

        return ids;
    }

    /** The threads running now that did not run at the time of the earlier list. */
    inline ThreadIds threadsAddedSince (const ThreadIds& earlier)
    {
        ThreadIds added;

        for (const auto id : threadIds())
            if (earlier.count (id) == 0)
                added.insert (id);

        return added;
    }

    /** The thread's totals so far; nothing for one that has ended. */
    inline std::optional<Activity> totalsOf (int threadId)
    {
        const auto task = juce::File ("/proc/self/task").getChildFile (juce::String (threadId));
        juce::StringArray status;
        status.addLines (task.getChildFile ("status").loadFileAsString());
        // The first field of schedstat is the time on a CPU in nanoseconds.
        const auto schedstat = task.getChildFile ("schedstat").loadFileAsString();

        if (status.isEmpty() || schedstat.isEmpty())
            return {};

        Activity totals;
        totals.cpuSeconds = (double) schedstat.upToFirstOccurrenceOf (" ", false, false).getLargeIntValue() * 1.0e-9;

        for (const auto& line : status)
            if (line.startsWith ("voluntary_ctxt_switches:") || line.startsWith ("nonvoluntary_ctxt_switches:"))
                totals.wakeUps += line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

        return totals;
    }

    /** What the threads did while the calling thread slept for the given time. */
    inline Activity measureWhileAsleep (const ThreadIds& threads, int milliseconds)
    {
        std::map<int, Activity> before;

        for (const auto id : threads)
            if (const auto totals = totalsOf (id))
                before[id] = *totals;

        std::this_thread::sleep_for (std::chrono::milliseconds (milliseconds));

        Activity during;

        for (const auto& [id, earlier] : before)
        {
            if (const auto later = totalsOf (id))
            {
                during.wakeUps += later->wakeUps - earlier.wakeUps;
                during.cpuSeconds += later->cpuSeconds - earlier.cpuSeconds;
            }
        }

        return during;
    }
}
