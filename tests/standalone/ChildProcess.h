#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <sys/types.h>
#include <vector>

/**
    A program the tests start and always stop: with extra environment variables, its standard
    output and error kept in a file, stopped by SIGTERM (and killed if it does not end) when the test is done,
    however the test ends.
*/
class ChildProcess
{
public:
    ChildProcess (const std::vector<std::string>& command, const std::map<std::string, std::string>& environment,
                  const std::string& outputLogPath);
    ~ChildProcess();

    bool isRunning();

    /** Sends SIGTERM and waits; the exit status, or nothing when it had to be killed or died by a signal. */
    std::optional<int> stop (std::chrono::milliseconds patience = std::chrono::seconds (10));

    /** Waits for the program to end by itself; its exit status, or nothing if it did not end in time. */
    std::optional<int> waitForExit (std::chrono::milliseconds patience);

    /** What the program has written to its standard output and error so far. */
    std::string output() const;

private:
    std::optional<int> reap (std::chrono::milliseconds patience);

    pid_t pid = -1;
    std::string outputLog;
    std::optional<int> exitStatus;
    bool ended = false;
};

/** Polls the condition until it holds or the time is up; whether it held. */
template <typename Condition>
bool waitUntil (Condition&& condition, std::chrono::milliseconds patience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;

    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    return true;
}
