#pragma once

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

/**
    A PipeWire graph of a test's own: a session bus (dbus-run-session), pipewire and WirePlumber
    in a scratch folder (their own XDG_RUNTIME_DIR, configuration and state), so that it meets no
    user's server and no user's settings. Configuration fragments given to it go into
    pipewire.conf.d (a null sink, a virtual source, a filter chain...). Programs that are to use
    it run with environment(). Everything it started, in one process group, ends with it.
*/
class PrivatePipeWire
{
public:
    /** A file name in pipewire.conf.d (ending in .conf) and its text. */
    struct ConfigFragment
    {
        std::string fileName;
        std::string text;
    };

    /** Starts the graph in the (existing, empty) scratch folder and waits until WirePlumber
        is connected to it; throws when it does not come up. */
    PrivatePipeWire (const std::filesystem::path& scratchFolder, const std::vector<ConfigFragment>& fragments = {},
                     std::chrono::seconds patience = std::chrono::seconds (60))
        : folder (scratchFolder)
    {
        namespace fs = std::filesystem;
        fs::create_directories (folder / "run");
        fs::permissions (folder / "run", fs::perms::owner_all, fs::perm_options::replace);
        fs::create_directories (folder / "config/pipewire/pipewire.conf.d");
        fs::create_directories (folder / "state");

        for (const auto& fragment : fragments)
            std::ofstream (folder / "config/pipewire/pipewire.conf.d" / fragment.fileName) << fragment.text;

        const auto busAddressFile = folder / "bus-address";
        // Each goes with its parent, however that ends: none is left behind by a test that crashed.
        const auto script = "printf %s \"$DBUS_SESSION_BUS_ADDRESS\" > '" + busAddressFile.string()
                          + "'; setpriv --pdeathsig KILL pipewire & setpriv --pdeathsig KILL wireplumber & wait";
        session = start ({ "dbus-run-session", "--", "setpriv", "--pdeathsig", "KILL", "sh", "-c", script },
                         (folder / "pipewire.log").string());

        const auto deadline = std::chrono::steady_clock::now() + patience;

        while (! isReady())
        {
            if (std::chrono::steady_clock::now() > deadline || ! sessionRuns())
            {
                stop();
                std::ifstream log (folder / "pipewire.log");
                const std::string said ((std::istreambuf_iterator<char> (log)), std::istreambuf_iterator<char>());
                throw std::runtime_error ("PipeWire and WirePlumber did not come up; they said:\n" + said);
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }
    }

    ~PrivatePipeWire()
    {
        stop();
    }

    /** The variables a program needs to use this graph (and only this one). */
    std::map<std::string, std::string> environment() const
    {
        std::string busAddress;
        std::getline (std::ifstream (folder / "bus-address"), busAddress);

        return { { "XDG_RUNTIME_DIR", (folder / "run").string() },
                 { "XDG_CONFIG_HOME", (folder / "config").string() },
                 { "XDG_STATE_HOME", (folder / "state").string() },
                 { "DBUS_SESSION_BUS_ADDRESS", busAddress } };
    }

    /** Runs a command (pw-link, pw-cli...) against this graph and returns what it printed on
        standard output, or nothing when it failed. */
    std::optional<std::string> run (const std::vector<std::string>& command) const
    {
        const auto output = folder / ("command-" + std::to_string (++commands) + ".out");
        const auto pid = start (command, output.string(), false);
        int status = 0;
        waitpid (pid, &status, 0);

        std::ifstream file (output);
        std::string text ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());

        if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
            return std::nullopt;

        return text;
    }

private:
    bool isReady() const
    {
        const auto clients = run ({ "pw-cli", "ls", "Client" });
        return clients.has_value() && clients->find ("\"WirePlumber\"") != std::string::npos;
    }

    bool sessionRuns() const
    {
        int status = 0;
        return session > 0 && waitpid (session, &status, WNOHANG) == 0;
    }

    /** Forks and runs the command with this graph's environment and its output in a file; the
        session starts its own process group, which stop() ends as a whole. */
    pid_t start (const std::vector<std::string>& command, const std::string& outputPath, bool newGroup = true) const
    {
        const auto variables = newGroup ? std::map<std::string, std::string> { { "XDG_RUNTIME_DIR", (folder / "run").string() },
                                                                               { "XDG_CONFIG_HOME", (folder / "config").string() },
                                                                               { "XDG_STATE_HOME", (folder / "state").string() } }
                                        : environment();
        const auto pid = fork();

        if (pid < 0)
            throw std::runtime_error ("cannot fork for " + command.front());

        if (pid == 0)
        {
            if (newGroup)
                setpgid (0, 0);

            prctl (PR_SET_PDEATHSIG, SIGKILL);

            for (const auto& [name, value] : variables)
                setenv (name.c_str(), value.c_str(), 1);

            // The servers' messages go with their output; a command's (pw-cli's while the server
            // is not up yet) beside it, out of the output it is asked for.
            if (auto* log = std::freopen (outputPath.c_str(), "w", stdout))
            {
                if (newGroup)
                    dup2 (fileno (log), STDERR_FILENO);
                else
                    std::freopen ((outputPath + ".err").c_str(), "w", stderr);
            }

            std::vector<char*> arguments;

            for (const auto& argument : command)
                arguments.push_back (const_cast<char*> (argument.c_str()));

            arguments.push_back (nullptr);
            execvp (arguments.front(), arguments.data());
            _exit (127);
        }

        return pid;
    }

    void stop()
    {
        if (session <= 0)
            return;

        // The whole group: the session bus, pipewire and WirePlumber.
        kill (-session, SIGTERM);
        int status = 0;

        for (int waited = 0; waited < 500 && waitpid (session, &status, WNOHANG) == 0; ++waited)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));

        kill (-session, SIGKILL);
        waitpid (session, &status, 0);
        session = -1;
    }

    std::filesystem::path folder;
    pid_t session = -1;
    mutable int commands = 0;
};
