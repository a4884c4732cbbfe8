// Runs ceilora-render the way a user does and checks what it prints and writes.

#include "InputFile.h"
#include "LoudnessMeter.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>

namespace
{
    // Result of one run of the tool. run() fills every field; the exit code keeps -1 when the
    // shell did not end with a normal exit, for instance when a signal stopped it.
    struct ToolRun
    {
        int exitCode = -1;
        juce::String out, err;
    };

    // Wraps the text in single quotes for the shell, so spaces and shell characters in paths and
    // arguments pass through untouched. Each quote inside becomes '\'' (close, escaped quote,
    // reopen): it's becomes 'it'\''s'.
    juce::String shellQuoted (const juce::String& text)
    {
        return "'" + text.replace ("'", "'\\''") + "'";
    }

    /** A scratch folder per test, holding the inputs it writes and whatever the tool leaves. */
    class RenderToolTest : public testing::Test
    {
    protected:
        // Each test gets a fresh folder, so the files and folder listings of one test never meet
        // another's.
        void SetUp() override
        {
            // The temporary name is then made a directory; if that fails, the ASSERT ends SetUp
            // and gtest skips the test body.
            folder = juce::File::createTempFile ("ceilora-render-test");
            ASSERT_TRUE (folder.createDirectory().wasOk());
        }

        // Removes the folder with everything in it, including outputs the tool wrote and
        // subfolders such as rendered/takes or home/.lv2.
        void TearDown() override
        {
            folder.deleteRecursively();
        }

        // Path of a name inside the scratch folder; nested names such as "rendered/takes/x.wav"
        // resolve below it.
        juce::File file (const juce::String& name) const  { return folder.getChildFile (name); }

        /** Runs the tool in the scratch folder; {dir} in an argument stands for that folder. */
        // JUCE's debug builds print a version banner and their own assertions (a broken bundle
        // trips one) on stderr; the tool's own lines are what a user acts on.
        static juce::String withoutJuceDebugLines (const juce::String& text)
        {
            // Keeps each non-empty line that does not start with a JUCE banner or assertion
            // prefix, and ends each kept line with "\n". One error line therefore comes back as
            // exactly "message\n", which the tests compare whole; blank lines vanish and empty
            // input gives an empty string.
            juce::String kept;

            for (const auto& line : juce::StringArray::fromLines (text))
                if (line.isNotEmpty() && ! line.startsWith ("JUCE v") && ! line.startsWith ("JUCE Assertion failure"))
                    kept << line << "\n";

            return kept;
        }

        /** Runs the tool in the scratch folder, with the environment's assignments (NAME=value) added. */
        ToolRun run (const juce::StringArray& arguments, const juce::StringArray& environment = {}) const
        {
            // The captures sit beside the scratch folder, not in it, so listFolder() never sees
            // them and a run leaves the folder as the tool alone left it.
            const auto outFile = folder.getSiblingFile (folder.getFileName() + ".out");
            const auto errFile = folder.getSiblingFile (folder.getFileName() + ".err");
            // Running from inside the folder lets relative arguments resolve there, and default
            // output names (mono-ceilora.wav, ceilora-demo.wav) land there too.
            juce::String command = "cd " + shellQuoted (folder.getFullPathName()) + " && ";

            // env takes the NAME=value words that follow as additions to the tool's environment;
            // without assignments the prefix is left off.
            if (! environment.isEmpty())
                command << "env ";

            // Each assignment is quoted whole, after {dir} becomes the scratch folder's path, as
            // in HOME={dir}/home.
            for (const auto& assignment : environment)
                command << shellQuoted (assignment.replace ("{dir}", folder.getFullPathName())) << " ";

            // The tool's path comes from the build and is quoted like any argument.
            command << shellQuoted (CEILORA_RENDER_TOOL);

            for (const auto& argument : arguments)
                command << " " << shellQuoted (argument.replace ("{dir}", folder.getFullPathName()));

            // Both streams go to files, so the test sees exactly what a user's terminal would,
            // standard output and error kept apart.
            command << " > " << shellQuoted (outFile.getFullPathName()) << " 2> " << shellQuoted (errFile.getFullPathName());

            // std::system returns a wait status; WIFEXITED and WEXITSTATUS turn it into the
            // shell's exit code, which is the tool's own because the tool is the last command.
            const auto status = std::system (command.toRawUTF8());
            ToolRun result;
            result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
            result.out = outFile.loadFileAsString();
            // Only the error stream is filtered; standard output is compared as written, since
            // several tests demand it be empty or one JSON document.
            result.err = withoutJuceDebugLines (errFile.loadFileAsString());
            // Deleted so the next run in the same test starts from empty captures and nothing
            // piles up beside the folder.
            outFile.deleteFile();
            errFile.deleteFile();
            return result;
        }

        // Names directly inside the scratch folder (not recursive), files and folders alike,
        // sorted so two listings compare equal whatever order the directory yields them in.
        juce::StringArray listFolder() const
        {
            juce::StringArray names;

            // Hidden files too: that is where a half-written output would hide.
            for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
                names.add (entry.getFile().getFileName());

            // Case-sensitive sort; the order only has to be the same from call to call.
            names.sort (false);
            return names;
        }

        // Set in SetUp, removed in TearDown; every helper path is built from it.
        juce::File folder;
    };

    // Writes the buffer as WAV at the given depth. The default 32 bits holds float samples, so a
    // sine with a peak of 2.0 keeps its +6 dBFS peaks instead of clipping at full scale.
    void writeWav (const juce::File& target, const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample = 32)
    {
        // JUCE's FileOutputStream writes on from the end of an existing file, so an earlier file
        // of the same name (written again in the alignment test's loop) is removed first.
        target.deleteFile();
        juce::WavAudioFormat wav;
        // The writer owns the stream once it is made; the header is finished when the unique_ptr
        // destroys the writer at the end of this function.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (target), sampleRate,
                                                                              (unsigned int) audio.getNumChannels(), bitsPerSample, {}, 0));
        // A failed ASSERT here returns only from this helper; the calling test runs on and fails
        // later when it reads the file.
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
    }

    /** A steady sine at the given peak on every channel, shifted a little in phase per channel. */
    juce::AudioBuffer<float> sine (int numChannels, int numSamples, double sampleRate, float peak)
    {
        // Channel c is 997 Hz with a phase of 0.3·c radians, so no two channels are identical and
        // a mono mixdown or a channel swap would show.
        juce::AudioBuffer<float> audio (numChannels, numSamples);

        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < numSamples; ++i)
                audio.setSample (channel, i, peak * (float) std::sin (juce::MathConstants<double>::twoPi * 997.0 * i / sampleRate + 0.3 * channel));

        return audio;
    }

    // What readAudio found in a file: its samples as floats plus the rate, depth and sample kind
    // that the reader reports.
    struct RenderedFile
    {
        juce::AudioBuffer<float> audio;
        double sampleRate = 0.0;
        int bitsPerSample = 0;
        bool floatingPoint = false;
    };

    /** Reads what the tool wrote with readers other than its own: the framework's for WAV, AIFF
        and FLAC, ffmpeg (decoding as a player does) for the rest. */
    std::optional<RenderedFile> readAudio (const juce::File& source)
    {
        // registerBasicFormats decides which extensions the framework reads;
        // findFormatForFileExtension asks it for the one named here.
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();

        // Extensions the framework has no format for go through ffmpeg: out.mp3 becomes
        // out-decoded.wav beside it, 32-bit float, and that file is read by the recursive call
        // below.
        if (formats.findFormatForFileExtension (source.getFileExtension()) == nullptr)
        {
            const auto decoded = source.getSiblingFile (source.getFileNameWithoutExtension() + "-decoded.wav");
            const auto command = "ffmpeg -v error -y -i " + shellQuoted (source.getFullPathName()) + " -c:a pcm_f32le "
                               + shellQuoted (decoded.getFullPathName());

            // A failing ffmpeg exit status gives no result, which the tests' has_value() checks
            // catch.
            if (std::system (command.toRawUTF8()) != 0)
                return std::nullopt;

            // The recursion reaches the framework branch, since the decoded file is .wav; the
            // decoded copy is removed before returning so folder listings never show it.
            auto rendered = readAudio (decoded);
            decoded.deleteFile();
            return rendered;
        }

        // createReaderFor returns nullptr for a file it cannot parse, handled just below.
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (source));

        if (reader == nullptr)
            return std::nullopt;

        RenderedFile rendered;
        // The buffer is sized from the header's length and then filled in one read from sample 0;
        // lengthInSamples is cast to int, so files here stay far below two billion samples.
        rendered.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (rendered.audio.getArrayOfWritePointers(), (int) reader->numChannels, 0, (int) reader->lengthInSamples);
        rendered.sampleRate = reader->sampleRate;
        rendered.bitsPerSample = (int) reader->bitsPerSample;
        // bitsPerSample and usesFloatingPointData are as the reader states them; for an
        // ffmpeg-decoded file they describe the decoded WAV (32-bit float), not the compressed
        // source.
        rendered.floatingPoint = reader->usesFloatingPointData;
        return rendered;
    }

    // Largest absolute sample over all channels; 0 for a buffer without channels or samples.
    float peakOf (const juce::AudioBuffer<float>& audio)
    {
        auto peak = 0.0f;

        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            peak = std::max (peak, audio.getMagnitude (channel, 0, audio.getNumSamples()));

        return peak;
    }

    /** The limiter settings a render test checks the output against. */
    struct Limiting
    {
        // Expected values for one case: threshold in dBFS, look-ahead and release in ms, output
        // trim in dB, and soft in the range 0 to 1.
        float thresholdDecibels, lookaheadMs, releaseMs, trimDecibels, soft;

        // Models the output stage: tanh(k·x)/tanh(k) maps full scale to full scale and bends
        // levels below it, and the trim gain then scales the result. With soft 0 (k = 1) and trim
        // 0 dB, 0.5 becomes tanh(0.5)/tanh(1) ≈ 0.4621/0.7616 ≈ 0.607.
        float saturate (float limited) const
        {
            // k runs from 1 at soft 0 to 11 at soft 1; a larger k bends harder and lifts quiet
            // levels nearer to full scale.
            const auto k = soft * 10.0f + 1.0f;
            return juce::Decibels::decibelsToGain (trimDecibels) * std::tanh (k * limited) / std::tanh (k);
        }

        /** The envelope falls while a peak crosses the look-ahead, so the peak can pass the
            gain stage above the threshold by up to this factor; the delay line interpolates
            between samples, so the fraction of a sample counts as a whole one. */
        float overshoot (double sampleRate) const
        {
            // Look-ahead of 5 ms at 48000 Hz gives 240 samples; 2.37 ms at 44100 Hz gives 104.517,
            // rounded up to 105.
            const auto delaySamples = std::ceil (lookaheadMs * 0.001 * sampleRate);
            // exp(delay / release in samples): 5 ms look-ahead and 50 ms release at 48 kHz give
            // exp(240/2400) = exp(0.1) ≈ 1.105, a bound about 0.87 dB above the threshold.
            return (float) std::exp (delaySamples / (releaseMs * 0.001 * sampleRate));
        }
    };
}

