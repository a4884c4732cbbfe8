/*
 * Turns ceilora-render's command line into RenderOptions in three stages. readArguments checks
 * each raw argv entry for UTF-8 and makes text of it; parse runs parseArguments and escapes
 * control characters in any failure message; parseArguments walks the arguments once, setting
 * flags and range-checked values, then resolves a named target against explicit overrides and
 * rejects contradicting combinations. Relative paths resolve against the current working
 * directory. getDefaultOutputFor and getOutputInFolder name the output of a single render and of a
 * folder render, and BatchRenderer also uses the latter for each file.
 */
#include "CommandLine.h"

#include "DeliveryFormat.h"
#include "text/Utf8.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
    constexpr int maxBlockSize = 65536;

    // getChildFile takes an absolute path as it stands and joins a relative one to the working
    // directory, so "out/a.wav" lands under the folder the tool was started in.
    juce::File fileFromArgument (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    // Only digits pass, so signs, spaces and points are rejected: "-5", "+5", " 5" and "1.0" fail,
    // while "007" gives 7. Each caller then applies its own range.
    std::optional<int> parseWholeNumber (const juce::String& text)
    {
        // Nine digits at most, so the value always fits an int.
        if (text.isEmpty() || text.length() > 9 || ! text.containsOnly ("0123456789"))
            return std::nullopt;

        return text.getIntValue();
    }

    // strtod must consume the whole trimmed text, so "-3dB" or "2x" fails even though a prefix
    // would parse. "inf" and "nan" parse but fail isfinite. Bounds are inclusive: "-1.5" within
    // -24 to 0 gives -1.5, and "0" is accepted.
    std::optional<double> parseDecimal (const juce::String& text, double minimum, double maximum)
    {
        const auto utf8 = text.trim().toStdString();
        char* end = nullptr;
        const auto value = std::strtod (utf8.c_str(), &end);

        if (utf8.empty() || end != utf8.c_str() + utf8.size() || ! std::isfinite (value) || value < minimum || value > maximum)
            return std::nullopt;

        return value;
    }

    // Upper bound for --jobs; the lower bound is 1.
    constexpr int maxJobs = 256;
    // Inclusive bounds for --rate, in Hz.
    constexpr int lowestRate = 8000, highestRate = 768000;

    /** Delivery targets by name: integrated loudness and true-peak ceiling. */
    struct NamedTarget
    {
        const char* name;
        double lufs, ceilingDbtp;
    };

    // Looked up by --target, trimmed and case-insensitively, so "Podcast " picks -16 LUFS and -1
    // dBTP.
    constexpr NamedTarget namedTargets[] {
        { "ebu-r128", -23.0, -1.0 },
        { "atsc-a85", -24.0, -2.0 },
        { "podcast", -16.0, -1.0 },
        { "streaming", -14.0, -1.0 },
    };
}

