/*
 * Turns a RenderReport into a multi-line text summary, a one-line summary and a JSON object.
 * Shared helpers give levels, peaks and optional figures the same treatment in every form. A level
 * at or below RenderStatistics::decibelFloor prints as -inf and becomes null in JSON. An empty
 * loudness figure prints its stored reason in text, while JSON carries null plus a separate field
 * with the reason. toJson builds each loudness object first and then attaches that side's channel
 * levels to it.
 */
#include "RenderReport.h"

namespace
{
    // Both branches are eight characters wide so that the level columns line up: -3.5 prints as "
    // -3.50", and a level at the floor as "    -inf".
    juce::String formatDecibels (float decibels)
    {
        return decibels <= RenderStatistics::decibelFloor ? juce::String ("-inf").paddedLeft (' ', 8)
                                                          : juce::String::formatted ("%+8.2f", decibels);
    }

    juce::String formatSeconds (double seconds)
    {
        return juce::String (seconds, 3) + " s";
    }

    // Any peak that is not finite, such as the -HUGE_VAL a Loudness starts with, prints as -inf.
    juce::String formatPeak (double decibels)
    {
        return std::isfinite (decibels) ? juce::String::formatted ("%+.2f", decibels) : juce::String ("-inf");
    }

    // An empty figure prints its reason in place of a number and unit, so the line reads
    // "integrated " followed by the reason rather than "-23.00 LUFS".
    juce::String formatFigure (const std::optional<double>& value, const juce::String& missing, const char* unit)
    {
        return value.has_value() ? juce::String::formatted ("%.2f ", *value) + unit : missing;
    }

    juce::var jsonNumber (double value)
    {
        // JSON has no infinity: silence has no peak in dB.
        return std::isfinite (value) ? juce::var (value) : juce::var();
    }

    // An empty optional becomes JSON null; loudnessToJson adds the reason in a field of its own.
    juce::var jsonFigure (const std::optional<double>& value)
    {
        return value.has_value() ? juce::var (*value) : juce::var();
    }

    juce::var levelsToJson (const std::vector<RenderStatistics::ChannelLevel>& levels)
    {
        juce::Array<juce::var> channels;

        for (const auto& level : levels)
        {
            auto* channel = new juce::DynamicObject();
            // Levels at the floor are turned into -HUGE_VAL so that jsonNumber writes null for
            // them, matching the text's -inf.
            channel->setProperty ("peakDbfs", jsonNumber (level.getPeakDecibels() <= RenderStatistics::decibelFloor ? -HUGE_VAL : level.getPeakDecibels()));
            channel->setProperty ("rmsDbfs", jsonNumber (level.getRmsDecibels() <= RenderStatistics::decibelFloor ? -HUGE_VAL : level.getRmsDecibels()));
            channels.add (juce::var (channel));
        }

        return channels;
    }

    juce::var loudnessToJson (const Loudness& loudness)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("loudnessMeasured", loudness.measured);
        object->setProperty ("integratedLufs", jsonFigure (loudness.integratedLufs));

        // A reason appears only beside an empty figure, so a reader finds either a number or a
        // null with its cause.
        if (! loudness.integratedLufs.has_value())
            object->setProperty ("integratedMissing", loudness.integratedMissing);

        object->setProperty ("loudnessRangeLu", jsonFigure (loudness.rangeLu));

        if (! loudness.rangeLu.has_value())
            object->setProperty ("loudnessRangeMissing", loudness.rangeMissing);

        object->setProperty ("truePeakDbtp", jsonNumber (loudness.truePeakDecibels));
        object->setProperty ("samplePeakDbfs", jsonNumber (loudness.samplePeakDecibels));
        return object;
    }
}

// A loudness that was not measured reports only that, since its figures keep their defaults.
juce::String RenderReport::describeLoudness (const Loudness& loudness)
{
    if (! loudness.measured)
        return "not measured";

    return "integrated " + formatFigure (loudness.integratedLufs, loudness.integratedMissing, "LUFS")
         + ", range " + formatFigure (loudness.rangeLu, loudness.rangeMissing, "LU")
         + ", true peak " + formatPeak (loudness.truePeakDecibels) + " dBTP"
         + ", sample peak " + formatPeak (loudness.samplePeakDecibels) + " dBFS";
}

juce::String RenderReport::describeLoudnessBriefly (const Loudness& loudness)
{
    if (! loudness.measured)
        return "loudness not measured";

    // An absent integrated loudness prints as "no loudness" here, not with its stored reason, to
    // keep the plot's title short.
    return formatFigure (loudness.integratedLufs, "no loudness", "LUFS") + ", " + formatPeak (loudness.truePeakDecibels) + " dBTP";
}

juce::String RenderReport::describeBriefly() const
{
    // A default-constructed input file marks the demo signal.
    return (input == juce::File() ? juce::String ("demo signal") : input.getFileName()) + ": " + describeLoudnessBriefly (inputLoudness)
         + " -> " + describeLoudnessBriefly (outputLoudness) + ", gain reduction up to " + juce::String (largestReduction.decibels, 2) + " dB, "
         + juce::String (clipCount) + " clipped, " + juce::String (secondsTaken, 2) + " s";
}

