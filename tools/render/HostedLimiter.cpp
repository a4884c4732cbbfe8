/*
 * Loads a limiter plug-in bundle, VST3 or LV2 by its extension, through JUCE's plug-in hosting. It
 * wraps the instance so the render tool can set its input layout, a preset and its parameters by
 * the plug-in's own string IDs. load scans the bundle with the error stream silenced, checks that
 * the plug-in is Ceilora and creates the instance. setParameter and the describe methods find each
 * hosted parameter by mapping a string ID to the ID the format gives it, and read plain values
 * back through the parameter's own text. getWholeDelaySamples repeats the plug-in's delay
 * arithmetic from those values.
 */
#include "HostedLimiter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace
{
    bool isLv2Bundle (const juce::File& bundle)
    {
        return bundle.hasFileExtension ("lv2");
    }

    // JUCE's VST3 client layer derives each parameter's VST3 ID from its string ID with this
    // function, masked to 31 bits (its default, for hosts that refuse the top bit); JUCE's LV2
    // hosting names a control port's parameter "sym:" and the port's symbol (the string ID), and
    // ends a patch property's ID with its URI, the plug-in's URI, a colon and the string ID.
    bool isHostedIdOf (const juce::String& hostedId, const juce::String& id, const juce::PluginDescription& plugin)
    {
        if (plugin.pluginFormatName == "LV2")
            return hostedId == "sym:" + id || hostedId.endsWith (plugin.fileOrIdentifier + ":" + id);

        // VST3 IDs are numbers, so they are compared as decimal text against the hosted
        // parameter's ID.
        return hostedId == juce::String (juce::VST3ClientExtensions::convertJuceParameterId (id, true));
    }

    /** Keeps the error stream quiet while JUCE's LV2 hosting scans a bundle: its lilv reports the
        bundle's path as an invalid URI on every scan, and the tool says itself what went wrong.
        Bundles loaded on several threads at once take turns, or one would save the other's
        silenced stream and keep it. */
    class QuietErrorStream
    {
    public:
        // Flushes first so text already buffered reaches the real stream before it is swapped out.
        // If /dev/null cannot be opened, stderr is left as it is.
        QuietErrorStream()
        {
            std::fflush (stderr);

            if (const auto devNull = open ("/dev/null", O_WRONLY); devNull >= 0)
            {
                dup2 (devNull, STDERR_FILENO);
                close (devNull);
            }
        }

        // Flushes what was written while silenced into /dev/null, then puts the saved descriptor
        // back; if it could not be saved, stderr stays silenced.
        ~QuietErrorStream()
        {
            std::fflush (stderr);

            if (saved >= 0)
            {
                dup2 (saved, STDERR_FILENO);
                close (saved);
            }
        }

    private:
        static std::mutex& getTurn()
        {
            static std::mutex turn;
            return turn;
        }

        // Declared in this order so the lock is taken before the descriptor is saved. Members
        // initialise in declaration order, and the constructor body, which redirects stderr, runs
        // after both.
        const std::scoped_lock<std::mutex> lock { getTurn() };
        const int saved = dup (STDERR_FILENO);
    };

    std::unique_ptr<juce::AudioPluginFormat> formatFor (const juce::File& bundle)
    {
        if (isLv2Bundle (bundle))
            return std::make_unique<juce::LV2PluginFormat>();

        return std::make_unique<juce::VST3PluginFormat>();
    }

    // Accepts only text that strtod reads to the very end and that is finite: " 2.5 " gives 2.5,
    // while "2.5dB", "" and "inf" give nothing.
    std::optional<float> parseNumber (const juce::String& text)
    {
        const auto utf8 = text.trim().toStdString();
        char* end = nullptr;
        const auto value = std::strtod (utf8.c_str(), &end);

        if (utf8.empty() || end != utf8.c_str() + utf8.size() || ! std::isfinite (value))
            return std::nullopt;

        return (float) value;
    }

    // Three decimals with trailing zeros and a bare point dropped: 2.500 becomes 2.5 and 10.000
    // becomes 10.
    juce::String formatPlain (float value)
    {
        return juce::String (value, 3).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    }
}