// Fills options in place and may leave it partly filled when it fails. A value option given twice
// keeps the last value, while each --set is appended. The target and its two overrides are only
// collected in the loop and applied after it, so their order on the command line does not matter:
// --ceiling -2 --target podcast still ends with -2 dBTP.
juce::Result CommandLine::parseArguments (const juce::StringArray& arguments, RenderOptions& options)
{
    juce::StringArray positional;
    const NamedTarget* namedTarget = nullptr;
    std::optional<double> explicitLufs, explicitCeiling;

    for (int i = 0; i < arguments.size(); ++i)
    {
        // GNU style: --option=VALUE is --option VALUE.
        const auto isJoined = arguments[i].startsWith ("--") && arguments[i].contains ("=");
        // Only the first "=" splits, so "--ceiling=-2" gives the option "--ceiling" and the value
        // "-2", and "--set=threshold=-3" keeps "threshold=-3" whole for --set to split again.
        // Arguments not starting with "--" are never split, so a file named "a=b.wav" stays one
        // positional.
        const auto argument = isJoined ? arguments[i].upToFirstOccurrenceOf ("=", false, false) : arguments[i];

        // In the separate form the next argument is taken whatever it looks like, which lets a
        // value start with a dash as in "--ceiling -2". i is advanced past it so the loop does not
        // read it again as an option. This fails only at the end of the list.
        const auto takeValue = [&] (juce::String& value)
        {
            if (isJoined)
            {
                value = arguments[i].fromFirstOccurrenceOf ("=", false, false);
                return true;
            }

            if (i + 1 >= arguments.size())
                return false;

            value = arguments[++i];
            return true;
        };

        static const juce::StringArray optionsWithoutValues { "-h", "--help", "--version", "--list", "--no-align",
                                                                 "--no-loudness", "--json" };

        // Flags take no value, so "--json=yes" is an error rather than being read as --json.
        if (isJoined && optionsWithoutValues.contains (argument))
            return juce::Result::fail (argument + " takes no value (see --help)");

        if (argument == "-h" || argument == "--help")
        {
            options.showHelp = true;
            continue;
        }

        if (argument == "--version")
        {
            options.showVersion = true;
            continue;
        }

        if (argument == "--list")
        {
            options.listPlugin = true;
            continue;
        }

        if (argument == "--no-align")
        {
            options.aligned = false;
            continue;
        }

        if (argument == "--no-loudness")
        {
            options.measureLoudness = false;
            continue;
        }

        if (argument == "--json")
        {
            options.json = true;
            continue;
        }

        // Anything not starting with a dash is a file. A lone "-" does start with one, so it ends
        // up as an unknown option.
        if (! argument.startsWith ("-"))
        {
            positional.add (argument);
            continue;
        }

        static const juce::StringArray optionsWithValues { "--preset", "--set", "--block-size", "--bits", "--plot", "--plugin",
                                                              "--target-lufs", "--ceiling", "--jobs", "--output-dir", "--target",
                                                              "--dither", "--rate", "--channels", "--bitrate", "--quality", "--format" };

        // Checked before takeValue, so an unknown option fails without consuming the argument
        // after it.
        if (! optionsWithValues.contains (argument))
            return juce::Result::fail ("unknown option " + argument + " (see --help)");

        juce::String value;

        if (! takeValue (value))
            return juce::Result::fail (argument + " needs a value (see --help)");

        if (argument == "--preset")
        {
            options.preset = value.trim();
        }
        else if (argument == "--set")
        {
            // "threshold=-3" splits into "threshold" and "-3", and everything after the first "="
            // is the setting. Without any "=" the halves would be the whole text and an empty
            // string, which the contains check rejects. An empty id or setting, as in "=3" or
            // "threshold=", fails too.
            const auto id = value.upToFirstOccurrenceOf ("=", false, false).trim();
            const auto setting = value.fromFirstOccurrenceOf ("=", false, false).trim();

            if (! value.contains ("=") || id.isEmpty() || setting.isEmpty())
                return juce::Result::fail ("--set takes ID=VALUE, for example --set threshold=-3; got \"" + value + "\"");

            options.settings.push_back ({ id, setting });
        }
        else if (argument == "--block-size")
        {
            const auto blockSize = parseWholeNumber (value);

            if (! blockSize.has_value() || *blockSize < 1 || *blockSize > maxBlockSize)
                return juce::Result::fail ("--block-size must be a whole number from 1 to " + juce::String (maxBlockSize) + "; got \"" + value + "\"");

            options.blockSize = *blockSize;
        }
        else if (argument == "--bits")
        {
            const auto bits = parseWholeNumber (value);

            if (! bits.has_value() || (*bits != 16 && *bits != 24 && *bits != 32))
                return juce::Result::fail ("--bits must be 16, 24 or 32; got \"" + value + "\"");

            options.bitsPerSample = *bits;
        }
        else if (argument == "--plot")
        {
            options.plot = fileFromArgument (value);
        }
        else if (argument == "--target-lufs")
        {
            explicitLufs = parseDecimal (value, -70.0, 0.0);

            if (! explicitLufs.has_value())
                return juce::Result::fail ("--target-lufs must be a loudness from -70 to 0 LUFS; got \"" + value + "\"");
        }
        else if (argument == "--target")
        {
            const auto* found = std::find_if (std::begin (namedTargets), std::end (namedTargets),
                                              [&] (const NamedTarget& t) { return value.trim().equalsIgnoreCase (t.name); });

            if (found == std::end (namedTargets))
                return juce::Result::fail ("unknown target \"" + value + "\": choose ebu-r128, atsc-a85, podcast or streaming (see --help)");

            namedTarget = found;
        }
        else if (argument == "--dither")
        {
            // Compared exactly, so "TPDF" or " tpdf" fails; the flag is true only for "tpdf".
            if (value != "tpdf" && value != "none")
                return juce::Result::fail ("--dither is tpdf or none; got \"" + value + "\"");

            options.dither = value == "tpdf";
        }
        else if (argument == "--rate")
        {
            const auto rate = parseWholeNumber (value);

            if (! rate.has_value() || *rate < lowestRate || *rate > highestRate)
                return juce::Result::fail ("--rate must be a sample rate from " + juce::String (lowestRate) + " to " + juce::String (highestRate)
                                           + " Hz; got \"" + value + "\"");

            options.sampleRate = *rate;
        }
        else if (argument == "--channels")
        {
            // Matched as text, so "01", "2.0" and " 2" fail before getIntValue turns "1" or "2"
            // into a number.
            if (value != "1" && value != "2")
                return juce::Result::fail ("--channels is 1 or 2; got \"" + value + "\"");

            options.numChannels = value.getIntValue();
        }
        else if (argument == "--bitrate")
        {
            const auto bitrate = parseWholeNumber (value);

            // One range for every format. 6 to 512 kilobits per second spans both the MP3 and the
            // Opus figures in the usage text.
            if (! bitrate.has_value() || *bitrate < 6 || *bitrate > 512)
                return juce::Result::fail ("--bitrate must be kilobits per second, 6 to 512; got \"" + value + "\"");

            options.bitrateKbps = *bitrate;
        }
        else if (argument == "--quality")
        {
            // Stored straight from parseDecimal, so a bad value leaves quality empty as well as
            // returning the error; "4.5" is kept as 4.5.
            options.quality = parseDecimal (value, 0.0, 10.0);

            if (! options.quality.has_value())
                return juce::Result::fail ("--quality must be from 0 to 10; got \"" + value + "\"");
        }
        else if (argument == "--format")
        {
            // The leading dot is optional and case is folded, so "MP3", "mp3" and ".mp3" all
            // become ".mp3". The error lists the accepted extensions with their dots removed.
            const auto extension = (value.startsWith (".") ? value : "." + value).toLowerCase();

            if (! DeliveryFormat::getExtensions().contains (extension))
                return juce::Result::fail ("--format must be one of " + DeliveryFormat::getExtensions().joinIntoString (" ").removeCharacters (".")
                                           + "; got \"" + value + "\"");

            options.batchExtension = extension;
        }
        else if (argument == "--ceiling")
        {
            explicitCeiling = parseDecimal (value, -24.0, 0.0);

            if (! explicitCeiling.has_value())
                return juce::Result::fail ("--ceiling must be a true peak from -24 to 0 dBTP; got \"" + value + "\"");
        }
        else if (argument == "--jobs")
        {
            const auto jobs = parseWholeNumber (value);

            // Zero is rejected, so a value given here is always positive, which is the case
            // BatchRenderer::getNumWorkers uses directly as the worker count.
            if (! jobs.has_value() || *jobs < 1 || *jobs > maxJobs)
                return juce::Result::fail ("--jobs must be a whole number from 1 to " + juce::String (maxJobs) + "; got \"" + value + "\"");

            options.jobs = *jobs;
        }
        else if (argument == "--output-dir")
        {
            options.outputFolder = fileFromArgument (value);
        }
        else
        {
            // --plugin is the only listed option not handled above, so it lands here as the bundle
            // path.
            options.bundle = fileFromArgument (value);
        }
    }

    // A named target gives both halves; --target-lufs and --ceiling override either.
    if (explicitLufs.has_value())
        options.targetLufs = explicitLufs;
    else if (namedTarget != nullptr)
        options.targetLufs = namedTarget->lufs;

    if (explicitCeiling.has_value())
        options.ceilingDbtp = *explicitCeiling;
    else if (namedTarget != nullptr)
        options.ceilingDbtp = namedTarget->ceilingDbtp;

    // Errors name the option that set the loudness: --target-lufs whenever it was given, even
    // alongside --target, otherwise --target.
    const auto targetOption = explicitLufs.has_value() ? juce::String ("--target-lufs") : juce::String ("--target");

    // A loudness target needs the measurement, so it cannot be combined with --no-loudness.
    if (options.targetLufs.has_value() && ! options.measureLoudness)
        return juce::Result::fail (targetOption + " measures the loudness; leave out --no-loudness");

    // The id match ignores case, so "--set Threshold=-3" is rejected too, and the message shows
    // the id lowercased. Other --set ids are still allowed alongside a target.
    if (options.targetLufs.has_value())
        for (const auto& setting : options.settings)
            if (setting.id.equalsIgnoreCase ("threshold") || setting.id.equalsIgnoreCase ("trim"))
                return juce::Result::fail (targetOption + " chooses threshold and trim itself; leave out --set " + setting.id.toLowerCase());

    // batchExtension is set only by --format, so this rejects --format in a single render, where
    // OUTPUT's own extension picks the format.
    if (options.batchExtension.isNotEmpty() && options.outputFolder == juce::File())
        return juce::Result::fail ("--format chooses the outputs' format in an --output-dir batch; name the output file instead");

    // In a folder render every positional is an input, however many are given. The first input and
    // its folder output also fill the single-render input and output fields. This branch returns
    // early, so the checks below apply only to single renders.
    if (options.outputFolder != juce::File())
    {
        if (positional.isEmpty())
            return juce::Result::fail ("--output-dir needs at least one input file (see --help)");

        if (options.plot != juce::File())
            return juce::Result::fail ("--plot draws a single render; leave it out with --output-dir");

        for (const auto& path : positional)
            options.batchInputs.add (fileFromArgument (path));

        options.input = options.batchInputs.getFirst();
        options.output = getOutputInFolder (options.input, options.outputFolder, options.batchExtension);
        return juce::Result::ok();
    }

    // Outside a folder render, at most INPUT and OUTPUT are allowed.
    if (positional.size() > 2)
        return juce::Result::fail ("too many files: give an input and an output, or several inputs with --output-dir (see --help)");

    if (positional.size() > 0)
        options.input = fileFromArgument (positional[0]);

    // One positional "take.wav" gives "take-ceilora.wav" beside it. With none, input is left as it
    // was and the output is ceilora-demo.wav in the working directory.
    if (positional.size() > 1)
        options.output = fileFromArgument (positional[1]);
    else if (positional.size() == 1)
        options.output = getDefaultOutputFor (options.input);
    else
        options.output = juce::File::getCurrentWorkingDirectory().getChildFile ("ceilora-demo.wav");

    return juce::Result::ok();
}