// Every case must exit 1, print exactly one "ceilora-render: " line on the error stream, nothing
// on standard output, and leave the folder as it found it.
TEST_F (RenderToolTest, RefusesBadInputWithOneClearLineAndWritesNothing)
{
    // A 16-bit stereo WAV, 0.1 s at 48 kHz, used both as a valid input and as the source for the
    // damaged copies below.
    writeWav (file ("loud.wav"), sine (2, 4800, 48000.0, 1.5f), 48000.0, 16);

    juce::MemoryBlock whole;
    ASSERT_TRUE (file ("loud.wav").loadFileAsData (whole));
    // Keeps only the first half of the bytes, so the header still promises 4800 samples while the
    // data falls short.
    file ("truncated.wav").replaceWithData (whole.getData(), whole.getSize() / 2);
    file ("garbage.wav").replaceWithText ("RIFF, but then just words where the format chunk should be");
    // create() makes a zero-byte file, a second kind of input with no audio header at all.
    file ("empty.wav").create();
    // Bundles that have the shape a loader looks for but hold nothing it can load: a text file
    // named as a shared library, and a manifest that is not valid Turtle.
    file ("Broken.vst3/Contents/x86_64-linux").createDirectory();
    file ("Broken.vst3/Contents/x86_64-linux/Broken.so").replaceWithText ("not a shared library");
    file ("a-folder").createDirectory();
    file ("Broken.lv2/manifest.ttl").create();
    file ("Broken.lv2/manifest.ttl").replaceWithText ("<urn:broken> a <http://lv2plug.in/ns/lv2core#Plugin> ; words where TTL should be");

    // FLAC files the tool wrote itself, damaged where a reader that pads or ignores would not see it:
    // STREAMINFO (after "fLaC" and its block header) holds the length at bytes 13 to 17, the MD5 after.
    ASSERT_EQ (run ({ "loud.wav", "whole.flac" }).exitCode, 0);
    // A FLAC file written by the tool itself, so the damage below is the only thing wrong with it.
    juce::MemoryBlock flac;
    ASSERT_TRUE (file ("whole.flac").loadFileAsData (flac));
    // Points past the 4-byte stream marker and the 4-byte block header; the offsets below count
    // from there.
    auto* streamInfo = static_cast<juce::uint8*> (flac.getData()) + 8;
    // Checks that the four bytes read at offset 14 hold the length the render produced before any
    // of them is changed, so a wrong offset fails here instead of damaging the wrong field.
    ASSERT_EQ (juce::ByteOrder::bigEndianInt (streamInfo + 14), 4800u) << "the rendered length, as STREAMINFO states it";
    // Flips the lowest bit of one byte after the length field, written out as wrong-md5.flac.
    streamInfo[18] ^= 1;
    file ("wrong-md5.flac").replaceWithData (flac.getData(), flac.getSize());
    // Flipping the same bit again restores the buffer, so length-overstated.flac differs from the
    // real file only in its length.
    streamInfo[18] ^= 1;
    const juce::uint8 doubled[] { 0, 0, 0x25, 0x80 };  // 9600
    std::memcpy (streamInfo + 14, doubled, sizeof (doubled));
    file ("length-overstated.flac").replaceWithData (flac.getData(), flac.getSize());
    // The undamaged file is no case's input; removing it keeps it out of the folder snapshot taken
    // before the cases run.
    ASSERT_TRUE (file ("whole.flac").deleteFile());

    // One refusal: the command-line arguments, and the exact message after the "ceilora-render: "
    // prefix, with {dir} standing for the scratch folder.
    struct Case
    {
        juce::StringArray arguments;
        const char* expectedMessage;
    };

    // The cases cover unreadable inputs, bad presets and parameter values, malformed options,
    // outputs that cannot be written or do not suit their format, and plug-in bundles that are
    // missing or broken.
    const Case cases[] {
        { { "missing.wav" },                               "cannot read \"{dir}/missing.wav\": no such file" },
        { { "a-folder" },                                  "cannot read \"{dir}/a-folder\": it is a folder" },
        { { "garbage.wav" },                               "cannot read \"{dir}/garbage.wav\": not an audio file this tool reads, or damaged" },
        { { "empty.wav" },                                 "cannot read \"{dir}/empty.wav\": not an audio file this tool reads, or damaged" },
        { { "truncated.wav" },                             "cannot read \"{dir}/truncated.wav\": it is truncated (its header promises 4800 samples, the file holds 2387)" },
        { { "wrong-md5.flac" },                            "cannot read \"{dir}/wrong-md5.flac\": it is damaged (its audio does not match the MD5 signature in its header)" },
        { { "length-overstated.flac" },                    "cannot read \"{dir}/length-overstated.flac\": it is truncated (its header promises 9600 samples, the file holds 4800)" },
        { { "loud.wav", "--preset", "Loudest" },           "unknown preset \"Loudest\": choose Init, Transparent, Aggressive, Soft Touch, Brick Wall or a number from 0 to 4" },
        { { "loud.wav", "--preset", "5" },                 "unknown preset \"5\": choose Init, Transparent, Aggressive, Soft Touch, Brick Wall or a number from 0 to 4" },
        { { "loud.wav", "--set", "ratio=4" },              "unknown parameter \"ratio\": use threshold, lookahead, release, trim, soft, bypass" },
        { { "loud.wav", "--set", "threshold=3" },          "threshold=3 is out of range: Threshold (dBFS) goes from -24 to 0" },
        { { "loud.wav", "--set", "release=1" },            "release=1 is out of range: Release (ms) goes from 5 to 200" },
        { { "loud.wav", "--set", "lookahead=10.5" },       "lookahead=10.5 is out of range: LookAhead (ms) goes from 0 to 10" },
        { { "loud.wav", "--set", "soft=lots" },            "soft needs a number; got \"lots\" (SoftClip (0..1) goes from 0 to 1)" },
        { { "loud.wav", "--set", "bypass=maybe" },         "bypass is on or off; got \"maybe\"" },
        { { "loud.wav", "--set", "threshold" },            "--set takes ID=VALUE, for example --set threshold=-3; got \"threshold\"" },
        { { "loud.wav", "--block-size", "0" },             "--block-size must be a whole number from 1 to 65536; got \"0\"" },
        { { "loud.wav", "--ratio", "4" },                  "unknown option --ratio (see --help)" },
        { { "loud.wav", "--preset" },                      "--preset needs a value (see --help)" },
        { { "loud.wav", "no/such/folder/out.wav" },        "cannot write \"{dir}/no/such/folder/out.wav\": the folder \"{dir}/no/such/folder\" does not exist" },
        { { "loud.wav", "loud.wav/out.wav" },              "cannot write \"{dir}/loud.wav/out.wav\": the folder \"{dir}/loud.wav\" does not exist" },
        { { "loud.wav", "a-folder" },                      "cannot write \"{dir}/a-folder\": name the output .wav, .rf64, .w64, .aif, .aiff, .flac, .mp3, .opus or .ogg" },
        { { "loud.wav", "out.m4a" },                       "cannot write \"{dir}/out.m4a\": name the output .wav, .rf64, .w64, .aif, .aiff, .flac, .mp3, .opus or .ogg" },
        { { "loud.wav", "out.mp3", "--rate", "22050" },    "cannot write \"{dir}/out.mp3\" at 22050 Hz: MP3 holds 32000, 44100 or 48000 Hz; add --rate 44100 or --rate 48000" },
        { { "loud.wav", "out.mp3", "--bitrate", "100" },   "cannot write \"{dir}/out.mp3\" at 100 kbps: MP3 is written at 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256 or 320 kbps" },
        { { "loud.wav", "out.mp3", "--bits", "16" },       "cannot write \"{dir}/out.mp3\" with 16 bits: .mp3 files are compressed and have no depth; leave out --bits" },
        { { "loud.wav", "out.opus", "--rate", "44100" },   "cannot write \"{dir}/out.opus\" at 44100 Hz: Opus holds 8000, 12000, 16000, 24000 or 48000 Hz" },
        { { "loud.wav", "out.opus", "--channels", "1", "--bitrate", "300" }, "cannot write \"{dir}/out.opus\" at 300 kbps: Opus with 1 channel(s) is written at 6 to 256 kbps" },
        { { "loud.wav", "out.ogg", "--bitrate", "128" },   "cannot write \"{dir}/out.ogg\": --bitrate is for .mp3 and .opus files; Ogg Vorbis takes --quality" },
        { { "loud.wav", "out.flac", "--quality", "5" },    "cannot write \"{dir}/out.flac\": --quality is for .ogg (Vorbis) files" },
        { { "loud.wav", "--dither", "rect" },              "--dither is tpdf or none; got \"rect\"" },
        { { "loud.wav", "--rate", "1000" },                "--rate must be a sample rate from 8000 to 768000 Hz; got \"1000\"" },
        { { "loud.wav", "--target", "radio" },             "unknown target \"radio\": choose ebu-r128, atsc-a85, podcast or streaming (see --help)" },
        { { "loud.wav", "out.wav", "--format", "mp3" },    "--format chooses the outputs' format in an --output-dir batch; name the output file instead" },
        { { "loud.wav", "loud.wav" },                      "the output \"{dir}/loud.wav\" would overwrite the input; name another output file" },
        { { "loud.wav", "out.flac", "--bits", "32" },      "cannot write \"{dir}/out.flac\" with 32 bits: .flac files take 16 or 24 (32-bit floating point is WAV, RF64 and W64 only)" },
        { { "loud.wav", "--plot", "levels.jpg" },          "cannot write the plot \"{dir}/levels.jpg\": name it .png" },
        { { "loud.wav", "--plugin", "Missing.vst3" },      "no plug-in bundle at \"{dir}/Missing.vst3\"" },
        { { "loud.wav", "--plugin", "Broken.vst3" },       "cannot load \"{dir}/Broken.vst3\" as a VST3 plug-in" },
        { { "loud.wav", "--plugin", "a-folder" },          "cannot load \"{dir}/a-folder\" as a VST3 plug-in" },
        { { "loud.wav", "--plugin", "Missing.lv2" },       "no plug-in bundle at \"{dir}/Missing.lv2\"" },
        { { "loud.wav", "--plugin", "Broken.lv2" },        "cannot load \"{dir}/Broken.lv2\" as an LV2 plug-in" },
    };

    // Snapshot of the inputs; each case must leave exactly these names, hidden files included.
    const auto before = listFolder();

    for (const auto& testCase : cases)
    {
        // Adds the arguments to every failure message, so a failing case is named in the output.
        SCOPED_TRACE (testCase.arguments.joinIntoString (" ").toStdString());
        const auto result = run (testCase.arguments);

        EXPECT_EQ (result.exitCode, 1);
        // The whole error stream, after JUCE's debug lines are dropped, must be this one line.
        EXPECT_EQ (result.err, "ceilora-render: " + juce::String (testCase.expectedMessage).replace ("{dir}", folder.getFullPathName()) + "\n");
        EXPECT_EQ (result.out, "");
        EXPECT_EQ (listFolder(), before) << "a refused render must leave no output or temporary file behind";
    }
}

