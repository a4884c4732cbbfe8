#pragma once

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

/**
    A PipeWire server of a test's own, with WirePlumber as its session manager, on a session bus of
    its own (dbus-run-session): nothing of the user's desktop or configuration takes part, and no
    client of theirs sees it. Everything lives in a fresh folder, which is the server's
    XDG_RUNTIME_DIR and holds its configuration (XDG_CONFIG_HOME) and WirePlumber's state; the
    configuration fragments the test passes go into pipewire/pipewire.conf.d there, for instance a
    null sink to drive the graph on a machine without a sound card, or a filter-chain.

    The server and everything it starts run in a process group of their own, which the destructor
    ends (asking first, then forcing) and waits for; each server also dies with its parent, so that
    no process outlives the test, even one that crashed. Clients
    (pw-cat, pw-record, pw-cli) run through run() or startClient() with the server's environment.
*/
class PrivatePipeWire
{
public:
    /** Configuration fragments by file name (say "10-null-sink.conf"), with their text. */
    using Fragments = std::map<std::string, std::string>;

    /** Starts the server with the fragments and extra environment variables (such as LV2_PATH),
        and waits until WirePlumber has joined it. isReady() tells whether it got that far. */
    explicit PrivatePipeWire (const Fragments& fragments, const std::map<std::string, std::string>& extraEnvironment = {},
                              std::chrono::seconds timeout = std::chrono::seconds (60))
    {
        char folderTemplate[] = "/tmp/ceilora-pipewire-XXXXXX";

        if (mkdtemp (folderTemplate) == nullptr)
        {
            problem = "cannot make a runtime folder";
            return;
        }

        folder = folderTemplate;
        const auto fragmentFolder = folder + "/config/pipewire/pipewire.conf.d";
        mkdir ((folder + "/config").c_str(), 0700);
        mkdir ((folder + "/config/pipewire").c_str(), 0700);
        mkdir (fragmentFolder.c_str(), 0700);
        mkdir ((folder + "/state").c_str(), 0700);

        for (const auto& [name, text] : fragments)
            std::ofstream (fragmentFolder + "/" + name) << text;

        // This server has no Bluetooth, and WirePlumber's Bluetooth monitor needs systemd-logind,
        // without which (in a container or a chroot) it leaves the server at once: the system's
        // file that starts the monitor is replaced by one that does nothing.
        const auto bluetoothFolder = folder + "/config/wireplumber/bluetooth.lua.d";
        std::filesystem::create_directories (bluetoothFolder);
        std::ofstream (bluetoothFolder + "/90-enable-all.lua") << "-- No Bluetooth monitor on a test's own server.\n";

        environment = { { "XDG_RUNTIME_DIR", folder },
                        { "XDG_CONFIG_HOME", folder + "/config" },
                        { "XDG_STATE_HOME", folder + "/state" },
                        { "PIPEWIRE_RUNTIME_DIR", folder },
                        { "PIPEWIRE_REMOTE", "pipewire-0" } };

        for (const auto& [name, value] : extraEnvironment)
            environment[name] = value;

        // WirePlumber joins once the server's socket is there; the shell waits for both. A loaded
        // machine can take tens of seconds for that, hence the generous default timeout.
        const std::string script = "setpriv --pdeathsig KILL pipewire & server=$!; "
                                   "while [ ! -S \"$XDG_RUNTIME_DIR/pipewire-0\" ]; do sleep 0.05; done; "
                                   "setpriv --pdeathsig KILL wireplumber & wait $server";
        serverGroup = spawn ({ "setpriv", "--pdeathsig", "KILL", "dbus-run-session", "--", "sh", "-c", script }, true,
                             folder + "/server.log");

        if (serverGroup <= 0)
        {
            problem = "cannot start dbus-run-session";
            return;
        }

        const auto deadline = std::chrono::steady_clock::now() + timeout;

        while (std::chrono::steady_clock::now() < deadline)
        {
            if (! isServerAlive())
            {
                problem = "the server stopped while starting:\n" + getLog();
                return;
            }

            if (output ({ "pw-cli", "ls", "Client" }).find ("application.name = \"WirePlumber\"") != std::string::npos)
            {
                ready = true;
                return;
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }

        problem = "WirePlumber did not join the server in time:\n" + getLog();
    }

    ~PrivatePipeWire()
    {
        for (const auto client : clients)
            endGroup (client);

        if (serverGroup > 0)
            endGroup (serverGroup);

        if (! folder.empty())
            std::filesystem::remove_all (folder);
    }

    bool isReady() const noexcept                  { return ready; }
    const std::string& getProblem() const noexcept  { return problem; }
    const std::string& getFolder() const noexcept   { return folder; }

    /** The variables a program of the test's own needs to play on this server (and only this one). */
    const std::map<std::string, std::string>& getEnvironment() const noexcept  { return environment; }

    /** Whether the server (the session's process group) is still there. */
    bool isServerAlive() const
    {
        return serverGroup > 0 && waitpid (serverGroup, nullptr, WNOHANG) == 0;
    }

    /** What the server and WirePlumber printed so far. */
    std::string getLog() const
    {
        std::ifstream file (folder + "/server.log");
        return std::string (std::istreambuf_iterator<char> (file), {});
    }

    /** Runs a client to its end and gives back its exit status (-1 if it could not run). */
    int run (const std::vector<std::string>& command) const
    {
        const auto pid = spawn (command, false, folder + "/client.log");
        int status = 0;

        if (pid <= 0 || waitpid (pid, &status, 0) != pid)
            return -1;

        return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }

    /** What a client printed on its standard output. */
    std::string output (const std::vector<std::string>& command) const
    {
        const auto outputFile = folder + "/output.txt";
        const auto pid = spawn (command, false, outputFile);
        int status = 0;

        if (pid > 0)
            waitpid (pid, &status, 0);

        std::ifstream file (outputFile);
        return std::string (std::istreambuf_iterator<char> (file), {});
    }

    /** Starts a client that runs until stopClient() (or the server's end). */
    pid_t startClient (const std::vector<std::string>& command)
    {
        const auto pid = spawn (command, true, folder + "/client.log");

        if (pid > 0)
            clients.push_back (pid);

        return pid;
    }

    /** Stops a client as a user's Ctrl+C does, so that it finishes what it writes, and waits. */
    void stopClient (pid_t pid)
    {
        kill (-pid, SIGINT);
        waitForGroup (pid, std::chrono::seconds (5));
        endGroup (pid);
        clients.erase (std::remove (clients.begin(), clients.end(), pid), clients.end());
    }

    /** Waits until a client's output contains the text. */
    bool waitForOutput (const std::vector<std::string>& command, const std::string& text,
                        std::chrono::seconds timeout = std::chrono::seconds (10)) const
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;

        while (std::chrono::steady_clock::now() < deadline)
        {
            if (output (command).find (text) != std::string::npos)
                return true;

            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }

        return false;
    }

