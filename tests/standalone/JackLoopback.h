#pragma once

#include <jack/jack.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

/**
    Plays a known signal into a JACK client's input ports and records its output ports, from two
    clients of the test's own (a player and a recorder, so that the graph has no cycle and all
    three run in the same period, in order). Both note the JACK frame time of their first frame,
    which places the recording against the signal.
*/
class JackLoopback
{
public:
    using Channels = std::vector<std::vector<float>>;

    /** Connects to the named server; throws when it cannot. The recording runs for the signal's
        length and extraFrames more. */
    JackLoopback (const std::string& serverName, const Channels& signal, int extraFrames);
    ~JackLoopback();

    /** Patches player -> the client's in_N ports and the client's out_N ports -> recorder, and
        returns once sound passes through the client on every channel. */
    void connectThrough (const std::string& clientName);

    /** Starts the signal at the next period, with the recorder running from that period on. */
    void start();

    /** Whether the recording is complete. */
    bool isDone() const  { return recordedFrames.load() >= (std::int64_t) recording.front().size(); }

    /** The recording from the frame the signal's first frame went out on. */
    Channels recordingFromSignalStart() const;

private:
    static int playCallback (jack_nframes_t frames, void* self);
    static int recordCallback (jack_nframes_t frames, void* self);
    void listenForPilot (jack_nframes_t frames);

    // -60 dBFS: far below the lowest threshold, so the limiter passes it without reducing gain.
    static constexpr float pilotLevel = 1.0f / 1024.0f;

    jack_client_t* player = nullptr;
    jack_client_t* recorder = nullptr;
    std::vector<jack_port_t*> playerPorts, recorderPorts;

    const Channels signal;
    Channels recording;
    const int framesToRecord;

    std::atomic<bool> armed { false };
    std::atomic<bool> pilotPlaying { false };
    std::atomic<unsigned> channelsHearingThePilot { 0 };
    std::atomic<int> silentPeriods { 0 };
    std::atomic<std::int64_t> playedFrames { -1 };
    std::atomic<std::int64_t> recordedFrames { -1 };
    std::atomic<jack_nframes_t> playStart { 0 }, recordStart { 0 };
};