// Neither request may need a display or a plug-in: both run with an empty DISPLAY.
TEST_F (RenderToolTest, AnswersHelpAndVersionWithoutADisplayOrAPlugin)
{
    const auto help = run ({ "--help" }, { "DISPLAY=" });
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_TRUE (help.out.startsWith ("Usage: ceilora-render")) << help.out;

    // VST3_PATH points at the scratch folder, which holds no bundle; --version must still answer
    // and print nothing on the error stream.
    const auto version = run ({ "--version" }, { "DISPLAY=", "VST3_PATH={dir}" });
    EXPECT_EQ (version.exitCode, 0);
    // The expected text is built at compile time from JucePlugin_VersionString by joining string
    // literals.
    EXPECT_EQ (version.out, "ceilora-render " JucePlugin_VersionString "\n");
    EXPECT_EQ (version.err, "");
}

// A 997 Hz sine at peak 2.0 (about +6 dBFS) through several settings must come out below the bound
// the settings allow, yet not much below the level held at the threshold.
TEST_F (RenderToolTest, HoldsALoudInputUnderTheCeilingItsSettingsAllow)
{
    constexpr double sampleRate = 48000.0;
    // Two seconds at 48 kHz.
    constexpr int numSamples = 96000;
    writeWav (file ("loud.wav"), sine (2, numSamples, sampleRate, 2.0f), sampleRate);

    struct Case
    {
        juce::StringArray arguments;
        Limiting limiting;
    };

    // Each case pairs the arguments with the settings the plug-in is expected to end up with,
    // preset values and any --set overrides combined.
    const Case cases[] {
        { { "--set", "soft=0", "--set", "threshold=-6", "--set", "lookahead=5" }, { -6.0f, 5.0f, 50.0f, 0.0f, 0.0f } },
        { { "--preset", "Brick Wall", "--set", "threshold=-12" },                  { -12.0f, 8.0f, 40.0f, 0.0f, 0.05f } },
        { { "--preset", "2" },                                                     { -3.0f, 2.0f, 25.0f, 2.0f, 0.35f } },
        { { "--preset", "soft touch", "--set", "trim=-6", "--set", "release=5" },  { -2.0f, 4.0f, 5.0f, -6.0f, 0.6f } },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.arguments.joinIntoString (" ").toStdString());
        // Input and output are put in front, so every case runs as "loud.wav limited.wav <case
        // arguments>".
        auto arguments = testCase.arguments;
        arguments.insert (0, "loud.wav");
        arguments.insert (1, "limited.wav");

        const auto result = run (arguments);
        // A failed render stops this case and prints the tool's error stream.
        ASSERT_EQ (result.exitCode, 0) << result.err;

        const auto rendered = readAudio (file ("limited.wav"));
        ASSERT_TRUE (rendered.has_value());
        EXPECT_EQ (rendered->audio.getNumChannels(), 2);
        EXPECT_EQ (rendered->audio.getNumSamples(), numSamples);
        // Limiting must not change the channel count, the length or the rate.
        EXPECT_EQ (rendered->sampleRate, sampleRate);

        const auto& limiting = testCase.limiting;
        const auto thresholdGain = juce::Decibels::decibelsToGain (limiting.thresholdDecibels);
        // Upper bound: the threshold times the look-ahead overshoot, through the saturation. For
        // the first case, 0.501 × 1.105 ≈ 0.554, and tanh(0.554)/tanh(1) ≈ 0.661.
        const auto ceiling = limiting.saturate (thresholdGain * limiting.overshoot (sampleRate));
        // Lower reference: the threshold alone through the saturation; for the first case,
        // tanh(0.501)/tanh(1) ≈ 0.608.
        const auto held = limiting.saturate (thresholdGain);
        const auto peak = peakOf (rendered->audio);

        // The end of the output, where the envelope only falls, reaches the bound itself; the
        // plug-in's release runs in single precision, a step per sample.
        constexpr float roundingAllowance = 1.0e-5f;
        EXPECT_LE (peak, ceiling * (1.0f + roundingAllowance)) << "a +6 dBFS sine got through above what the threshold allows";
        // The 2% margin lets the output sit a little under the held level without failing.
        EXPECT_GE (peak, 0.98f * held) << "the sine was pulled further down than to the threshold";

        // The sine's +6 dBFS peaks are brought down to the threshold, give or take the overshoot.
        const auto reduction = result.out.fromFirstOccurrenceOf ("Largest gain reduction", false, false).getFloatValue();
        // 20·log10(2) ≈ 6.02 dB above full scale, minus the threshold: at -6 dBFS about 12 dB is
        // expected, and the printed figure may differ by up to 1 dB.
        const auto expectedReduction = juce::Decibels::gainToDecibels (2.0f) - limiting.thresholdDecibels;
        EXPECT_NEAR (reduction, expectedReduction, 1.0f) << result.out;

        // Preset 2 shows both sides: threshold -3 dBFS, look-ahead 2 ms (96 samples) and release
        // 25 ms (1200 samples) give 0.708 × exp(0.08) ≈ 0.767, and k = 4.5 with a +2 dB trim puts
        // the ceiling near 1.26, so clipped samples must be reported.
        if (ceiling < 1.0f)
            EXPECT_TRUE (result.out.contains ("Clipped output samples  0 ")) << result.out;
        else
            EXPECT_FALSE (result.out.contains ("Clipped output samples  0 ")) << "a trim that lifts the ceiling past full scale must clip";
    }
}

// One 24-bit mono input at 1.2 peak, rendered to each output format; each file is read back and
// checked for channels, length, rate, depth, sample kind and sound.
TEST_F (RenderToolTest, WritesEveryFormatWithTheInputsLengthAndRate)
{
    constexpr double sampleRate = 44100.0;
    constexpr int numSamples = 30000;
    writeWav (file ("mono.wav"), sine (1, numSamples, sampleRate, 1.2f), sampleRate, 24);

    // Decoded by ffmpeg, the compressed files too must be exactly as long as the input: the
    // encoder's delay and padding are recorded in the file and taken out on decoding.
    struct Case
    {
        juce::StringArray arguments;
        const char* output;
        int numChannels;
        double sampleRate;
        // Extensions without a framework format, such as .rf64, .w64, .mp3 and .opus, are read
        // through ffmpeg and so report 32-bit float whatever depth was written.
        int bitsPerSample;      // as read back: ffmpeg decodes to 32-bit floating point, the framework's Ogg reader says 16
        bool floatingPoint;
    };

    // The first case names no output, so the tool picks the default name mono-ceilora.wav inside
    // the current folder.
    const Case cases[] {
        { { "mono.wav" },                                        "mono-ceilora.wav", 1, sampleRate, 32, true },
        { { "mono.wav", "out.wav", "--bits", "16", "--channels", "2" }, "out.wav",   2, sampleRate, 16, false },
        { { "mono.wav", "out.rf64" },                            "out.rf64",         1, sampleRate, 32, true },
        { { "mono.wav", "out.w64", "--bits", "24" },             "out.w64",          1, sampleRate, 32, true },
        { { "mono.wav", "out.aiff" },                            "out.aiff",         1, sampleRate, 24, false },
        { { "mono.wav", "out.aif", "--bits", "16" },             "out.aif",          1, sampleRate, 16, false },
        { { "mono.wav", "out.flac", "--rate", "48000" },         "out.flac",         1, 48000.0,    24, false },
        { { "mono.wav", "out.mp3" },                             "out.mp3",          1, sampleRate, 32, true },
        { { "mono.wav", "out.mp3", "--channels", "2", "--rate", "48000" }, "out.mp3", 2, 48000.0,   32, true },
        { { "mono.wav", "out.opus" },                            "out.opus",         1, 48000.0,    32, true },
        { { "mono.wav", "out.ogg", "--channels", "2" },          "out.ogg",          2, sampleRate, 16, true },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.arguments.joinIntoString (" ").toStdString());
        const auto result = run (testCase.arguments);
        ASSERT_EQ (result.exitCode, 0) << result.err;

        const auto rendered = readAudio (file (testCase.output));
        ASSERT_TRUE (rendered.has_value());
        EXPECT_EQ (rendered->audio.getNumChannels(), testCase.numChannels);
        // The length scales with the rate: 30000 samples at 44100 Hz become round(30000 × 48000 /
        // 44100) = round(32653.06) = 32653 at 48000 Hz.
        EXPECT_EQ (rendered->audio.getNumSamples(), juce::roundToInt (numSamples * testCase.sampleRate / sampleRate));
        EXPECT_EQ (rendered->sampleRate, testCase.sampleRate);
        EXPECT_EQ (rendered->bitsPerSample, testCase.bitsPerSample);
        EXPECT_EQ (rendered->floatingPoint, testCase.floatingPoint);

        // A peak above 0.5 on each channel shows the signal reached every channel, including the
        // ones added by --channels 2.
        for (int channel = 0; channel < rendered->audio.getNumChannels(); ++channel)
            EXPECT_GT (rendered->audio.getMagnitude (channel, 0, rendered->audio.getNumSamples()), 0.5f) << "channel " << channel << " came out silent";

        // Removed so later cases that reuse a name (out.mp3 twice) are checked against their own
        // render.
        file (testCase.output).deleteFile();
    }
}