    /** Waits until the server lists a node of that name. */
    bool waitForNode (const std::string& nodeName) const
    {
        return waitForOutput ({ "pw-cli", "ls", "Node" }, "node.name = \"" + nodeName + "\"");
    }

    /** Waits until a port ("node:port") is linked to another, as `pw-link --links` shows it. */
    bool waitForLink (const std::string& outputPort, const std::string& inputPort) const
    {
        return waitForOutput ({ "pw-link", "--links" }, outputPort + "\n  |-> " + inputPort + "\n");
    }

private:
    /** Starts a command with the server's environment, its output (both streams) appended to a
        file, optionally as the leader of a new process group. */
    pid_t spawn (const std::vector<std::string>& command, bool ownGroup, const std::string& outputFile) const
    {
        std::vector<std::string> variables;

        for (char** variable = environ; *variable != nullptr; ++variable)
        {
            const std::string entry (*variable);
            const auto name = entry.substr (0, entry.find ('='));

            // The user's session bus, display and servers take no part.
            if (environment.count (name) == 0 && name != "DBUS_SESSION_BUS_ADDRESS" && name != "DISPLAY"
                && name != "WAYLAND_DISPLAY" && name != "JACK_DEFAULT_SERVER")
                variables.push_back (entry);
        }

        for (const auto& [name, value] : environment)
            variables.push_back (name + "=" + value);

        std::vector<char*> arguments, environmentPointers;

        for (const auto& argument : command)
            arguments.push_back (const_cast<char*> (argument.c_str()));

        for (const auto& variable : variables)
            environmentPointers.push_back (const_cast<char*> (variable.c_str()));

        arguments.push_back (nullptr);
        environmentPointers.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);
        posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);

        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);

        if (ownGroup)
        {
            posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP);
            posix_spawnattr_setpgroup (&attributes, 0);
        }

        pid_t pid = 0;
        const auto result = posix_spawnp (&pid, arguments[0], &actions, &attributes, arguments.data(), environmentPointers.data());
        posix_spawn_file_actions_destroy (&actions);
        posix_spawnattr_destroy (&attributes);
        return result == 0 ? pid : -1;
    }

    /** Waits until no process of the group is left, reaping its leader. */
    static bool waitForGroup (pid_t group, std::chrono::seconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;

        while (std::chrono::steady_clock::now() < deadline)
        {
            waitpid (group, nullptr, WNOHANG);

            if (kill (-group, 0) != 0)
                return true;

            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }

        return false;
    }

    /** Asks the whole group to end, then forces it. */
    static void endGroup (pid_t group)
    {
        kill (-group, SIGTERM);

        if (! waitForGroup (group, std::chrono::seconds (5)))
        {
            kill (-group, SIGKILL);
            waitForGroup (group, std::chrono::seconds (5));
        }
    }

    std::string folder, problem;
    std::map<std::string, std::string> environment;
    pid_t serverGroup = -1;
    std::vector<pid_t> clients;
    bool ready = false;
};
