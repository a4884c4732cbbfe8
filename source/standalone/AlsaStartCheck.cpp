/*
 * Finds the ALSA name behind a device name the framework shows, and checks whether that device
 * really moves audio once started. idOf reads ALSA's device hints, which FreeHints releases, and
 * falls back to the two names the framework adds itself. check opens the device without blocking
 * and sets the first format and channel count it accepts. It then starts the device, priming
 * playback with silence, and polls its room or data until a deadline. unique_ptr deleters close
 * the handle and the hint list on every return path.
 */
#include "AlsaStartCheck.h"

#include <alsa/asoundlib.h>

#include <memory>
#include <thread>
#include <vector>

namespace
{
    // Deleter that lets check return early at any step and still close the handle.
    struct ClosePcm
    {
        void operator() (snd_pcm_t* pcm) const noexcept  { snd_pcm_close (pcm); }
    };

    struct FreeHints
    {
        void operator() (void** hints) const noexcept  { snd_device_name_free_hint (hints); }
    };

    // Copies the field into a juce::String before freeing the buffer ALSA allocated, so the
    // returned value never refers to freed memory.
    juce::String hintOf (const void* hint, const char* field)
    {
        auto* text = snd_device_name_get_hint (hint, field);
        const auto value = juce::String::fromUTF8 (text);
        ::free (text);
        return value;
    }

    // The framework lists "default" and "pulse" under these names when the hints leave them out.
    struct NamedDevice
    {
        const char* outputName;
        const char* inputName;
        const char* id;
    };

    constexpr NamedDevice devicesNamedByTheFramework[] {
        { "Default ALSA Output", "Default ALSA Input", "default" },
        { "Pulseaudio output", "Pulseaudio input", "pulse" },
    };

    // Tries each format in turn, stereo before mono, with resampling allowed and 100 ms of
    // latency, and stops at the first the device accepts. A device that takes only 16-bit mono
    // succeeds on the eighth and last try; false means none of the eight fit.
    bool setAnyFormat (snd_pcm_t* pcm, unsigned int rate)
    {
        constexpr snd_pcm_format_t formats[] { SND_PCM_FORMAT_FLOAT_LE, SND_PCM_FORMAT_S32_LE, SND_PCM_FORMAT_S24_3LE,
                                               SND_PCM_FORMAT_S16_LE };
        constexpr unsigned int latencyMicroseconds = 100000;

        for (const auto format : formats)
            for (const auto channels : { 2u, 1u })
                if (snd_pcm_set_params (pcm, format, SND_PCM_ACCESS_RW_INTERLEAVED, channels, rate, 1, latencyMicroseconds) == 0)
                    return true;

        return false;
    }

    // Fills the playback buffer with silence; playback then starts by itself.
    void fillWithSilence (snd_pcm_t* pcm)
    {
        // Zero is silence in every format setAnyFormat chooses.
        const std::vector<char> silence (65536);
        // Kept at least 1 so that an error result or a zero size cannot cause a division by zero
        // or a negative frame count. For 32-bit stereo a frame is 8 bytes, so each write offers
        // 65536 / 8 = 8192 frames.
        const auto frameBytes = std::max<ssize_t> (1, snd_pcm_frames_to_bytes (pcm, 1));

        // On a non-blocking handle the write fails with -EAGAIN once the buffer is full, which
        // ends the loop without waiting on the device.
        while (snd_pcm_writei (pcm, silence.data(), (snd_pcm_uframes_t) ((ssize_t) silence.size() / frameBytes)) > 0)
            continue;

        // The writes may leave the stream prepared instead of running, and only a started stream
        // can show whether the device consumes audio.
        if (snd_pcm_state (pcm) == SND_PCM_STATE_PREPARED)
            snd_pcm_start (pcm);
    }
}

// Matches the way the framework lists a hint: by its description with newlines turned into "; ",
// or by its ALSA name when it has no description. Hints marked for the other direction are
// skipped; a hint with no direction matches either.
juce::String AlsaStartCheck::idOf (const juce::String& deviceName, bool forInput)
{
    void** hintList = nullptr;

    // Card -1 asks for the hints of every card.
    if (snd_device_name_hint (-1, "pcm", &hintList) == 0)
    {
        const std::unique_ptr<void*, FreeHints> hints (hintList);

        for (auto** hint = hints.get(); *hint != nullptr; ++hint)
        {
            const auto id = hintOf (*hint, "NAME");
            const auto description = hintOf (*hint, "DESC").replace ("\n", "; ");
            const auto direction = hintOf (*hint, "IOID");

            if ((description.isNotEmpty() ? description : id) == deviceName
                && direction != (forInput ? "Output" : "Input"))
                return id;
        }
    }

    // Reached when no hint matched, including when the hint query itself failed.
    for (const auto& named : devicesNamedByTheFramework)
        if (deviceName == (forInput ? named.inputName : named.outputName))
            return named.id;

    return {};
}

// The rate is raised to at least 8000 Hz, so a sample rate of 0.0 (none known yet) probes at 8000.
juce::String AlsaStartCheck::check (const juce::String& deviceId, bool forInput, double sampleRate, std::chrono::milliseconds patience)
{
    snd_pcm_t* opened = nullptr;

    // Non-blocking, so neither the open nor any later call can hang on a device that never runs. A
    // device that cannot be opened returns empty and leaves the reason to the framework's own
    // open.
    if (snd_pcm_open (&opened, deviceId.toRawUTF8(), forInput ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK,
                      SND_PCM_NONBLOCK) < 0)
        return {};

    const std::unique_ptr<snd_pcm_t, ClosePcm> pcm (opened);

    if (! setAnyFormat (pcm.get(), (unsigned int) juce::jmax (8000.0, sampleRate)) || snd_pcm_prepare (pcm.get()) < 0)
        return {};

    // A playback device that runs takes the silence and has room again; a capture device that
    // runs has audio to read.
    if (forInput)
        snd_pcm_start (pcm.get());
    else
        fillWithSilence (pcm.get());

    const auto deadline = std::chrono::steady_clock::now() + patience;

    // Polls every 10 ms, about 50 times for a patience of 500 ms.
    while (std::chrono::steady_clock::now() < deadline)
    {
        const auto available = snd_pcm_avail_update (pcm.get());

        // An underrun, too, shows that the device took what it had.
        if (available > 0 || available == -EPIPE)
            return {};

        // -EAGAIN only means nothing has moved yet and the loop keeps waiting; any other negative
        // value is a real failure and ends the check.
        if (available < 0 && available != -EAGAIN)
            return "the ALSA " + juce::String (forInput ? "input" : "output") + " device '" + deviceId
                 + "' failed as it started: " + snd_strerror ((int) available);

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    // Reached only when the whole patience passed with no room, data or underrun.
    return "the ALSA " + juce::String (forInput ? "input" : "output") + " device '" + deviceId + "' opened but "
         + (forInput ? "gave" : "took") + " no audio for " + juce::String ((int) patience.count()) + " ms after it started";
}