// A tone a third of a 16-bit step high: dither keeps it, as a tone over a flat, steady noise
// floor; rounding alone leaves nothing of it. The dither repeats, so the render does too.
TEST_F (RenderToolTest, DithersSixteenBitOutputSoThatATinyToneSurvives)
{
    // 96000 samples at 48 kHz hold exactly 2000 periods of 1000 Hz (48 samples each), so the fits
    // below cover whole periods.
    constexpr double sampleRate = 48000.0, frequency = 1000.0;
    // -100 dB is a gain of 1e-5, against a 16-bit step of 1/32768 ≈ 3.05e-5.
    const auto amplitude = juce::Decibels::decibelsToGain (-100.0);
    constexpr int numSamples = 96000;
    juce::AudioBuffer<float> tone (1, numSamples);

    for (int i = 0; i < numSamples; ++i)
        tone.setSample (0, i, (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate)));

    writeWav (file ("tone.wav"), tone, sampleRate);
    // Bypass leaves only the conversion to 16 bits acting on the tone; the first two renders are
    // identical runs, for the repeat check.
    ASSERT_EQ (run ({ "tone.wav", "dithered.wav", "--bits", "16", "--set", "bypass=on" }).exitCode, 0);
    ASSERT_EQ (run ({ "tone.wav", "again.wav", "--bits", "16", "--set", "bypass=on" }).exitCode, 0);
    // The same render with dither off, the reference that must round to silence.
    ASSERT_EQ (run ({ "tone.wav", "rounded.wav", "--bits", "16", "--set", "bypass=on", "--dither", "none" }).exitCode, 0);

    const auto rounded = readAudio (file ("rounded.wav"));
    ASSERT_TRUE (rounded.has_value());
    // Every sample is under half a step, so rounding alone must give exactly zero everywhere.
    EXPECT_EQ (rounded->audio.getMagnitude (0, 0, numSamples), 0.0f) << "without dither the tone rounds away to silence";

    juce::MemoryBlock first, second;
    ASSERT_TRUE (file ("dithered.wav").loadFileAsData (first) && file ("again.wav").loadFileAsData (second));
    // Byte-for-byte equal files, so the dither noise is the same sequence on every render.
    EXPECT_TRUE (first == second) << "the dither must repeat from render to render";

    const auto dithered = readAudio (file ("dithered.wav"));
    ASSERT_TRUE (dithered.has_value());
    // The sums below index the read pointer up to numSamples, so the length must match before
    // reading.
    ASSERT_EQ (dithered->audio.getNumSamples(), numSamples);
    const auto* samples = dithered->audio.getReadPointer (0);

    // The tone, fitted over whole periods.
    double sine = 0.0, cosine = 0.0;

    // Projects the samples onto sine and cosine of 1000 Hz; over whole periods the noise averages
    // out and the tone's components remain.
    for (int i = 0; i < numSamples; ++i)
    {
        const auto phase = juce::MathConstants<double>::twoPi * frequency * i / sampleRate;
        sine += samples[i] * std::sin (phase);
        cosine += samples[i] * std::cos (phase);
    }

    // 2/N scales each projection to an amplitude; hypot of the two is the fitted tone's amplitude,
    // expected near 1e-5, which is -100 dB within 1 dB.
    const auto fittedSin = 2.0 * sine / numSamples, fittedCos = 2.0 * cosine / numSamples;
    EXPECT_NEAR (juce::Decibels::gainToDecibels (std::hypot (fittedSin, fittedCos)), -100.0, 1.0);

    // What is left is the noise: a quarter of a step squared (rounding's twelfth and the
    // triangular dither's sixth), with no correlation from sample to sample, so flat.
    constexpr double step = 1.0 / 32768.0;
    // The residual after removing the fitted tone, in units of one 16-bit step.
    std::vector<double> noise ((size_t) numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto phase = juce::MathConstants<double>::twoPi * frequency * i / sampleRate;
        // Dividing by the step makes the expected variance read in steps squared: 1/12 + 1/6 =
        // 0.25.
        noise[(size_t) i] = (samples[i] - fittedSin * std::sin (phase) - fittedCos * std::cos (phase)) / step;
    }

    // power sums squares; neighbours sums products of adjacent samples, and their ratio is the
    // lag-one correlation.
    double power = 0.0, neighbours = 0.0;

    for (size_t i = 0; i < noise.size(); ++i)
    {
        power += noise[i] * noise[i];

        if (i > 0)
            neighbours += noise[i] * noise[i - 1];
    }

    // The variance must land within 0.02 of 0.25 step squared.
    EXPECT_NEAR (power / numSamples, 0.25, 0.02);
    // A lag-one correlation near zero means no sample-to-sample pattern, so the noise spectrum is
    // flat.
    EXPECT_NEAR (neighbours / power, 0.0, 0.02) << "the noise floor is not flat";
}

// Title, artist, album, comment and date go along wherever the output's format has room for them.
TEST_F (RenderToolTest, CarriesTheInputsTagsToTheOutput)
{
    // A title beyond ASCII, which must arrive as the same UTF-8.
    const auto title = juce::String (juce::CharPointer_UTF8 ("T\xc3\xaftle"));
    // ffmpeg's lavfi source makes a 2-second 440 Hz stereo WAV carrying the five tags; a nonzero
    // status stops the test.
    ASSERT_EQ (std::system (("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=2 -ac 2 -metadata title=" + title
                             + " -metadata artist=Artist -metadata album=Album -metadata comment=Comment -metadata date=2026 "
                             + shellQuoted (file ("tagged.wav").getFullPathName())).toRawUTF8()), 0);

    struct Case
    {
        // Output name; its extension chooses the format the tool writes.
        const char* output;
        // Keys and values as ffprobe prints them for each format, so the Opus keys are upper case
        // and AIFF carries only title, author and comment.
        juce::StringArray expectedTags;   // as ffprobe names them
    };

    // Each format is listed with the tags it can hold.
    const Case cases[] {
        { "out.wav",  { "title=" + title, "artist=Artist", "album=Album", "comment=Comment", "date=2026" } },
        { "out.flac", { "title=" + title, "artist=Artist", "album=Album", "comment=Comment", "date=2026" } },
        { "out.mp3",  { "title=" + title, "artist=Artist", "album=Album", "comment=Comment", "date=2026" } },
        { "out.opus", { "TITLE=" + title, "ARTIST=Artist", "ALBUM=Album", "COMMENT=Comment", "DATE=2026" } },
        { "out.aiff", { "title=" + title, "author=Artist", "comment=Comment" } },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.output);
        // The input keeps the same name every time, so each render reads the same tags.
        ASSERT_EQ (run ({ "tagged.wav", testCase.output }).exitCode, 0);
        const auto report = file ("tags.txt");
        // ffprobe prints every tag of the container and its streams as a TAG:key=value line; the
        // report is written to tags.txt and read back.
        ASSERT_EQ (std::system (("ffprobe -v error -show_entries format_tags:stream_tags -of default=nw=1 " + shellQuoted (file (testCase.output).getFullPathName())
                                 + " > " + shellQuoted (report.getFullPathName())).toRawUTF8()), 0);
        const auto tags = report.loadFileAsString();

        // contains() takes the tags in any order and ignores extra tags the writer adds.
        for (const auto& tag : testCase.expectedTags)
            EXPECT_TRUE (tags.contains ("TAG:" + tag)) << tag << " is missing from:\n" << tags;
    }
}

// The same input at block sizes 37 and 4096 must give identical samples, so the tool's output does
// not depend on how it slices the audio.
TEST_F (RenderToolTest, GivesTheSameAudioWhateverTheBlockSize)
{
    constexpr double sampleRate = 48000.0;
    juce::AudioBuffer<float> input (2, 20000);
    // The fixed seed makes the noise the same on every run.
    juce::Random random (7);

    // Level switches every 2000 samples between 1.8 (heavily limited) and 0.2 (nearly untouched),
    // so both attack and release are crossed many times.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (channel, i, (i / 2000 % 2 == 0 ? 1.8f : 0.2f) * (2.0f * random.nextFloat() - 1.0f));

    writeWav (file ("noise.wav"), input, sampleRate);

    // 20000 is not a multiple of 37, so the small render also ends on a short final block.
    ASSERT_EQ (run ({ "noise.wav", "a.wav", "--block-size", "37", "--preset", "Aggressive" }).exitCode, 0);
    ASSERT_EQ (run ({ "noise.wav", "b.wav", "--block-size", "4096", "--preset", "Aggressive" }).exitCode, 0);

    const auto small = readAudio (file ("a.wav"));
    const auto large = readAudio (file ("b.wav"));
    ASSERT_TRUE (small.has_value() && large.has_value());

    // ASSERT_EQ stops at the first differing sample and names it, instead of flooding the log.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (small->audio.getSample (channel, i), large->audio.getSample (channel, i)) << "channel " << channel << ", sample " << i;
}

// With no input file the tool renders its built-in demo signal into the current folder, here the
// scratch folder.
TEST_F (RenderToolTest, RendersTheDemoSignalIntoTheCurrentFolderWithoutAnInput)
{
    // Only a plot is asked for; the demo's audio goes to ceilora-demo.wav.
    const auto result = run ({ "--plot", "demo.png" });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    const auto rendered = readAudio (file ("ceilora-demo.wav"));
    ASSERT_TRUE (rendered.has_value());
    EXPECT_EQ (rendered->audio.getNumChannels(), 2);
    EXPECT_EQ (rendered->sampleRate, 48000.0);
    // Six seconds of stereo at 48 kHz.
    EXPECT_EQ (rendered->audio.getNumSamples(), 6 * 48000);

    // Fragments of the report; "+5." and "5." match only the start of numbers whose further digits
    // may vary.
    for (const auto* line : { "Input     built-in demo signal: 2 ch, 48000 Hz, 6.000 s",
                              "Settings  Threshold (dBFS) -0.1000004, LookAhead (ms) 3.00, Release (ms) 50.00, Output Trim (dB) 0.00, SoftClip (0..1) 0.150, Bypass Off",
                              "input  ch 1    +5.",
                              "Largest gain reduction  5.",
                              "Clipped output samples  " })
        EXPECT_TRUE (result.out.contains (line)) << "missing \"" << line << "\" in\n" << result.out;

    // The plot must load as an image of 1200 by 700 pixels.
    const auto plot = juce::ImageFileFormat::loadFrom (file ("demo.png"));
    EXPECT_EQ (plot.getWidth(), 1200);
    EXPECT_EQ (plot.getHeight(), 700);
    // Exactly the audio and the plot are left: no temporary or hidden files.
    EXPECT_EQ (listFolder(), juce::StringArray ({ "ceilora-demo.wav", "demo.png" }));
}

