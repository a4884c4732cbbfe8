/*
 * Runs the loopback with two JACK clients, a player feeding the tested client's inputs and a
 * recorder reading its outputs, which share state with the main thread only through atomics. Calls
 * go in order: construction, connectThrough, start, then polling isDone before
 * recordingFromSignalStart. Before start the player sends a quiet pilot or silence while the
 * recorder listens for it; after start each callback notes the JACK frame time of its first period
 * and advances its own frame counter. The gap between the two frame times places the recording
 * against the signal.
 */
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
        // JackNoStartServer keeps a failed lookup from launching a server; JackServerName makes
        // the last argument the server to join.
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

    // Callbacks are set before activation, and both receive this object, which must outlive the
    // active clients.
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

        // Player port i goes to the client's in_i and the client's out_i to recorder port i; any
        // failed connection throws.
        if (jack_connect (player, jack_port_name (playerPorts[i]), (clientName + ":in_" + channel).c_str()) != 0
            || jack_connect (recorder, (clientName + ":out_" + channel).c_str(), jack_port_name (recorderPorts[i])) != 0)
            throw std::runtime_error ("cannot connect the test's JACK clients through " + clientName);
    }

    // The server takes new connections into its graph at a later period, and the client may take
    // up its newly connected ports later still (the app's JACK device does so on its message
    // thread, which a loaded machine can keep busy for seconds). So the path is proven rather than
    // waited for: a quiet pilot plays until it comes back on every channel, then silence until
    // the pilot has left the client's delay line. The pilot stays far below the lowest limiter
    // threshold, so it changes nothing of what the client then does with the signal.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    // Both waits share one 60-second deadline; when it passes, the wait just ends without
    // throwing.
    const auto waitFor = [&deadline] (auto condition)
    {
        while (! condition() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
    };

    // One bit per channel: for two channels, (1 << 2) - 1 = 3.
    const auto everyChannel = (1u << signal.size()) - 1u;
    pilotPlaying = true;
    waitFor ([this, everyChannel] { return channelsHearingThePilot.load() == everyChannel; });
    pilotPlaying = false;

    constexpr int silentPeriodsToSettle = 32;
    // Reset after the pilot stops, because silent periods counted before the pilot arrived would
    // end this wait early.
    silentPeriods = 0;
    // Any sound resets the count, so this needs 32 silent periods in a row, about 171 ms at 256
    // frames and 48 kHz.
    waitFor ([this] { return silentPeriods.load() >= silentPeriodsToSettle; });
}

void JackLoopback::start()
{
    // Only raises the flag; each callback starts on its own next period.
    armed = true;
}

int JackLoopback::playCallback (jack_nframes_t frames, void* self)
{
    auto& loopback = *static_cast<JackLoopback*> (self);

    // A negative playedFrames means not yet started; the first armed period records where playback
    // begins.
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
            // Before start it plays the pilot or silence, after start the signal, then zeros once
            // the signal runs out.
            out[i] = (position >= 0 && index < (std::int64_t) source.size()) ? source[(size_t) index]
                   : (position < 0 && loopback.pilotPlaying) ? pilotLevel
                                                             : 0.0f;
        }
    }

    // The counter advances only after start, so unarmed periods keep position at -1.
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
    {
        loopback.listenForPilot (frames);
        return 0;
    }

    for (size_t channel = 0; channel < loopback.recording.size(); ++channel)
    {
        const auto* in = static_cast<const float*> (jack_port_get_buffer (loopback.recorderPorts[channel], frames));
        auto& target = loopback.recording[channel];
        // Copies only what still fits: with 100 frames left in a 256-frame period, count is 100;
        // once full, 0, while recordedFrames keeps growing, which is what isDone checks.
        const auto count = std::clamp<std::int64_t> ((std::int64_t) target.size() - position, 0, frames);
        std::copy (in, in + count, target.begin() + position);
    }

    loopback.recordedFrames = position + frames;
    return 0;
}

void JackLoopback::listenForPilot (jack_nframes_t frames)
{
    auto anySound = false;

    for (size_t channel = 0; channel < recorderPorts.size(); ++channel)
    {
        const auto* in = static_cast<const float*> (jack_port_get_buffer (recorderPorts[channel], frames));
        // Any non-zero sample counts as sound, so even the pilot's low level is heard.
        const auto sounds = std::any_of (in, in + frames, [] (float sample) { return sample != 0.0f; });
        anySound = anySound || sounds;

        // Only sound heard while the pilot plays marks a channel.
        if (sounds && pilotPlaying)
            channelsHearingThePilot |= 1u << channel;
    }

    // Counts consecutive periods with silence on every channel; any sound starts the count over.
    silentPeriods = anySound ? 0 : silentPeriods.load() + 1;
}

JackLoopback::Channels JackLoopback::recordingFromSignalStart() const
{
    // An unfinished recording reads as silence, for the comparison that follows to report.
    const auto skip = isDone() ? (std::int64_t) (playStart.load() - recordStart.load()) : -1;

    // A negative skip, or one leaving fewer than framesToRecord frames, yields zeros of the right
    // shape instead of copying out of range.
    if (skip < 0 || skip > (std::int64_t) recording.front().size() - framesToRecord)
        return Channels (recording.size(), std::vector<float> ((size_t) framesToRecord));

    Channels fromStart;

    for (const auto& channel : recording)
        fromStart.emplace_back (channel.begin() + skip, channel.begin() + skip + framesToRecord);

    return fromStart;
}
