#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <map>

namespace juce
{
    /** Names a bundle in a test's parameters by its path. */
    inline void PrintTo (const File& file, std::ostream* stream)  { *stream << file.getFullPathName(); }
}

/**
    Finds and instantiates a built Ceilora bundle, Ceilora.vst3 or Ceilora.lv2, through JUCE's
    hosting of its format, as a host would. The format follows from the bundle's extension.
*/
namespace BundleHost
{
    inline const juce::File vst3Bundle { CEILORA_VST3_BUNDLE };
    inline const juce::File lv2Bundle { CEILORA_LV2_BUNDLE };

    /** Both built bundles, for the tests that every format must pass. */
    inline const juce::File builtBundles[] { vst3Bundle, lv2Bundle };

    inline std::unique_ptr<juce::AudioPluginFormat> formatFor (const juce::File& bundle)
    {
        if (bundle.hasFileExtension ("lv2"))
            return std::make_unique<juce::LV2PluginFormat>();

        return std::make_unique<juce::VST3PluginFormat>();
    }

    /** "VST3" or "LV2", known without a format object (which needs JUCE to be running). */
    inline std::string formatNameOf (const juce::File& bundle)
    {
        return bundle.hasFileExtension ("lv2") ? "LV2" : "VST3";
    }

    /** The bundle's format and name, to tell a test's cases apart: "VST3 Ceilora.vst3". */
    inline std::string nameOf (const juce::File& bundle)
    {
        return formatNameOf (bundle) + " " + bundle.getFileName().toStdString();
    }

    /** Names a case of a test run over builtBundles after the bundle's format: ".../VST3", ".../LV2". */
    inline std::string formatNameOfParam (const testing::TestParamInfo<juce::File>& info)
    {
        return formatNameOf (info.param);
    }

    /** What a host's scan of the bundle finds: the one plug-in's description, or a test failure. */
    inline std::unique_ptr<juce::PluginDescription> describeBundle (juce::AudioPluginFormat& format, const juce::File& bundle)
    {
        juce::OwnedArray<juce::PluginDescription> descriptions;
        format.findAllTypesForFile (descriptions, bundle.getFullPathName());

        if (descriptions.size() == 1)
            return std::make_unique<juce::PluginDescription> (*descriptions[0]);

        ADD_FAILURE() << "no single plug-in found in " << bundle.getFullPathName()
                      << (bundle.hasFileExtension ("lv2") ? " (is a Ceilora.lv2 installed in ~/.lv2, /usr/lib/lv2 or "
                                                            "/usr/local/lib/lv2? LV2 hosts load that one in its place)"
                                                          : "");
        return {};
    }

    inline std::unique_ptr<juce::PluginDescription> describeBundle (const juce::File& bundle)
    {
        return describeBundle (*formatFor (bundle), bundle);
    }

    inline std::unique_ptr<juce::AudioPluginInstance> loadBundle (double sampleRate = 44100.0, int blockSize = 512,
                                                                  const juce::File& bundle = vst3Bundle)
    {
        // Each load gets a format object of its own: LV2 hosting knows a plug-in by its URI and
        // ignores a second bundle with the same one, such as a packaged copy of the built bundle.
        const auto format = formatFor (bundle);
        const auto description = describeBundle (*format, bundle);

        if (description == nullptr)
            return {};

        juce::String error;
        auto instance = format->createInstanceFromDescription (*description, sampleRate, blockSize, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        return instance;
    }

    /** The plug-in's own parameters by name, without the host bypass and program switch that each
        format's wrapper adds and that the two formats present differently. */
    inline std::map<juce::String, juce::AudioProcessorParameter*> ownParameters (juce::AudioPluginInstance& instance)
    {
        std::map<juce::String, juce::AudioProcessorParameter*> parameters;

        for (auto* parameter : instance.getParameters())
            if (parameter != instance.getBypassParameter() && parameter->getName (100) != "Program")
                parameters[parameter->getName (100)] = parameter;

        return parameters;
    }

    inline juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (input);
        layout.outputBuses.add (output);
        return layout;
    }
}