// With no input, --list prints the default bundle's presets and each parameter's range and current
// value.
TEST_F (RenderToolTest, ListsThePresetsAndRangesTheLoadedBundleReports)
{
    // No bundle is named, so the listing comes from the tool's default plug-in.
    const auto result = run ({ "--list" });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    // Column spacing is part of each expected line, so changes in alignment or formatting fail
    // here.
    for (const auto* line : { "  0  Init\n", "  1  Transparent\n", "  2  Aggressive\n", "  3  Soft Touch\n", "  4  Brick Wall\n",
                              "  threshold  Threshold (dBFS)  -24 to 0, now -0.1000004\n",
                              "  lookahead  LookAhead (ms)    0 to 10, now 3.00\n",
                              "  release    Release (ms)      5 to 200, now 50.00\n",
                              "  trim       Output Trim (dB)  -24 to 24, now 0.00\n",
                              "  soft       SoftClip (0..1)   0 to 1, now 0.150\n",
                              "  bypass     Bypass            off or on, now Off\n" })
        EXPECT_TRUE (result.out.contains (line)) << "missing \"" << line << "\" in\n" << result.out;
}

// A user with an LV2-only host renders with the LV2 bundle and must hear what the VST3 bundle gives.
TEST_F (RenderToolTest, RendersTheSameThroughTheLv2BundleAsThroughTheVst3Bundle)
{
    // Alternating sections of 1.9 and 0.3 noise, 3000 samples each, from seed 12.
    constexpr double sampleRate = 44100.0;
    juce::AudioBuffer<float> input (2, 30000);
    juce::Random random (12);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (channel, i, (i / 3000 % 2 == 0 ? 1.9f : 0.3f) * (2.0f * random.nextFloat() - 1.0f));

    writeWav (file ("noise.wav"), input, sampleRate);
    // A fractional release and an odd block size of 300 go to both renders, so any difference in
    // parameter mapping or block handling shows as differing samples.
    const juce::StringArray settings { "--preset", "Brick Wall", "--set", "release=12.5", "--set", "trim=-1.5", "--block-size", "300" };

    juce::StringArray throughVst3 { "noise.wav", "vst3.wav" };
    throughVst3.addArray (settings);
    // CEILORA_LV2_BUNDLE is the bundle path supplied by the build; the VST3 render names no
    // plug-in and uses the default.
    juce::StringArray throughLv2 { "noise.wav", "lv2.wav", "--plugin", CEILORA_LV2_BUNDLE };
    throughLv2.addArray (settings);

    const auto vst3Run = run (throughVst3);
    const auto lv2Run = run (throughLv2);
    ASSERT_EQ (vst3Run.exitCode, 0) << vst3Run.err;
    ASSERT_EQ (lv2Run.exitCode, 0) << lv2Run.err;
    // The LV2 render must succeed without a word on the error stream.
    EXPECT_EQ (lv2Run.err, "") << "the LV2 render printed something on the error stream";
    // The report must name the bundle that was loaded.
    EXPECT_TRUE (lv2Run.out.contains ("Ceilora from " + juce::String (CEILORA_LV2_BUNDLE))) << lv2Run.out;

    const auto fromVst3 = readAudio (file ("vst3.wav"));
    const auto fromLv2 = readAudio (file ("lv2.wav"));
    ASSERT_TRUE (fromVst3.has_value() && fromLv2.has_value());
    // The LV2 output must have the input's length before it is compared sample by sample with the
    // VST3 output.
    ASSERT_EQ (fromLv2->audio.getNumSamples(), input.getNumSamples());

    // Equality is exact: the two bundles must compute the same floats.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (fromLv2->audio.getSample (channel, i), fromVst3->audio.getSample (channel, i)) << "channel " << channel << ", sample " << i;

    // Both report the same limiting.
    const auto tail = [] (const juce::String& out) { return out.fromFirstOccurrenceOf ("peak dBFS", true, false); };
    // The reports are compared from "peak dBFS" on, which skips the earlier lines that name
    // different bundles and output files.
    EXPECT_EQ (tail (lv2Run.out), tail (vst3Run.out));
}

// The LV2 listing shows the same presets and ranges, with values in the host's shorter formatting.
TEST_F (RenderToolTest, ListsThePresetsAndRangesTheLv2BundleReports)
{
    const auto result = run ({ "--list", "--plugin", CEILORA_LV2_BUNDLE });
    // A failed run stops the test and prints the error stream.
    ASSERT_EQ (result.exitCode, 0) << result.err;

    // LV2 carries no value-to-text function, so the host's own texts show the current values.
    for (const auto* line : { "Init\n", "Transparent\n", "Aggressive\n", "Soft Touch\n", "Brick Wall\n",
                              "  threshold  Threshold (dBFS)  -24 to 0, now -0.1\n",
                              "  lookahead  LookAhead (ms)    0 to 10, now 3\n",
                              "  release    Release (ms)      5 to 200, now 50\n",
                              "  trim       Output Trim (dB)  -24 to 24, now 0\n",
                              "  soft       SoftClip (0..1)   0 to 1, now 0.15\n",
                              "  bypass     Bypass            off or on, now Off\n" })
        EXPECT_TRUE (result.out.contains (line)) << "missing \"" << line << "\" in\n" << result.out;
}

// A user who renders a file expects sample n of the output to be the input's sample n, and the
// output to end where the input does; a host, and --no-align, play it delayed by the look-ahead.
TEST_F (RenderToolTest, AlignsTheOutputWithTheInputByDefault)
{
    // Sample rate, look-ahead as passed to --set, and the whole samples of delay the tool must
    // report skipping.
    struct Case
    {
        double sampleRate;
        const char* lookahead;
        int wholeDelay;
    };

    // 3 ms at 48 kHz is 144 samples and 10 ms at 96 kHz is 960; 2.37 ms at 44.1 kHz is 104.517, of
    // which 104 are skipped and the fraction stays in both renders; 0 ms skips nothing.
    const Case cases[] {
        { 48000.0, "3",    144 },
        { 48000.0, "1",    48 },    // a whole number of samples, with no fraction to interpolate
        { 44100.0, "2.37", 104 },
        { 96000.0, "10",   960 },
        { 22050.0, "0",    0 },
    };

    for (const auto& testCase : cases)
    {
        // The trace names the look-ahead and rate of the failing case.
        SCOPED_TRACE ("look-ahead " + juce::String (testCase.lookahead) + " ms at " + juce::String (testCase.sampleRate) + " Hz");
        // 30011 is not a multiple of the 333-sample block, so the last block is short.
        constexpr int length = 30011;
        juce::AudioBuffer<float> input (2, length);
        // The same seed in every case gives the same noise at each rate.
        juce::Random random (3);

        // Sections of 2500 samples alternate between 1.7 and 0.25, so the limiter works through
        // the whole file.
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
                input.setSample (channel, i, (i / 2500 % 2 == 0 ? 1.7f : 0.25f) * (2.0f * random.nextFloat() - 1.0f));

        // The host's view of the same audio followed by as much silence as the delay.
        juce::AudioBuffer<float> padded (2, length + testCase.wholeDelay);
        // clear() zeroes the tail; copyFrom then writes the input over the front.
        padded.clear();

        for (int channel = 0; channel < 2; ++channel)
            padded.copyFrom (channel, 0, input, channel, 0, length);

        // The same name is written again on each pass; writeWav deletes the old file first.
        writeWav (file ("input.wav"), input, testCase.sampleRate);
        writeWav (file ("padded.wav"), padded, testCase.sampleRate);
        // Both renders share the look-ahead, the Aggressive preset and the 333-sample blocks.
        const juce::StringArray settings { "--set", "lookahead=" + juce::String (testCase.lookahead), "--preset", "Aggressive", "--block-size", "333" };

        auto aligned = juce::StringArray { "input.wav", "aligned.wav" };
        aligned.addArray (settings);
        // --no-align keeps the delay, as a host would; the padding makes the delayed render long
        // enough to hold the whole tail.
        auto hostView = juce::StringArray { "padded.wav", "host.wav", "--no-align" };
        hostView.addArray (settings);

        const auto alignedRun = run (aligned);
        ASSERT_EQ (alignedRun.exitCode, 0) << alignedRun.err;
        // The report must give the exact number of samples skipped.
        EXPECT_TRUE (alignedRun.out.contains ("aligned to the input (look-ahead of " + juce::String (testCase.wholeDelay) + " samples skipped)"))
            << alignedRun.out;
        ASSERT_EQ (run (hostView).exitCode, 0);

        const auto fromAligned = readAudio (file ("aligned.wav"));
        const auto fromHost = readAudio (file ("host.wav"));
        ASSERT_TRUE (fromAligned.has_value() && fromHost.has_value());
        // Alignment may neither lengthen nor shorten the file.
        ASSERT_EQ (fromAligned->audio.getNumSamples(), length) << "the aligned output must be exactly as long as the input";

        // Aligned sample i must equal host sample i + delay exactly, so alignment drops the first
        // delay samples and changes nothing else.
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (fromAligned->audio.getSample (channel, i), fromHost->audio.getSample (channel, i + testCase.wholeDelay))
                    << "channel " << channel << ", sample " << i;
    }
}

