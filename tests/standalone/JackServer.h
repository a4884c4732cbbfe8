#pragma once

#include "ChildProcess.h"

#include <memory>
#include <string>

/**
    A private JACK server for one test: jackd2 with the dummy backend (no sound card, no real-time
    privileges), in synchronous mode so that every client runs in every cycle, under a name of its
    own so that it never meets a user's server (other programs find it by JACK_DEFAULT_SERVER).
*/
class JackServer
{
public:
    static constexpr int sampleRate = 48000;
    static constexpr int period = 256;
    static constexpr int channels = 2;

    /** Starts the server, with this many system:capture_N and system:playback_N ports, and waits
        until a client can connect; throws when it cannot start. */
    explicit JackServer (const std::string& logFolder, int systemPorts = channels);
    ~JackServer();

    const std::string& name() const  { return serverName; }

private:
    std::string serverName;
    std::unique_ptr<ChildProcess> process;
};