// Starts at 1 to skip the program's name, and appends to arguments without clearing it. The
// failure numbers arguments as argv does, so the first one after the name is argument 1.
juce::Result CommandLine::readArguments (int argc, const char* const* argv, juce::StringArray& arguments)
{
    // The system hands over whatever bytes were typed, and the framework's conversion reads
    // invalid UTF-8 past its end: each argument is checked within its own length first.
    for (int i = 1; i < argc; ++i)
    {
        const auto numBytes = (int) std::strlen (argv[i]);

        if (! Utf8::isValid (argv[i], numBytes))
            return juce::Result::fail ("argument " + juce::String (i) + " is not UTF-8 text; give file names and values in UTF-8");

        arguments.add (juce::String::fromUTF8 (argv[i], numBytes));
    }

    return juce::Result::ok();
}

juce::Result CommandLine::parse (const juce::StringArray& arguments, RenderOptions& options)
{
    // Success is returned unchanged; only a failure's message is rewritten.
    const auto result = parseArguments (arguments, options);

    if (result.wasOk())
        return result;

    // The reasons quote what the user typed; a control character there (a newline pasted into an
    // argument, a terminal's escape) must not break the one error line or reach the terminal.
    const auto isControl = [] (juce::juce_wchar c) { return c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029; };
    juce::String oneLine;

    for (const auto character : result.getErrorMessage())
        oneLine << (isControl (character) ? "\\u" + juce::String::toHexString ((int) character).paddedLeft ('0', 4)
                                          : juce::String::charToString (character));

    return juce::Result::fail (oneLine);
}