namespace
{
    // Runs the LoudnessMeter over the whole buffer in one add call and returns what it measured;
    // the tests read integratedLufs (empty when there is no value) and truePeakDecibels.
    Loudness measureLoudness (const juce::AudioBuffer<float>& audio, double sampleRate)
    {
        LoudnessMeter meter (audio.getNumChannels(), sampleRate);
        meter.add (audio.getArrayOfReadPointers(), audio.getNumSamples());
        return meter.getLoudness();
    }

    /** Drum-like bursts of noise over a quiet tone: loud peaks over a moderate loudness. */
    juce::AudioBuffer<float> bursts (int numSamples, double sampleRate, float level)
    {
        // Always stereo; the seed is fixed at 5, so equal arguments give identical audio.
        juce::AudioBuffer<float> audio (2, numSamples);
        juce::Random random (5);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < numSamples; ++i)
            {
                // Each 12000 samples (0.25 s at 48 kHz) a burst starts at the full level and
                // decays by a factor e every 1500 samples.
                const auto burst = level * std::exp (-(float) (i % 12000) / 1500.0f);
                // Tone at a tenth of the level, 220 Hz on the left and 330 Hz on the right, under
                // the noise burst.
                audio.setSample (channel, i, 0.1f * level * (float) std::sin (juce::MathConstants<double>::twoPi * (220 + 110 * channel) * i / sampleRate)
                                             + burst * (2.0f * random.nextFloat() - 1.0f));
            }

        return audio;
    }
}

// For each target and ceiling, the tool picks settings, the measured output meets them, the
// printed settings reproduce the file byte for byte, and for masters no gentler threshold would
// do.
TEST_F (RenderToolTest, ReachesALoudnessTargetUnderTheCeilingWithSettingsThatReproduceIt)
{
    constexpr double sampleRate = 48000.0;
    // Six seconds of bursts at level 0.8.
    writeWav (file ("bursts.wav"), bursts (6 * 48000, sampleRate, 0.8f), sampleRate);

    // The compressed files are decoded by ffmpeg, not by the library the tool measures them with.
    struct Case
    {
        // Target loudness in LUFS and true-peak ceiling in dBTP.
        double target, ceiling;
        const char* format;
        // How far the measured loudness may sit from the target.
        double tolerance;   // LU
    };

    // The cases vary the target, the ceiling and the output format.
    const Case cases[] {
        { -12.0, -1.0, "wav", 0.1 },     // needs limiting
        { -30.0, -1.0, "wav", 0.1 },     // only a lower trim
        { -10.0, -2.0, "flac", 0.1 },    // 24-bit output, a lower ceiling
        { -12.0, -1.0, "mp3", 0.2 },     // the encoder's overshoot taken out
        { -12.0, -1.0, "opus", 0.2 },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE ("target " + juce::String (testCase.target) + " LUFS under " + juce::String (testCase.ceiling) + " dBTP");
        const auto output = juce::String ("target.") + testCase.format;
        // --target-lufs and --ceiling take the case's numbers as text.
        const auto result = run ({ "bursts.wav", output, "--target-lufs", juce::String (testCase.target), "--ceiling", juce::String (testCase.ceiling) });
        ASSERT_EQ (result.exitCode, 0) << result.err;

        // Takes the text between "chose " and " (": for a line such as "chose threshold=-3.25
        // trim=1.50 (…", threshold reads "-3.25" and trim "1.50".
        const auto chosen = result.out.fromFirstOccurrenceOf ("chose ", false, false).upToFirstOccurrenceOf (" (", false, false);
        const auto threshold = chosen.fromFirstOccurrenceOf ("threshold=", false, false).upToFirstOccurrenceOf (" ", false, false);
        const auto trim = chosen.fromFirstOccurrenceOf ("trim=", false, false);
        // Both values must be found, or the rerun below would have nothing to pass.
        ASSERT_TRUE (threshold.isNotEmpty() && trim.isNotEmpty()) << result.out;

        const auto rendered = readAudio (file (output));
        ASSERT_TRUE (rendered.has_value());
        // Measured at 48 kHz: every output here is 48 kHz, including Opus as decoded.
        const auto loudness = measureLoudness (rendered->audio, sampleRate);
        ASSERT_TRUE (loudness.integratedLufs.has_value());
        EXPECT_NEAR (*loudness.integratedLufs, testCase.target, testCase.tolerance);
        // The true peak may touch the ceiling but not pass it.
        EXPECT_LE (loudness.truePeakDecibels, testCase.ceiling);

        // What it printed, given back, renders the same file bit for bit.
        const auto again = juce::String ("again.") + testCase.format;
        // A plain render with the two printed values and nothing else.
        ASSERT_EQ (run ({ "bursts.wav", again, "--set", "threshold=" + threshold, "--set", "trim=" + trim }).exitCode, 0);
        juce::MemoryBlock first, second;
        ASSERT_TRUE (file (output).loadFileAsData (first) && file (again).loadFileAsData (second));
        // Byte equality holds for the compressed formats too, so their encoders must also give the
        // same bytes from run to run.
        EXPECT_TRUE (first == second) << "--set threshold=" << threshold << " --set trim=" << trim << " renders differently";

        // The least limiting: a hundredth of a dB higher and no trim meets the ceiling at the
        // target (for the master; an encoder's overshoot takes more).
        if (juce::String (testCase.format) == "mp3" || juce::String (testCase.format) == "opus")
            EXPECT_TRUE (result.out.contains ("encodes checked")) << result.out;
        else if (threshold.getDoubleValue() < 0.0)
        {
            // Formats the threshold plus 0.01 dB with two decimals, as --set takes it.
            const auto higher = juce::String (threshold.getDoubleValue() + 0.01, 2);
            ASSERT_EQ (run ({ "bursts.wav", "higher.wav", "--set", "threshold=" + higher, "--set", "trim=0" }).exitCode, 0);
            // readAudio's result is dereferenced without a check; the ASSERT on the run above
            // stops the test before a failed render reaches it.
            const auto lessLimited = measureLoudness (readAudio (file ("higher.wav"))->audio, sampleRate);
            // True peak minus loudness must exceed ceiling minus target: for -12 LUFS under -1
            // dBTP the gap must be over 11 dB (less 0.001), so the gentler threshold could not
            // have reached the target without passing the ceiling.
            EXPECT_GT (lessLimited.truePeakDecibels - *lessLimited.integratedLufs, testCase.ceiling - testCase.target - 0.001)
                << "threshold " << higher << " would have met the target with less limiting";
        }
        else
        {
            // When no limiting is needed, the chosen threshold is exactly 0.00 and only the trim
            // moves the level.
            EXPECT_EQ (threshold, "0.00");
        }
    }
}

// Each case must exit 1 with a single error line starting as expected, print nothing on standard
// output, and leave no file behind.
TEST_F (RenderToolTest, RefusesALoudnessTargetItCannotReachAndWritesNothing)
{
    constexpr double sampleRate = 48000.0;
    // Five seconds of digital silence, which has no loudness to raise.
    juce::AudioBuffer<float> silence (2, 5 * 48000);
    silence.clear();
    writeWav (file ("silence.wav"), silence, sampleRate);
    // 9600 samples is 0.2 s at 48 kHz, the input the tool rejects as too short in the second case.
    writeWav (file ("blip.wav"), bursts (9600, sampleRate, 0.5f), sampleRate);
    writeWav (file ("bursts.wav"), bursts (5 * 48000, sampleRate, 0.5f), sampleRate);

    // Pink noise loses loudness to MP3's low-pass and gains no headroom for it: a target its
    // master just reaches is out of reach for the decoded file.
    ASSERT_EQ (std::system (("ffmpeg -v error -y -f lavfi -i anoisesrc=d=5:c=pink:a=0.5:seed=7 -ac 2 -ar 48000 "
                             + shellQuoted (file ("pink.wav").getFullPathName())).toRawUTF8()), 0);

    // The command-line arguments, and the opening words the error line must begin with.
    struct Case
    {
        juce::StringArray arguments;
        const char* expectedStart;
    };

    // Each start stops where the message turns to figures that may vary, so startsWith compares
    // only the fixed part.
    const Case cases[] {
        { { "silence.wav", "--target-lufs", "-14" },                  "cannot reach -14.0 LUFS under -1.0 dBTP: the render is too short or silent" },
        { { "blip.wav", "--target-lufs", "-14" },                     "cannot reach -14.0 LUFS under -1.0 dBTP: the render is too short or silent" },
        { { "bursts.wav", "--target-lufs", "-2", "--ceiling", "-1" }, "cannot reach -2.0 LUFS under -1.0 dBTP: even at the lowest threshold" },
        { { "bursts.wav", "--target-lufs", "-70" },                   "cannot reach -70.0 LUFS under -1.0 dBTP: it needs a trim of" },
        { { "pink.wav", "pink.mp3", "--target-lufs", "-7.8" },        "cannot hold -7.8 LUFS under -1.0 dBTP in the decoded MP3 file (encoding moves its loudness by -0." },
    };

    // Snapshot taken after every input, the pink noise included, is written.
    const auto before = listFolder();

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.arguments.joinIntoString (" ").toStdString());
        const auto result = run (testCase.arguments);
        EXPECT_EQ (result.exitCode, 1);
        // The error line must begin with the prefix and the case's fixed opening words.
        EXPECT_TRUE (result.err.startsWith ("ceilora-render: " + juce::String (testCase.expectedStart))) << result.err;
        // trimEnd drops the final newline, so the count is of lines with text: exactly one.
        EXPECT_EQ (juce::StringArray::fromLines (result.err.trimEnd()).size(), 1) << result.err;
        EXPECT_EQ (result.out, "");
        // No refused target may leave a file, so a check that renders and measures must clean up
        // after itself.
        EXPECT_EQ (listFolder(), before);
    }
}