// Returns the first bundle, by sorted name within each folder, whose manifest.ttl holds the LV2
// URI in angle brackets, searching only the folders read before the given bundle's own. Returns an
// empty File when none does. The given bundle is never returned, since its own folder ends the
// search.
juce::File HostedLimiter::findHidingLv2Bundle (const juce::File& bundle)
{
    // JUCE's LV2 hosting loads every bundle in these folders before the one it is given, and a
    // plug-in URI it already knows keeps the first bundle that declared it.
    const auto folders = juce::LV2PluginFormat().getDefaultLocationsToSearch();
    const auto declaration = juce::String ("<") + JucePlugin_LV2URI + ">";

    // Folders after the bundle's own are read after it, and hide nothing.
    for (int i = 0; i < folders.getNumPaths() && folders[i] != bundle.getParentDirectory(); ++i)
    {
        auto candidates = folders[i].findChildFiles (juce::File::findDirectories, false, "*.lv2");
        candidates.sort();

        for (const auto& candidate : candidates)
            if (candidate.getChildFile ("manifest.ttl").loadFileAsString().contains (declaration))
                return candidate;
    }

    return {};
}

HostedLimiter::HostedLimiter (std::unique_ptr<juce::AudioPluginInstance> loaded)
    : instance (std::move (loaded))
{
}

const juce::StringArray& HostedLimiter::getParameterIds()
{
    // The IDs the tool accepts, in the order the settings are described and listed.
    static const juce::StringArray ids { "threshold", "lookahead", "release", "trim", "soft", "bypass" };
    return ids;
}

// On failure it returns nothing and sets error to one line naming the bundle; the search for a
// hiding bundle runs only for an LV2 bundle that yields no description.
std::unique_ptr<HostedLimiter> HostedLimiter::load (const juce::File& bundle, double sampleRate, int blockSize, juce::String& error)
{
    const auto path = bundle.getFullPathName();
    const auto quotedPath = "\"" + path + "\"";

    if (! bundle.isDirectory())
    {
        error = "no plug-in bundle at " + quotedPath;
        return {};
    }

    const auto format = formatFor (bundle);
    juce::OwnedArray<juce::PluginDescription> descriptions;

    {
        const QuietErrorStream quiet;
        format->findAllTypesForFile (descriptions, path);
    }

    if (descriptions.isEmpty())
    {
        error = "cannot load " + quotedPath + " as " + (isLv2Bundle (bundle) ? "an LV2" : "a VST3") + " plug-in";

        if (const auto hiding = isLv2Bundle (bundle) ? findHidingLv2Bundle (bundle) : juce::File(); hiding != juce::File())
            error << ": the bundle \"" << hiding.getFullPathName() << "\" has the same URI (" << JucePlugin_LV2URI
                  << ") and LV2 hosting reads it first; remove it, or render with it (--plugin \"" << hiding.getFullPathName() << "\")";

        return {};
    }

    // Only the first description is used, and a bundle holding another plug-in is refused by name.
    const auto* description = descriptions[0];

    if (description->name != "Ceilora")
    {
        error = quotedPath + " holds the plug-in \"" + description->name + "\", not Ceilora";
        return {};
    }

    juce::String creationError;
    auto instance = format->createInstanceFromDescription (*description, sampleRate, blockSize, creationError);

    if (instance == nullptr)
    {
        error = "cannot start the plug-in in " + quotedPath + (creationError.isEmpty() ? juce::String() : ": " + creationError);
        return {};
    }

    return std::unique_ptr<HostedLimiter> (new HostedLimiter (std::move (instance)));
}

juce::Result HostedLimiter::setInputChannels (int numInputChannels)
{
    juce::AudioProcessor::BusesLayout layout;
    // The input bus takes JUCE's canonical set for the count and the output is always stereo; the
    // plug-in decides whether it accepts the pair.
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (numInputChannels));
    layout.outputBuses.add (juce::AudioChannelSet::stereo());

    if (! instance->setBusesLayout (layout))
        return juce::Result::fail ("the plug-in does not accept " + juce::String (numInputChannels) + "-channel input");

    return juce::Result::ok();
}