// "take.flac" becomes "take-ceilora.flac" in the same folder. An input with no extension gets
// "-ceilora" appended and still has no extension.
juce::File CommandLine::getDefaultOutputFor (const juce::File& input)
{
    return input.getSiblingFile (input.getFileNameWithoutExtension() + "-ceilora" + input.getFileExtension());
}

// Only the file name survives, so "/a/take.flac" with folder "out" and extension ".mp3" gives
// "out/take-ceilora.mp3". Inputs of the same name from different folders therefore map to the same
// output, which BatchRenderer::planFiles checks for.
juce::File CommandLine::getOutputInFolder (const juce::File& input, const juce::File& folder, const juce::String& extension)
{
    const auto output = getDefaultOutputFor (input);
    return folder.getChildFile ((extension.isEmpty() ? output : output.withFileExtension (extension)).getFileName());
}

// A raw string literal, so its line breaks and quotes print exactly as laid out.
juce::String CommandLine::getUsage()
{
    return R"(Usage: ceilora-render [options] [INPUT [OUTPUT]]
       ceilora-render [options] --output-dir DIR INPUT...

Renders INPUT (any file libsndfile reads: WAV, RF64, W64, AIFF, FLAC, MP3, Ogg Vorbis, Opus
and more, any channel count the plug-in accepts) through the Ceilora plug-in, at the input's
own sample rate, into OUTPUT (default: INPUT's name with "-ceilora" added, beside it), and
prints the levels, loudness and true peak of the input, of the master (the plug-in's output)
and of OUTPUT as a player decodes it. Without INPUT it renders a built-in demo signal into
ceilora-demo.wav in the current folder. A podcast, delivered in one line:

  ceilora-render episode.wav episode.mp3 --target podcast

OUTPUT's extension chooses its format: .wav (RF64 past 4 GiB), .rf64, .w64, .aif, .aiff,
.flac, .mp3, .opus or .ogg (Vorbis). A mono input gives a mono output. Text tags (title,
artist, album, comment, date) go from input to output where both formats hold them.

Options (a value may also be joined to its option: --ceiling=-2):
  --preset NAME|NUMBER  start from a factory preset, by name ("Brick Wall") or by the
                        plug-in's own program number, 0 (Init) to 4; see --list
  --set ID=VALUE        set a parameter in its own unit, applied after the preset and
                        repeatable: --set threshold=-3 --set lookahead=5 --set bypass=on
  --target NAME         a delivery target: loudness and true-peak ceiling (see below)
  --target-lufs L       choose threshold and trim so that OUTPUT, as decoded, is within
                        0.1 LU of L LUFS (0.2 LU for MP3, Opus and Vorbis) with its true
                        peak at most the ceiling, with the highest threshold (to 0.01 dB)
                        that does; prints the choice as --set options that, with the same
                        output options, write the same file again
  --ceiling DB          the true-peak ceiling for a target, in dBTP (default -1.0)
  --bits 16|24|32       PCM sample format; 32 is floating point and WAV, RF64 and W64 only
                        (default: 32 for WAV, RF64 and W64, 24 for AIFF and FLAC)
  --dither tpdf|none    16- and 24-bit outputs get triangular dither of one step either
                        way, from a fixed seed so renders repeat (default tpdf); none
                        rounds to the nearest step
  --rate HZ             convert the output to this sample rate after the limiter, with
                        libsoxr at very high quality (default: the input's; Opus: 48000
                        when the input's rate is not one Opus holds). MP3 holds 32000,
                        44100 and 48000 Hz; Opus 8000, 12000, 16000, 24000 and 48000
  --channels 1|2        output channels (default: 1 for a mono input, 2 otherwise)
  --bitrate KBPS        MP3 at a constant bitrate, 32 to 320 (default 128); Opus, 6 to
                        256 per channel (default 96)
  --quality Q           Ogg Vorbis quality, 0 to 10 (default 4)
  --no-align            write the output as a host plays it: delayed by the look-ahead,
                        its last samples cut off (the plug-in reports no latency)
  --output-dir DIR      render every INPUT into DIR (created if missing), each named as
                        its default output
  --format EXT          with --output-dir: write every output in this format (mp3, flac, ...)
  --jobs N              files, or a target's trial renders, at once (default: one per core)
  --json                print the report as one JSON document instead of the text
  --no-loudness         leave out loudness and true peak, whose oversampling costs several
                        times what the render itself does
  --block-size N        samples per processing block, 1 to 65536 (default 512)
  --plot FILE.png       draw input and output peak levels, the threshold and the
                        gain reduction over time
  --plugin PATH         the Ceilora.vst3 or Ceilora.lv2 bundle to load (default: the
                        Ceilora.vst3 beside this tool, then the user's and the system's
                        plug-in folders); LV2 hosting lists the presets in an order of
                        its own, so their numbers follow --list
  --list                print the plug-in's presets and parameters with their ranges
  -h, --help            print this text
  --version             print the tool's version

Delivery targets (--target-lufs and --ceiling override either half):
  ebu-r128    -23 LUFS, -1 dBTP   EBU R 128, broadcast programmes in Europe
  atsc-a85    -24 LKFS, -2 dBTP   ATSC A/85, television in North America
  podcast     -16 LUFS, -1 dBTP   the level podcast platforms recommend
  streaming   -14 LUFS, -1 dBTP   the level music streaming services play at

A target is held on the written file as a player decodes it, after rate conversion, dither
and encoding: where encoding moves the loudness alone, the tool corrects the trim and encodes
again; where it raises the true peak over the ceiling, it searches again for a master with
peaks lower by what the encoder added (at most 4 encodes).
The output is aligned with the input: the plug-in delays its audio by the look-ahead without
reporting it, so the tool skips the whole samples of that delay and plays silence after the
input to bring out its end; output sample n is input sample n's, and the output is exactly as
long as the input (the fraction of a sample left is the delay line's interpolation). MP3 and
Opus files record their encoder's delay and padding, and decode to the same length.
Loudness is integrated loudness (LUFS) and loudness range (LU) by EBU R128, true peak (dBTP,
oversampled) and sample peak by ITU-R BS.1770, measured with libebur128; a file under 0.4 s
(3 s for the range) is too short for a gated figure and says so.
A clip is an output sample whose magnitude is 1.0 (0 dBFS) or more.
Exit status: 0 when done; on any error, 1 and one line on the error stream.)";
}