// With --json, standard output must parse as one JSON document whose figures match the file
// written.
TEST_F (RenderToolTest, ReportsAsOneJsonDocumentAndNothingElse)
{
    constexpr double sampleRate = 48000.0;
    writeWav (file ("bursts.wav"), bursts (4 * 48000, sampleRate, 0.9f), sampleRate);

    // Brick Wall at its own settings: the checks below expect threshold -0.1 and look-ahead 8.
    const auto result = run ({ "bursts.wav", "out.wav", "--preset", "Brick Wall", "--json" });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    juce::var document;
    ASSERT_TRUE (juce::JSON::parse (result.out, document).wasOk()) << "standard output is not one JSON document:\n" << result.out;
    // The document must hold one file report and no failures.
    ASSERT_EQ (document["files"].size(), 1);
    EXPECT_EQ (document["failures"].size(), 0);

    const auto report = document["files"][0];
    EXPECT_EQ (report["output"].toString(), file ("out.wav").getFullPathName());
    // The preset is reported as its number and its name.
    EXPECT_EQ (report["preset"].toString(), "4 Brick Wall");
    EXPECT_NEAR ((double) report["settings"]["threshold"], -0.1, 1.0e-5);
    EXPECT_NEAR ((double) report["settings"]["lookahead"], 8.0, 1.0e-6);
    // secondsTaken must be positive.
    EXPECT_GT ((double) report["secondsTaken"], 0.0);

    // The figures are those of the file it wrote.
    const auto rendered = readAudio (file ("out.wav"));
    ASSERT_TRUE (rendered.has_value());
    const auto loudness = measureLoudness (rendered->audio, sampleRate);
    // The report must give the same loudness and true peak, within 1e-9, as the meter measures on
    // the written file.
    EXPECT_NEAR ((double) report["outputLevels"]["integratedLufs"], *loudness.integratedLufs, 1.0e-9);
    EXPECT_NEAR ((double) report["outputLevels"]["truePeakDbtp"], loudness.truePeakDecibels, 1.0e-9);
    // Channel 0's peak in the report must match the file's peak in dB within 1e-4.
    EXPECT_NEAR ((double) report["outputLevels"]["channels"][0]["peakDbfs"],
                 juce::Decibels::gainToDecibels (rendered->audio.getMagnitude (0, 0, rendered->audio.getNumSamples())), 1.0e-4);
    EXPECT_TRUE (report["inputLevels"]["loudnessRangeLu"].isDouble());
    EXPECT_TRUE (report["largestGainReductionDb"].isDouble());
    EXPECT_EQ ((int) report["clippedSamples"], 0);

    // Without the loudness report: the same audio, and the report says what it left out.
    const auto quick = run ({ "bursts.wav", "quick.wav", "--preset", "Brick Wall", "--json", "--no-loudness" });
    // The same document variable is parsed again, now from the --no-loudness run.
    ASSERT_TRUE (juce::JSON::parse (quick.out, document).wasOk()) << quick.out;
    // Without loudness the report says so and leaves integratedLufs out: indexing a missing
    // property gives a void var.
    EXPECT_FALSE ((bool) document["files"][0]["outputLevels"]["loudnessMeasured"]);
    EXPECT_TRUE (document["files"][0]["outputLevels"]["integratedLufs"].isVoid());
    juce::MemoryBlock measured, unmeasured;
    ASSERT_TRUE (file ("out.wav").loadFileAsData (measured) && file ("quick.wav").loadFileAsData (unmeasured));
    // Skipping measurement must not change the audio file by a single byte.
    EXPECT_TRUE (measured == unmeasured);
}

// Five inputs, one unreadable, rendered two at a time into a nested output folder; the good four
// must be written and identical to single renders, and the bad one reported.
TEST_F (RenderToolTest, RendersManyFilesIntoAFolderSkippingThoseThatFail)
{
    constexpr double sampleRate = 44100.0;
    juce::StringArray arguments;

    for (int i = 0; i < 4; ++i)
    {
        // Four takes of different lengths and levels, 0.4 up to 1.3.
        writeWav (file ("take" + juce::String (i) + ".wav"), bursts (20000 + 3000 * i, sampleRate, 0.4f + 0.3f * (float) i), sampleRate);
        arguments.add ("take" + juce::String (i) + ".wav");
    }

    file ("broken.wav").replaceWithText ("not audio");
    // Put third in the list, so the failure comes with inputs on both sides of it.
    arguments.insert (2, "broken.wav");
    // The output folder is nested and does not exist beforehand.
    arguments.addArray ({ "--output-dir", "rendered/takes", "--jobs", "2", "--preset", "Aggressive" });

    const auto result = run (arguments);
    // The batch exits 1 while still writing the other files.
    EXPECT_EQ (result.exitCode, 1) << "a failed file must show in the exit status";
    // Only the failed file's one line reaches the error stream.
    EXPECT_EQ (result.err, "ceilora-render: cannot read \"" + file ("broken.wav").getFullPathName() + "\": not an audio file this tool reads, or damaged\n");
    EXPECT_TRUE (result.out.contains ("4 of 5 files rendered")) << result.out;

    juce::StringArray written;

    // Lists the output folder the same way listFolder lists the scratch folder.
    for (const auto& entry : juce::RangedDirectoryIterator (file ("rendered/takes"), false, "*", juce::File::findFilesAndDirectories))
        written.add (entry.getFile().getFileName());

    written.sort (false);
    // Each output is the input's name with "-ceilora" added and its extension kept; the broken
    // input leaves nothing behind.
    EXPECT_EQ (written, juce::StringArray ({ "take0-ceilora.wav", "take1-ceilora.wav", "take2-ceilora.wav", "take3-ceilora.wav" }));

    // Each file, rendered on its own instance beside the others, is what a render of it alone gives.
    for (int i = 0; i < 4; ++i)
    {
        // The trace names the take being checked.
        SCOPED_TRACE ("take " + std::to_string (i));
        const auto name = "take" + juce::String (i);
        // A solo render with the same preset, written to alone.wav on each pass.
        ASSERT_EQ (run ({ name + ".wav", "alone.wav", "--preset", "Aggressive" }).exitCode, 0);
        juce::MemoryBlock alone, inBatch;
        ASSERT_TRUE (file ("alone.wav").loadFileAsData (alone) && file ("rendered/takes/" + name + "-ceilora.wav").loadFileAsData (inBatch));
        // Byte equality: running beside other files leaves a file's render unchanged.
        EXPECT_TRUE (alone == inBatch);
        // The plain-text report names the full path of each output it wrote.
        EXPECT_TRUE (result.out.contains (file ("rendered/takes/" + name + "-ceilora.wav").getFullPathName())) << result.out;
    }

    // The same batch as JSON: the reports and the failure, and nothing else on standard output.
    arguments.add ("--json");
    // Renders the batch again into the same folder with --json.
    const auto asJson = run (arguments);
    juce::var document;
    // The standard output must parse as JSON.
    ASSERT_TRUE (juce::JSON::parse (asJson.out, document).wasOk()) << asJson.out;
    EXPECT_EQ (document["files"].size(), 4);
    ASSERT_EQ (document["failures"].size(), 1);
    // The failure entry names the input that failed, by full path.
    EXPECT_EQ (document["failures"][0]["input"].toString(), file ("broken.wav").getFullPathName());
}

// A Ceilora.lv2 left installed in the user's LV2 folder is what JUCE's LV2 hosting loads in place
// of the bundle named with --plugin; the user must learn which bundle is in the way.
TEST_F (RenderToolTest, NamesTheInstalledLv2BundleThatHidesTheOneGiven)
{
    // A short, quiet stereo tone, 0.1 s at 48 kHz.
    writeWav (file ("tone.wav"), sine (2, 4800, 48000.0, 0.5f), 48000.0);
    // With HOME pointed at the scratch folder, home/.lv2 plays the role of the user's LV2 folder.
    const auto installed = file ("home/.lv2/Ceilora.lv2");
    ASSERT_TRUE (installed.createDirectory().wasOk());
    // A full copy of the built bundle, so the installed one is a working plug-in with the same
    // identity.
    ASSERT_TRUE (juce::File (CEILORA_LV2_BUNDLE).copyDirectoryTo (installed));

    // Loading the built bundle by path must fail while the installed copy is present.
    const auto result = run ({ "tone.wav", "--plugin", CEILORA_LV2_BUNDLE }, { "HOME={dir}/home" });
    EXPECT_EQ (result.exitCode, 1);
    // The message names both bundles and suggests two ways out: remove the installed one, or
    // render with it.
    EXPECT_EQ (result.err, "ceilora-render: cannot load \"" + juce::String (CEILORA_LV2_BUNDLE) + "\" as an LV2 plug-in: the bundle \""
                               + installed.getFullPathName() + "\" has the same URI (urn:pelmar:ceilora) and LV2 hosting reads it first; "
                               "remove it, or render with it (--plugin \"" + installed.getFullPathName() + "\")\n");

    // The installed bundle named itself loads.
    const auto withInstalled = run ({ "tone.wav", "--plugin", installed.getFullPathName() }, { "HOME={dir}/home" });
    // Naming the installed bundle itself succeeds.
    EXPECT_EQ (withInstalled.exitCode, 0) << withInstalled.err;
}

// The bitrate asked is the one an independent reader finds in the file.
TEST_F (RenderToolTest, EncodesAtTheBitrateAsked)
{
    constexpr double sampleRate = 48000.0;
    // Ten seconds of bursts, long enough for the bitrate figures to settle.
    writeWav (file ("music.wav"), bursts (10 * 48000, sampleRate, 0.5f), sampleRate);

    // Returns ffprobe's container bitrate in kbps, or -1 when ffprobe fails.
    const auto probeBitrate = [this] (const juce::String& name)
    {
        const auto report = file ("probe.txt");
        // With nw=1:nk=1 ffprobe prints only the value, in bits per second, so trim and
        // getDoubleValue read it and the division by 1000 gives kbps.
        const auto command = "ffprobe -v error -show_entries format=bit_rate -of default=nw=1:nk=1 " + shellQuoted (file (name).getFullPathName())
                           + " > " + shellQuoted (report.getFullPathName());
        return std::system (command.toRawUTF8()) == 0 ? report.loadFileAsString().trim().getDoubleValue() / 1000.0 : -1.0;
    };

    // The arguments, with the output at index 1, and the bitrate to expect.
    struct Case
    {
        juce::StringArray arguments;
        // Allowed distance, in kbps, from the asked bitrate.
        double kbps, tolerance;   // the container's own bytes count in the reader's figure
    };

    // Without --bitrate, MP3 is expected near 128 kbps and Opus near 96 kbps.
    const Case cases[] {
        { { "music.wav", "default.mp3" },                        128.0, 1.5 },
        { { "music.wav", "low.mp3", "--bitrate", "64" },         64.0, 1.5 },
        { { "music.wav", "high.mp3", "--bitrate", "320" },       320.0, 1.5 },
        { { "music.wav", "default.opus" },                       96.0, 6.0 },
        { { "music.wav", "low.opus", "--bitrate", "48" },        48.0, 4.0 },
    };

    for (const auto& testCase : cases)
    {
        // The trace names the arguments of the failing case.
        SCOPED_TRACE (testCase.arguments.joinIntoString (" ").toStdString());
        const auto result = run (testCase.arguments);
        ASSERT_EQ (result.exitCode, 0) << result.err;
        // arguments[1] is the output file's name.
        EXPECT_NEAR (probeBitrate (testCase.arguments[1]), testCase.kbps, testCase.tolerance);
    }

    // Vorbis has a quality, not a bitrate: a higher one spends more bits.
    ASSERT_EQ (run ({ "music.wav", "low.ogg", "--quality", "1" }).exitCode, 0);
    // Quality 8 against quality 1, on the same input.
    ASSERT_EQ (run ({ "music.wav", "high.ogg", "--quality", "8" }).exitCode, 0);
    // Only the direction is checked, with a margin: the higher quality must spend over 1.5 times
    // the bits.
    EXPECT_GT (probeBitrate ("high.ogg"), 1.5 * probeBitrate ("low.ogg"));
}