juce::Result HostedLimiter::applyPreset (const juce::String& nameOrNumber)
{
    const auto numPrograms = instance->getNumPrograms();
    juce::StringArray names;

    for (int index = 0; index < numPrograms; ++index)
        names.add (instance->getProgramName (index));

    // Names are matched first, ignoring case. Only when none matches is an all-digit text of up to
    // 8 digits taken as an index, so "2" picks program 2 of 5 while "7" is refused. The length cap
    // keeps getIntValue within int.
    auto index = names.indexOf (nameOrNumber, true);

    if (index < 0 && nameOrNumber.isNotEmpty() && nameOrNumber.containsOnly ("0123456789") && nameOrNumber.length() < 9)
        index = juce::isPositiveAndBelow (nameOrNumber.getIntValue(), numPrograms) ? nameOrNumber.getIntValue() : -1;

    if (index < 0)
        return juce::Result::fail ("unknown preset \"" + nameOrNumber + "\": choose " + names.joinIntoString (", ")
                                   + " or a number from 0 to " + juce::String (numPrograms - 1));

    instance->setCurrentProgram (index);

    // An LV2 plug-in tells its host the preset's settings through its output port when it runs;
    // a run of no samples brings them over without touching the audio.
    juce::AudioBuffer<float> noSamples (juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()), 0);
    juce::MidiBuffer midi;
    instance->processBlock (noSamples, midi);

    // Checked after the run, so a program change the plug-in did not take is reported.
    if (instance->getCurrentProgram() != index)
        return juce::Result::fail ("the plug-in did not switch to preset " + juce::String (index) + " (" + names[index] + ")");

    return juce::Result::ok();
}

