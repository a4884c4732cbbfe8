#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <ebur128.h>

#include <optional>
#include <vector>

/** What a loudness measurement found; a figure the audio was too short or too quiet for is empty
    and carries the reason instead. */
struct Loudness
{
    bool measured = true;
    std::optional<double> integratedLufs;
    juce::String integratedMissing;     // why there is no integrated loudness
    std::optional<double> rangeLu;
    juce::String rangeMissing;
    double truePeakDecibels = -HUGE_VAL;
    double samplePeakDecibels = -HUGE_VAL;

    /** What a render that was asked not to measure loudness reports. */
    static Loudness notMeasured();
};

/**
    Integrated loudness, loudness range, true peak and sample peak of a stream of audio, by
    ITU-R BS.1770 and EBU R128 as libebur128 measures them. Channels follow the library's default
    order (left, right, centre, unused, left surround, right surround); a one-channel file counts
    as a single channel.
*/
class LoudnessMeter
{
public:
    /** The loudness range takes time to gather and is left out of a search's quick passes. */
    enum class Range { measured, skipped };

    LoudnessMeter (int numChannels, double sampleRate, Range range = Range::measured);
    ~LoudnessMeter();

    /** Adds the next numSamples of every channel. */
    void add (const float* const* channels, int numSamples);

    Loudness getLoudness() const;

private:
    ebur128_state* state = nullptr;
    int numChannels;
    double sampleRate;
    bool measuresRange;
    juce::int64 numSamplesAdded = 0;
    std::vector<float> interleaved;

    JUCE_DECLARE_NON_COPYABLE (LoudnessMeter)
};
