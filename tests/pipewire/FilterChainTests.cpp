// Ceilora.lv2 on a PipeWire sink, as a desktop puts a limiter on all of its sound: the shipped
// filter-chain configuration, loaded by a private PipeWire with WirePlumber, plays a file through
// the plug-in. The server must survive it, and what reaches the sink must be what ceilora-render
// makes of the same file, sample for sample.

#include "PrivatePipeWire.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <sys/wait.h>

namespace
{
    constexpr double sampleRate = 48000.0;

    // The graph runs on a null sink at the file's rate, so nothing resamples or converts, in
    // cycles long enough (170 ms) that a busy machine's clients still deliver every one in time.
    constexpr int quantum = 8192;
    const std::string nullSink = R"(
context.properties = {
    default.clock.rate          = 48000
    default.clock.allowed-rates = [ 48000 ]
    default.clock.quantum       = 8192
    default.clock.min-quantum   = 8192
    default.clock.max-quantum   = 8192
}
context.objects = [
    {   factory = adapter
        args = {
            factory.name     = support.null-audio-sink
            node.name        = "ceilora_test_sink"
            node.description = "Test sink"
            media.class      = Audio/Sink
            object.linger    = true
            audio.rate       = 48000
            audio.channels   = 2
            audio.position   = [ FL FR ]
            priority.driver  = 2000
            priority.session = 2000
        }
    }
]
)";

    void writeWav (const juce::File& target, const juce::AudioBuffer<float>& audio)
    {
        target.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (target), sampleRate,
                                                                              (unsigned int) audio.getNumChannels(), 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
    }

    juce::AudioBuffer<float> readWav (const juce::File& source)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (source), true));

        if (reader == nullptr)
            return {};

        juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        return audio;
    }

    /** Two seconds of loud and quiet stretches of a stereo tone with noise, then a second of
        silence, which the limiter's release and look-ahead play into. */
    juce::AudioBuffer<float> makeInput()
    {
        constexpr int signalLength = 2 * (int) sampleRate;
        juce::AudioBuffer<float> input (2, signalLength + (int) sampleRate);
        input.clear();
        juce::Random random (26);

        for (int i = 0; i < signalLength; ++i)
        {
            const auto level = (i / 4000) % 2 == 0 ? 1.8f : 0.3f;

            for (int channel = 0; channel < 2; ++channel)
                input.setSample (channel, i, level * std::sin (0.03f * (float) (i * (channel + 1))) + 0.1f * (random.nextFloat() - 0.5f));
        }

        return input;
    }

    /** The first frame of the recording that starts the reference's frames from `from` on, for
        `length` frames, bit for bit; -1 if none does. */
    int findFrames (const juce::AudioBuffer<float>& recording, const juce::AudioBuffer<float>& reference, int from, int length)
    {
        for (int start = 0; start + length <= recording.getNumSamples(); ++start)
        {
            bool matches = true;

            for (int i = 0; i < length && matches; ++i)
                for (int channel = 0; channel < 2 && matches; ++channel)
                    matches = recording.getSample (channel, start + i) == reference.getSample (channel, from + i);

            if (matches)
                return start;
        }

        return -1;
    }

    int firstSoundingFrame (const juce::AudioBuffer<float>& audio)
    {
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (audio.getSample (0, i) != 0.0f || audio.getSample (1, i) != 0.0f)
                return i;

        return -1;
    }

    struct ScratchFolder
    {
        ScratchFolder()   { folder.createDirectory(); }
        ~ScratchFolder()  { folder.deleteRecursively(); }

        const juce::File folder = juce::File::createTempFile ("ceilora-pipewire-test");
    };

    /** The shipped configuration with the limiter's settings replaced. */
    std::string shippedConfiguration (const std::string& controls)
    {
        const auto text = juce::File (CEILORA_PIPEWIRE_EXAMPLE).loadFileAsString();
        const auto controlLine = text.fromFirstOccurrenceOf ("control = {", true, false).upToFirstOccurrenceOf ("}", true, false);
        return text.replace (controlLine, "control = { " + juce::String (controls) + " }").toStdString();
    }
}

