#include "JackLoopback.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace
{
    jack_client_t* openClient (const std::string& name, const std::string& serverName)
    {
        jack_status_t status {};
        auto* client = jack_client_open (name.c_str(), static_cast<jack_options_t> (JackNoStartServer | JackServerName),
                                         &status, serverName.c_str());

        if (client == nullptr)
            throw std::runtime_error ("cannot open JACK client " + name + " on server " + serverName);

        return client;
    }

    std::vector<jack_port_t*> registerPorts (jack_client_t* client, size_t count, const char* prefix, unsigned long flags)
    {
        std::vector<jack_port_t*> ports;

        for (size_t i = 0; i < count; ++i)
            ports.push_back (jack_port_register (client, (prefix + std::to_string (i + 1)).c_str(),
                                                 JACK_DEFAULT_AUDIO_TYPE, flags, 0));

        return ports;
    }
}

JackLoopback::JackLoopback (const std::string& serverName, const Channels& signalToPlay, int extraFrames)
    : signal (signalToPlay),
      recording (signalToPlay.size()),
      framesToRecord (static_cast<int> (signalToPlay.front().size()) + extraFrames)
{
    player = openClient ("ceilora-test-player", serverName);
    recorder = openClient ("ceilora-test-recorder", serverName);

    // The recorder may start up to one period before the player.
    for (auto& channel : recording)
        channel.assign ((size_t) (framesToRecord + (int) jack_get_buffer_size (recorder)), 0.0f);

    playerPorts = registerPorts (player, signal.size(), "out_", JackPortIsOutput);
    recorderPorts = registerPorts (recorder, signal.size(), "in_", JackPortIsInput);

    jack_set_process_callback (player, playCallback, this);
    jack_set_process_callback (recorder, recordCallback, this);

    if (jack_activate (player) != 0 || jack_activate (recorder) != 0)
        throw std::runtime_error ("cannot activate the test's JACK clients");
}

JackLoopback::~JackLoopback()
{
    jack_client_close (player);
    jack_client_close (recorder);
}

void JackLoopback::connectThrough (const std::string& clientName)
{
    for (size_t i = 0; i < signal.size(); ++i)
    {
        const auto channel = std::to_string (i + 1);

        if (jack_connect (player, jack_port_name (playerPorts[i]), (clientName + ":in_" + channel).c_str()) != 0
            || jack_connect (recorder, (clientName + ":out_" + channel).c_str(), jack_port_name (recorderPorts[i])) != 0)
            throw std::runtime_error ("cannot connect the test's JACK clients through " + clientName);
    }

    // The server takes new connections into its graph at the start of a later period, and the
    // app's JACK device takes up its newly connected ports on its message thread, after that;
    // three seconds of periods leave room for both on a machine loaded well past its cores.
    constexpr std::int64_t periodsToSettle = 600;
    const auto settled = periods.load() + periodsToSettle;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);

    while (periods.load() < settled && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
}

void JackLoopback::start()
{
    armed = true;
}

int JackLoopback::playCallback (jack_nframes_t frames, void* self)
{
    auto& loopback = *static_cast<JackLoopback*> (self);
    ++loopback.periods;

    if (loopback.armed && loopback.playedFrames < 0)
    {
        loopback.playStart = jack_last_frame_time (loopback.player);
        loopback.playedFrames = 0;
    }

    const auto position = loopback.playedFrames.load();

    for (size_t channel = 0; channel < loopback.signal.size(); ++channel)
    {
        auto* out = static_cast<float*> (jack_port_get_buffer (loopback.playerPorts[channel], frames));
        const auto& source = loopback.signal[channel];

        for (jack_nframes_t i = 0; i < frames; ++i)
        {
            const auto index = position + (std::int64_t) i;
            out[i] = (position >= 0 && index < (std::int64_t) source.size()) ? source[(size_t) index] : 0.0f;
        }
    }

    if (position >= 0)
        loopback.playedFrames = position + frames;

    return 0;
}

int JackLoopback::recordCallback (jack_nframes_t frames, void* self)
{
    auto& loopback = *static_cast<JackLoopback*> (self);

    if (loopback.armed && loopback.recordedFrames < 0)
    {
        loopback.recordStart = jack_last_frame_time (loopback.recorder);
        loopback.recordedFrames = 0;
    }

    const auto position = loopback.recordedFrames.load();

    if (position < 0)
        return 0;

    for (size_t channel = 0; channel < loopback.recording.size(); ++channel)
    {
        const auto* in = static_cast<const float*> (jack_port_get_buffer (loopback.recorderPorts[channel], frames));
        auto& target = loopback.recording[channel];
        const auto count = std::clamp<std::int64_t> ((std::int64_t) target.size() - position, 0, frames);
        std::copy (in, in + count, target.begin() + position);
    }

    loopback.recordedFrames = position + frames;
    return 0;
}

JackLoopback::Channels JackLoopback::recordingFromSignalStart() const
{
    // An unfinished recording reads as silence, for the comparison that follows to report.
    const auto skip = isDone() ? (std::int64_t) (playStart.load() - recordStart.load()) : -1;

    if (skip < 0 || skip > (std::int64_t) recording.front().size() - framesToRecord)
        return Channels (recording.size(), std::vector<float> ((size_t) framesToRecord));

    Channels fromStart;

    for (const auto& channel : recording)
        fromStart.emplace_back (channel.begin() + skip, channel.begin() + skip + framesToRecord);

    return fromStart;
}
