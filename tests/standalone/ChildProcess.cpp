/*
 * Runs a command in a forked child that gets added environment variables, stdin from /dev/null,
 * and stdout and stderr appended to a log file. Whether and how the child ended is learned through
 * reap, which polls waitpid without blocking until a deadline. Reap records ended and, for a
 * normal exit, exitStatus. stop escalates from SIGTERM to SIGKILL, and the destructor calls stop
 * with five seconds of patience.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

ChildProcess::ChildProcess (const std::vector<std::string>& command, const std::map<std::string, std::string>& environment,
                            const std::string& outputLogPath)
    : outputLog (outputLogPath)
{
    // The argument vector is built before the fork and points into command's strings, which stay
    // alive until exec.
    std::vector<char*> arguments;

    for (const auto& argument : command)
        arguments.push_back (const_cast<char*> (argument.c_str()));

    arguments.push_back (nullptr);

    pid = fork();

    // A failed fork throws in the parent, so no object is left without a child.
    if (pid < 0)
        throw std::runtime_error ("cannot fork for " + command.front());

    if (pid == 0)
    {
        // The program goes with the test process, however that ends.
        prctl (PR_SET_PDEATHSIG, SIGKILL);

        for (const auto& [name, value] : environment)
            setenv (name.c_str(), value.c_str(), 1);

        if (const auto devNull = open ("/dev/null", O_RDONLY); devNull >= 0)
            dup2 (devNull, STDIN_FILENO);

        // O_TRUNC empties any earlier log; O_APPEND keeps the writes from stdout and stderr from
        // overwriting each other.
        if (const auto log = open (outputLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644); log >= 0)
        {
            dup2 (log, STDOUT_FILENO);
            dup2 (log, STDERR_FILENO);
        }

        execvp (arguments.front(), arguments.data());
        // Reached only if execvp fails. _exit skips the atexit handlers and stream flushes the
        // child inherited from the test process.
        _exit (127);
    }
}

ChildProcess::~ChildProcess()
{
    stop (std::chrono::seconds (5));
}

bool ChildProcess::isRunning()
{
    // Zero patience means a single non-blocking poll.
    if (! ended)
        reap (std::chrono::milliseconds (0));

    return ! ended;
}

std::optional<int> ChildProcess::stop (std::chrono::milliseconds patience)
{
    // Once the child has been reaped, no signal is sent, since its pid may already belong to
    // another process.
    if (ended)
        return exitStatus;

    kill (pid, SIGTERM);
    reap (patience);

    if (ended)
        return exitStatus;

    // Returns no status after SIGKILL, because a child ended by a signal has no exit code.
    kill (pid, SIGKILL);
    reap (std::chrono::seconds (10));
    return {};
}

std::optional<int> ChildProcess::waitForExit (std::chrono::milliseconds patience)
{
    if (! ended)
        reap (patience);

    return exitStatus;
}

std::optional<int> ChildProcess::reap (std::chrono::milliseconds patience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;

    for (;;)
    {
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the child still runs.
        const auto result = waitpid (pid, &status, WNOHANG);

        if (result == pid)
        {
            ended = true;

            // Only a normal exit sets exitStatus; a child killed by a signal leaves it empty.
            if (WIFEXITED (status))
                exitStatus = WEXITSTATUS (status);

            return exitStatus;
        }

        // Any error other than an interrupted call, such as no child to wait for, is taken as the
        // end of the child with no status.
        if (result < 0 && errno != EINTR)
        {
            ended = true;
            return exitStatus;
        }

        if (std::chrono::steady_clock::now() >= deadline)
            return {};

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
}

std::string ChildProcess::output() const
{
    // Reads the whole log as it stands now; the result is empty if the file cannot be opened.
    std::ifstream file (outputLog);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}