juce::String RenderReport::describe() const
{
    juce::String text;
    text << plugin << " from " << bundle.getFullPathName() << "\n"
         << "Input     " << (input == juce::File() ? juce::String ("built-in demo signal") : input.getFullPathName())
         << ": " << numInputChannels << " ch, " << sampleRate << " Hz, " << formatSeconds (seconds) << "\n"
         << "Output    " << output.getFullPathName() << ": " << numOutputChannels << " ch, "
         << outputSampleRate << " Hz, " << encoding
         << ", blocks of " << blockSize << ", "
         << (aligned ? "aligned to the input (look-ahead of " + juce::String (delaySamples) + " samples skipped)"
                     : "delayed by the look-ahead, as in a host") << "\n";

    if (preset.isNotEmpty())
        text << "Preset    " << preset << "\n";

    // The target line appears only when a loudness target was searched for, and "encode" takes its
    // plural unless numEncodes is exactly 1.
    if (target.has_value())
        text << "Target    " << juce::String (target->targetLufs, 1) << " LUFS, true peak at most " << juce::String (target->ceilingDbtp, 1)
             << " dBTP: chose --set threshold=" << target->threshold << " --set trim=" << target->trim
             << " (" << target->numRenders << " trial renders in " << target->numRounds << " rounds, "
             << numEncodes << (numEncodes == 1 ? " encode" : " encodes") << " checked)\n";

    text << "Settings  " << settingsText << "\n";

    if (plot != juce::File())
        text << "Plot      " << plot.getFullPathName() << "\n";

    text << "\nLoudness  input   " << describeLoudness (inputLoudness) << "\n"
         << "          master  " << describeLoudness (masterLoudness) << "\n"
         << "          output  " << describeLoudness (outputLoudness) << (outputLoudness.measured ? " (the file as decoded)\n" : "\n");

    text << "\n            peak dBFS   RMS dBFS\n";

    // Channels are numbered from 1 and padded to two characters, so the third output channel reads
    // "output ch 3 " before its two columns.
    const auto addLevels = [&text] (const char* side, const std::vector<RenderStatistics::ChannelLevel>& levels)
    {
        for (size_t channel = 0; channel < levels.size(); ++channel)
            text << side << " ch " << juce::String ((int) channel + 1).paddedRight (' ', 2)
                 << formatDecibels (levels[channel].getPeakDecibels()) << "   "
                 << formatDecibels (levels[channel].getRmsDecibels()) << "\n";
    };

    addLevels ("input ", inputLevels);
    addLevels ("output", outputLevels);

    text << "\nLargest gain reduction  " << juce::String (largestReduction.decibels, 2) << " dB at " << formatSeconds (largestReduction.seconds)
         << " (10 ms windows, before saturation and trim)\n"
         << "Clipped output samples  " << clipCount << " (magnitude 1.0, 0 dBFS, or more)\n";

    return text;
}

juce::var RenderReport::toJson() const
{
    auto* object = new juce::DynamicObject();
    // The demo signal has no input path and is written as null.
    object->setProperty ("input", input == juce::File() ? juce::var() : juce::var (input.getFullPathName()));
    object->setProperty ("output", output.getFullPathName());
    object->setProperty ("plugin", plugin);
    object->setProperty ("bundle", bundle.getFullPathName());
    object->setProperty ("sampleRate", sampleRate);
    object->setProperty ("inputChannels", numInputChannels);
    object->setProperty ("outputChannels", numOutputChannels);
    object->setProperty ("durationSeconds", seconds);
    object->setProperty ("format", formatName);
    object->setProperty ("outputSampleRate", outputSampleRate);
    // A zero bit depth or bitrate means the format has none and becomes null; dither is reported
    // only for 16- and 24-bit outputs, as tpdf or none.
    object->setProperty ("bitsPerSample", bitsPerSample == 0 ? juce::var() : juce::var (bitsPerSample));
    object->setProperty ("bitrateKbps", bitrateKbps == 0 ? juce::var() : juce::var (bitrateKbps));
    object->setProperty ("dither", bitsPerSample == 16 || bitsPerSample == 24 ? juce::var (dithered ? "tpdf" : "none") : juce::var());
    object->setProperty ("encodes", numEncodes);
    object->setProperty ("blockSize", blockSize);
    object->setProperty ("aligned", aligned);
    object->setProperty ("preset", preset.isEmpty() ? juce::var() : juce::var (preset));

    auto* settingsObject = new juce::DynamicObject();

    // Parameters are keyed by their names, with each value in its own unit.
    for (const auto& setting : settings)
        settingsObject->setProperty (setting.name, setting.value);

    object->setProperty ("settings", settingsObject);

    if (target.has_value())
    {
        auto* targetObject = new juce::DynamicObject();
        targetObject->setProperty ("targetLufs", target->targetLufs);
        targetObject->setProperty ("ceilingDbtp", target->ceilingDbtp);
        targetObject->setProperty ("threshold", target->threshold);
        targetObject->setProperty ("trim", target->trim);
        targetObject->setProperty ("trialRenders", target->numRenders);
        targetObject->setProperty ("rounds", target->numRounds);
        object->setProperty ("target", targetObject);
    }

    // The input and output sides get their channel levels attached after loudnessToJson builds
    // them; the master side carries loudness alone, as the report holds no per-channel levels for
    // it.
    auto inputSide = loudnessToJson (inputLoudness);
    inputSide.getDynamicObject()->setProperty ("channels", levelsToJson (inputLevels));
    auto outputSide = loudnessToJson (outputLoudness);
    outputSide.getDynamicObject()->setProperty ("channels", levelsToJson (outputLevels));
    object->setProperty ("inputLevels", inputSide);
    object->setProperty ("masterLevels", loudnessToJson (masterLoudness));
    object->setProperty ("outputLevels", outputSide);
    object->setProperty ("largestGainReductionDb", largestReduction.decibels);
    object->setProperty ("largestGainReductionAtSeconds", largestReduction.seconds);
    object->setProperty ("clippedSamples", clipCount);
    object->setProperty ("secondsTaken", secondsTaken);
    return object;
}