// A batch delivered in another format reports, per file, what was delivered and how it measures
// as decoded, beside the master it came from.
TEST_F (RenderToolTest, ReportsTheDeliveryOfEachFileInJson)
{
    // Two inputs at different levels, rendered as one batch into "out".
    constexpr double sampleRate = 48000.0;
    writeWav (file ("one.wav"), bursts (4 * 48000, sampleRate, 0.6f), sampleRate);
    writeWav (file ("two.wav"), bursts (5 * 48000, sampleRate, 0.4f), sampleRate);

    struct Case
    {
        // Options added after the two inputs, --output-dir out and --json.
        juce::StringArray options;
        const char* extension;
        const char* format;
        double rate;
        // Expected JSON values; a void var means the report must leave that field out, since a
        // missing property also reads as void.
        juce::var bits, bitrate, dither;
    };

    // MP3 has a bitrate but no depth or dither; the PCM formats have a depth and a dither mode,
    // TPDF by default.
    const Case cases[] {
        { { "--format", "mp3", "--rate", "44100", "--target", "streaming" }, ".mp3", "MP3", 44100.0, {}, 128, {} },
        { { "--format", "flac", "--bits", "16" },                            ".flac", "FLAC", 48000.0, 16, {}, "tpdf" },
        { { "--format", "wav", "--bits", "24", "--dither", "none" },         ".wav", "WAV", 48000.0, 24, {}, "none" },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.options.joinIntoString (" ").toStdString());
        // The same inputs and output folder each time; later cases write their own extensions.
        auto arguments = juce::StringArray { "one.wav", "two.wav", "--output-dir", "out", "--json" };
        arguments.addArray (testCase.options);
        const auto result = run (arguments);
        ASSERT_EQ (result.exitCode, 0) << result.err;

        juce::var document;
        ASSERT_TRUE (juce::JSON::parse (result.out, document).wasOk()) << result.out;
        // The report must hold one entry per input.
        ASSERT_EQ (document["files"].size(), 2);

        for (int index = 0; index < 2; ++index)
        {
            const auto report = document["files"][index];
            const auto output = juce::File (report["output"].toString());
            EXPECT_EQ (output.getFileExtension(), testCase.extension);
            EXPECT_EQ (report["format"].toString(), testCase.format);
            // The rate actually delivered, so 44100 for the MP3 case that asks for it.
            EXPECT_EQ ((double) report["outputSampleRate"], testCase.rate);
            EXPECT_EQ (report["bitsPerSample"], testCase.bits);
            EXPECT_EQ (report["bitrateKbps"], testCase.bitrate);
            EXPECT_EQ (report["dither"], testCase.dither);
            // The report must count at least one encode.
            EXPECT_GE ((int) report["encodes"], 1);
            // The master's levels are reported beside the delivered ones.
            EXPECT_TRUE (report["masterLevels"]["integratedLufs"].isDouble());

            // The delivered figures are the file's as another decoder reads it.
            const auto delivered = readAudio (output);
            ASSERT_TRUE (delivered.has_value());
            // Measured at the rate the file decodes to, since MP3 is delivered at 44.1 kHz.
            const auto loudness = measureLoudness (delivered->audio, delivered->sampleRate);
            EXPECT_NEAR ((double) report["outputLevels"]["integratedLufs"], *loudness.integratedLufs, 0.01);
            // Loudness within 0.01 LU and true peak within 0.05 dB of the decoded file's own
            // figures.
            EXPECT_NEAR ((double) report["outputLevels"]["truePeakDbtp"], loudness.truePeakDecibels, 0.05);
        }
    }
}

// The decoded delivery is as long as the input and lined up with it, sample for sample, whether
// libsndfile or ffmpeg decodes it: the encoders' delay and padding are recorded and taken out.
TEST_F (RenderToolTest, DeliversCompressedFilesGaplessAndAligned)
{
    // 3 s plus 123 samples, so the length fits no encoder's frame size.
    constexpr double sampleRate = 48000.0;
    const auto input = bursts (3 * 48000 + 123, sampleRate, 0.5f);
    writeWav (file ("bursts.wav"), input, sampleRate);

    // The lag (within 200 samples either way) at which the decoded file best matches the input.
    const auto bestLag = [&input] (const juce::AudioBuffer<float>& decoded)
    {
        // Starts from lag 0; lags are tried from -200 upward and only a strictly larger score
        // replaces the best, so a tie keeps the earlier lag.
        auto best = 0;
        // Any real score beats minus infinity, so the first lag tried always sets a starting best.
        auto bestScore = -HUGE_VAL;

        for (int lag = -200; lag <= 200; ++lag)
        {
            double score = 0.0;

            // The first and last 1000 samples are left out, so i + lag stays inside the buffer for
            // every lag within ±200.
            for (int i = 1000; i < input.getNumSamples() - 1000; ++i)
                score += (double) input.getSample (0, i) * decoded.getSample (0, i + lag);

            if (score > bestScore)
            {
                bestScore = score;
                best = lag;
            }
        }

        return best;
    };

    // One render per compressed format, each checked by two decoders.
    for (const auto* output : { "out.mp3", "out.opus", "out.ogg" })
    {
        SCOPED_TRACE (output);
        // Bypass keeps the output close to the input, so the correlation peaks sharply at the true
        // lag.
        const auto result = run ({ "bursts.wav", output, "--set", "bypass=on" });
        ASSERT_EQ (result.exitCode, 0) << result.err;

        const auto byFfmpeg = readAudio (file (output));
        ASSERT_TRUE (byFfmpeg.has_value());
        // The decoded length must equal the input's exactly: no encoder delay or padding left in.
        EXPECT_EQ (byFfmpeg->audio.getNumSamples(), input.getNumSamples());
        EXPECT_EQ (bestLag (byFfmpeg->audio), 0);

        std::unique_ptr<juce::AudioFormatReader> reader;
        // The tool's own input path opens the file; its result must be ok before the reader is
        // used.
        ASSERT_TRUE (InputFile::open (file (output), reader).wasOk());
        // The header's length, before any decoding.
        EXPECT_EQ (reader->lengthInSamples, input.getNumSamples());
        juce::AudioBuffer<float> byLibsndfile ((int) reader->numChannels, (int) reader->lengthInSamples);
        // One read fills every channel from sample 0; it must succeed before the lag is measured.
        ASSERT_TRUE (reader->read (byLibsndfile.getArrayOfWritePointers(), byLibsndfile.getNumChannels(), 0, byLibsndfile.getNumSamples()));
        // The second decoder must also find the file aligned at lag 0.
        EXPECT_EQ (bestLag (byLibsndfile), 0);
    }
}

// The README's recipe for an archive spread over machines, run with this machine as the only
// one (--sshlogin :): every file delivered, the JSON reports gathered into one document.
TEST_F (RenderToolTest, RendersAnArchiveThroughGnuParallelAsTheReadmeShows)
{
    constexpr double sampleRate = 48000.0;
    // Three inputs of different lengths and levels.
    const juce::StringArray names { "one", "two", "three" };

    for (int i = 0; i < names.size(); ++i)
        writeWav (file (names[i] + ".wav"), bursts (4 * 48000 + 1000 * i, sampleRate, 0.3f + 0.2f * (float) i), sampleRate);

    // GNU Parallel with --sshlogin : runs every job on this machine; --trc transfers each input,
    // returns {.}.mp3 and cleans up, and {} and {.} stand for the input name with and without its
    // extension.
    const auto command = "cd " + shellQuoted (folder.getFullPathName()) + " && parallel --will-cite --sshlogin : --trc {.}.mp3 "
                       + shellQuoted (CEILORA_RENDER_TOOL) + " {} {.}.mp3 --target podcast --json ::: one.wav two.wav three.wav"
                       + " | jq -s '{files: [.[].files[]], failures: [.[].failures[]]}' > reports.json 2> parallel.err";
    // A failure prints Parallel's error stream.
    ASSERT_EQ (std::system (command.toRawUTF8()), 0) << file ("parallel.err").loadFileAsString();

    juce::var document;
    ASSERT_TRUE (juce::JSON::parse (file ("reports.json").loadFileAsString(), document).wasOk());
    ASSERT_EQ (document["files"].size(), names.size());
    // The three runs must report three files and no failures.
    EXPECT_EQ (document["failures"].size(), 0);

    for (const auto& name : names)
    {
        SCOPED_TRACE (name);
        const auto delivered = readAudio (file (name + ".mp3"));
        ASSERT_TRUE (delivered.has_value());
        const auto loudness = measureLoudness (delivered->audio, delivered->sampleRate);
        ASSERT_TRUE (loudness.integratedLufs.has_value());
        // The podcast target is checked at -16 LUFS within 0.2 LU, with the true peak at or under
        // -1 dBTP.
        EXPECT_NEAR (*loudness.integratedLufs, -16.0, 0.2);
        EXPECT_LE (loudness.truePeakDecibels, -1.0);

        // The file counts as reported when any entry's output path equals its full path.
        const auto reported = std::any_of (document["files"].getArray()->begin(), document["files"].getArray()->end(),
                                           [&] (const juce::var& report) { return report["output"].toString() == file (name + ".mp3").getFullPathName(); });
        EXPECT_TRUE (reported) << "no report for " << name;
    }
}