juce::AudioProcessorParameter* HostedLimiter::findParameter (const juce::String& id) const
{
    const auto plugin = instance->getPluginDescription();

    // Only hosted parameters carry an ID to match, and the others are passed over; the result is
    // null when none matches.
    for (auto* parameter : instance->getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (isHostedIdOf (hosted->getParameterID(), id, plugin))
                return parameter;

    return nullptr;
}

// A parameter with exactly two steps is treated as an on/off switch everywhere in this class.
bool HostedLimiter::isSwitch (const juce::AudioProcessorParameter& parameter)
{
    return parameter.getNumSteps() == 2;
}

// The plain value comes from the parameter's own text at that normalised position, so units follow
// the plug-in: text such as "-1.0 dB" reads as -1.
float HostedLimiter::toPlain (const juce::AudioProcessorParameter& parameter, float normalised)
{
    return parameter.getText (normalised, 64).getFloatValue();
}

juce::Result HostedLimiter::setParameter (const juce::String& requestedId, const juce::String& value)
{
    // The ID is checked against the accepted list ignoring case, and the list's own spelling is
    // used from then on, so "Threshold" finds threshold.
    const auto& ids = getParameterIds();
    const auto idIndex = ids.indexOf (requestedId, true);

    if (idIndex < 0)
        return juce::Result::fail ("unknown parameter \"" + requestedId + "\": use " + ids.joinIntoString (", "));

    const auto& id = ids[idIndex];
    auto* parameter = findParameter (id);

    if (parameter == nullptr)
        return juce::Result::fail ("the loaded plug-in has no parameter \"" + id + "\"");

    if (isSwitch (*parameter))
    {
        const juce::StringArray offWords { "off", "0", "false", "no" };
        const juce::StringArray onWords { "on", "1", "true", "yes" };

        // Words are matched ignoring case: "ON" and "Yes" both switch it on.
        if (! offWords.contains (value, true) && ! onWords.contains (value, true))
            return juce::Result::fail (id + " is on or off; got \"" + value + "\"");

        parameter->setValue (onWords.contains (value, true) ? 1.0f : 0.0f);
        return juce::Result::ok();
    }

    const auto number = parseNumber (value);
    // Both ends are read as plain values, so a request is checked in the same units the user
    // types.
    const auto minimum = toPlain (*parameter, 0.0f);
    const auto maximum = toPlain (*parameter, 1.0f);
    const auto range = parameter->getName (64) + " goes from " + formatPlain (minimum) + " to " + formatPlain (maximum);

    if (! number.has_value())
        return juce::Result::fail (id + " needs a number; got \"" + value + "\" (" + range + ")");

    if (*number < minimum || *number > maximum)
        return juce::Result::fail (id + "=" + value + " is out of range: " + range);

    // The number goes back through the parameter's text parsing to get its normalised value,
    // written with 7 decimals.
    parameter->setValue (parameter->getValueForText (juce::String (*number, 7)));
    return juce::Result::ok();
}

float HostedLimiter::getValue (const juce::String& id) const
{
    auto* parameter = findParameter (id);

    if (parameter == nullptr)
        return 0.0f;

    // Switches give their normalised 0 or 1 and others their plain value. A missing parameter
    // reads as 0, which getWholeDelaySamples takes as bypass off and no look-ahead.
    return isSwitch (*parameter) ? parameter->getValue() : toPlain (*parameter, parameter->getValue());
}

int HostedLimiter::getWholeDelaySamples (double sampleRate) const
{
    if (getValue ("bypass") > 0.5f)
        return 0;

    // The plug-in holds the look-ahead on its 0.01 ms grid and computes the delay in single
    // precision; the same steps here give the same whole part, even where it lands on a whole number.
    const auto hundredths = juce::roundToInt (getValue ("lookahead") * 100.0f);
    const auto lookaheadMs = 0.01f * (float) hundredths;
    const auto rate = (float) sampleRate;
    // Example: a 5 ms look-ahead at 48000 Hz is 500 hundredths, then 5 ms, then 240 samples. That
    // is under the cap of ceil(48000 × 0.02) = 960, so the whole delay is 240.
    const auto delay = juce::jlimit (0.0f, std::ceil (rate * 0.02f), (lookaheadMs * 0.001f) * rate);
    return (int) std::floor (delay);
}

juce::String HostedLimiter::describeSettings() const
{
    juce::StringArray settings;

    for (const auto& id : getParameterIds())
        if (auto* parameter = findParameter (id))
            settings.add (parameter->getName (64) + " " + parameter->getCurrentValueAsText());

    return settings.joinIntoString (", ");
}

juce::String HostedLimiter::describeRange (const juce::String& id) const
{
    auto* parameter = findParameter (id);

    if (parameter == nullptr)
        return "missing";

    if (isSwitch (*parameter))
        return "off or on, now " + parameter->getCurrentValueAsText();

    return formatPlain (toPlain (*parameter, 0.0f)) + " to " + formatPlain (toPlain (*parameter, 1.0f))
           + ", now " + parameter->getCurrentValueAsText();
}

juce::String HostedLimiter::getNameAndVersion() const
{
    // JUCE's LV2 hosting reads no version.
    const auto description = instance->getPluginDescription();
    // trim drops the trailing space when the version is empty.
    return (description.name + " " + description.version).trim();
}

juce::String HostedLimiter::describePlugin() const
{
    const auto description = instance->getPluginDescription();
    juce::String text;
    text << getNameAndVersion() << " by " << description.manufacturerName
         << "\n\nPresets (--preset NAME or NUMBER):\n";

    for (int index = 0; index < instance->getNumPrograms(); ++index)
        text << "  " << index << "  " << instance->getProgramName (index) << "\n";

    text << "\nParameters (--set ID=VALUE):\n";

    for (const auto& id : getParameterIds())
    {
        auto* parameter = findParameter (id);
        // A missing parameter still gets a line, with an empty name and "missing" as its range.
        text << "  " << id.paddedRight (' ', 10) << " "
             << (parameter != nullptr ? parameter->getName (64) : juce::String()).paddedRight (' ', 17) << " "
             << describeRange (id) << "\n";
    }

    return text;
}