TEST (PipeWireFilterChain, RunsTheShippedLimiterSinkAndRecordsWhatCeiloraRenderMakes)
{
    const ScratchFolder scratch;
    const auto& folder = scratch.folder;
    ASSERT_TRUE (folder.isDirectory());

    const auto input = folder.getChildFile ("input.wav");
    writeWav (input, makeInput());

    // Only the built bundle is on the server's LV2 path, so that no installed copy stands in for it.
    const auto bundleFolder = juce::File (CEILORA_LV2_BUNDLE).getParentDirectory().getFullPathName().toStdString();
    PrivatePipeWire server ({ { "10-null-sink.conf", nullSink },
                              { "20-ceilora-limiter.conf", shippedConfiguration ("\"threshold\" = -6 \"release\" = 20") } },
                            { { "LV2_PATH", bundleFolder } });
    ASSERT_TRUE (server.isReady()) << server.getProblem();
    ASSERT_TRUE (server.waitForNode ("ceilora_limiter")) << "no limiter sink; the server said:\n" << server.getLog();

    const auto recording = folder.getChildFile ("recording.wav");
    const auto recorder = server.startClient ({ "pw-record", "--target", "ceilora_test_sink", "-P", "{ stream.capture.sink = true }",
                                                "--rate", "48000", "--channels", "2", "--format", "f32",
                                                recording.getFullPathName().toStdString() });
    ASSERT_GT (recorder, 0);

    for (const auto* channel : { "FL", "FR" })
    {
        ASSERT_TRUE (server.waitForLink ("ceilora_limiter.output:output_" + std::string (channel), "ceilora_test_sink:playback_" + std::string (channel)))
            << "the limiter's output is not linked to the sink; the server said:\n" << server.getLog();
        ASSERT_TRUE (server.waitForLink ("ceilora_test_sink:monitor_" + std::string (channel), "pw-record:input_" + std::string (channel)))
            << (server.isServerAlive() ? "" : "PipeWire stopped; ") << "the recorder is not linked to the sink's monitor; the server said:\n"
            << server.getLog();
    }

    EXPECT_EQ (server.run ({ "pw-cat", "--playback", "--target", "ceilora_limiter", "--rate", "48000", "--channels", "2",
                             "--format", "f32", input.getFullPathName().toStdString() }), 0);
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    server.stopClient (recorder);

    EXPECT_TRUE (server.isServerAlive()) << "PipeWire stopped while the plug-in ran:\n" << server.getLog();

    const auto reference = folder.getChildFile ("reference.wav");
    const auto renderCommand = "'" CEILORA_RENDER_TOOL "' '" + input.getFullPathName() + "' '" + reference.getFullPathName()
                             + "' --no-align --bits 32 --set threshold=-6 --set release=20 > /dev/null 2>&1";
    ASSERT_EQ (std::system (renderCommand.toRawUTF8()), 0) << renderCommand;

    const auto recorded = readWav (recording);
    const auto expected = readWav (reference);
    ASSERT_EQ (recorded.getNumChannels(), 2) << "nothing recorded";
    ASSERT_EQ (expected.getNumChannels(), 2);

    // PipeWire's first quantum is left out of the comparison; from there on the recording is the
    // rendering, shifted by however long the graph ran before the file played.
    const auto from = firstSoundingFrame (expected) + quantum;
    const auto compared = (int) (2.5 * sampleRate) - from;
    ASSERT_GT (compared, (int) sampleRate);
    const auto start = findFrames (recorded, expected, from, 64);
    ASSERT_GE (start, 0) << "the rendering's frames from " << from << " on appear nowhere in the recording of "
                         << recorded.getNumSamples() << " frames";
    ASSERT_LE (start + compared, recorded.getNumSamples()) << "the recording ends early";

    int differences = 0;

    for (int i = 0; i < compared; ++i)
        for (int channel = 0; channel < 2; ++channel)
            if (recorded.getSample (channel, start + i) != expected.getSample (channel, from + i) && differences++ == 0)
                ADD_FAILURE() << "frame " << from + i << " of the rendering, channel " << channel << ": rendered "
                              << expected.getSample (channel, from + i) << ", recorded " << recorded.getSample (channel, start + i);

    EXPECT_EQ (differences, 0);
    std::cout << "[ figures  ] offset " << start - from << " frames, " << compared << " frames compared from frame " << from
              << " of the rendering, " << differences << " differing samples\n";
}
