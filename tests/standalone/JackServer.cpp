#include "JackServer.h"

#include <jack/jack.h>

#include <atomic>
#include <stdexcept>
#include <unistd.h>

namespace
{
    std::string uniqueServerName()
    {
        static std::atomic<int> serial { 0 };
        return "ceilora-test-" + std::to_string (getpid()) + "-" + std::to_string (++serial);
    }

    bool serverAnswers (const std::string& name)
    {
        jack_status_t status {};
        auto* client = jack_client_open ("ceilora-test-probe", static_cast<jack_options_t> (JackNoStartServer | JackServerName),
                                         &status, name.c_str());

        if (client == nullptr)
            return false;

        jack_client_close (client);
        return true;
    }
}

JackServer::JackServer (const std::string& logFolder, int systemPorts)
    : serverName (uniqueServerName())
{
    // The dummy backend runs one period per wait: the wait of one period's length keeps real time.
    // A loaded test machine may hold a client up for a while; the server waits for it (up to ten
    // seconds) rather than dropping it from the graph.
    const auto periodMicroseconds = std::to_string (period * 1000000 / sampleRate);
    process = std::make_unique<ChildProcess> (
        std::vector<std::string> { "jackd", "--no-realtime", "--sync", "--timeout", "10000", "--name", serverName,
                                   "-d", "dummy", "-r", std::to_string (sampleRate), "-p", std::to_string (period),
                                   "-C", std::to_string (systemPorts), "-P", std::to_string (systemPorts),
                                   "-w", periodMicroseconds },
        std::map<std::string, std::string> {}, logFolder + "/" + serverName + ".log");

    if (! waitUntil ([this] { return serverAnswers (serverName) || ! process->isRunning(); }, std::chrono::seconds (20))
        || ! process->isRunning())
        throw std::runtime_error ("jackd did not start: " + process->output());
}

JackServer::~JackServer()
{
    process->stop();
}
