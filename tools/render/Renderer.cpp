/*
 * Carries out one render of an input through a hosted limiter plug-in into a delivery file. run
 * reads the whole input into memory, checks the output and plot paths, loads the plug-in on the
 * message thread and renders through renderInto into a hidden temporary file, which replaces the
 * output only after every step has passed. With a loudness target, findTargetSettings measures
 * trial renders on extra plug-in instances in parallel threads and caches each trial by threshold.
 * After each encode, isTargetHeld checks the decoded file, and aimAgain either moves the trim
 * alone or moves the search's aim, for at most four encodes. Every plug-in call other than
 * processing goes through onMessageThread.
 */
#include "Renderer.h"

#include "DefaultBundle.h"
#include "DeliveryWriter.h"
#include "DemoSignalReader.h"
#include "InputFile.h"
#include "LevelPlot.h"
#include "RenderPass.h"

#include <thread>

namespace
{
    // Wraps the full path in double quotes, so a path with spaces reads as one item in an error
    // message.
    juce::String quoted (const juce::File& file)
    {
        return "\"" + file.getFullPathName() + "\"";
    }

    /** Makes a new file appear under its final name only when it is complete. */
    juce::Result replaceWithTemporary (const juce::TemporaryFile& temporary, const juce::File& target)
    {
        // The finished file takes the target's name in one move. On failure the hidden file is
        // deleted when the TemporaryFile goes out of scope, so no partial output is left under the
        // final name.
        if (! temporary.overwriteTargetFileWithTemporary())
            return juce::Result::fail ("cannot write " + quoted (target) + ": could not move the finished file into place");

        return juce::Result::ok();
    }

    // Runs before any rendering, so a bad path fails at once rather than after a long render. The
    // file itself need not exist, only its parent folder.
    juce::Result checkWritableFolder (const juce::File& file)
    {
        const auto folder = file.getParentDirectory();

        // A folder at the output path would make the final move fail, so it is refused here.
        if (file.isDirectory())
            return juce::Result::fail ("cannot write " + quoted (file) + ": it is a folder");

        if (! folder.isDirectory())
            return juce::Result::fail ("cannot write " + quoted (file) + ": the folder " + quoted (folder) + " does not exist");

        if (! folder.hasWriteAccess())
            return juce::Result::fail ("cannot write " + quoted (file) + ": the folder is not writable");

        return juce::Result::ok();
    }

    /** A threshold or trim in hundredths of a dB, as text the plug-in and --set both take. */
    juce::String hundredthsAsText (int hundredths)
    {
        // Keeps two decimals: for example, -350 hundredths gives "-3.50".
        return juce::String (hundredths / 100.0, 2);
    }
}

Renderer::Renderer (const RenderOptions& optionsToUse)
    : options (optionsToUse)
{
}

Renderer::~Renderer()
{
    // Plug-in instances are destroyed on the message thread, where JUCE's hosting expects
    // unloading. The trial instances go first, then the main limiter.
    onMessageThread ([this]
    {
        trialLimiters.clear();
        limiter.reset();
    });
}

juce::File Renderer::getBundle() const
{
    // A default-constructed File means no bundle was named in the options, so DefaultBundle::find
    // supplies one.
    return options.bundle != juce::File() ? options.bundle : DefaultBundle::find();
}

int Renderer::getRendersPerRound() const
{
    // JUCE's LV2 hosting shares state between instances, so LV2 renders run one at a time.
    if (getBundle().hasFileExtension ("lv2"))
        return 1;

    // A jobs value of zero or less falls back to one render per CPU core. For example, jobs 0 on
    // an 8-core machine gives 8, which findTargetSettings still caps at 4.
    return options.jobs > 0 ? options.jobs : juce::SystemStats::getNumCpus();
}

//==============================================================================
juce::Result Renderer::readInput()
{
    std::unique_ptr<juce::AudioFormatReader> reader;

    // With no input file, the demo signal is rendered instead. InputFile::open fills reader on
    // success, and its failure reason is returned unchanged.
    if (options.input == juce::File())
        reader = std::make_unique<DemoSignalReader>();
    else if (auto result = InputFile::open (options.input, reader); result.failed())
        return result;

    // The tags are kept so that DeliveryWriter::open can write them into the delivery file.
    tags = reader->metadataValues;

    // The whole file is held in memory, so that a loudness target can render it many times over.
    if (reader->lengthInSamples > std::numeric_limits<int>::max())
        return juce::Result::fail ("cannot read " + quoted (options.input) + ": it is longer than " + juce::String (std::numeric_limits<int>::max()) + " samples");

    // The length check above keeps these casts within the int range that AudioBuffer sizes take.
    const auto numChannels = (int) reader->numChannels;
    const auto length = (int) reader->lengthInSamples;
    // The file is read in chunks of 65536 frames: for example, 100000 frames take two reads, of
    // 65536 and then 34464.
    constexpr int chunk = 1 << 16;
    input.setSize (numChannels, length);
    sampleRate = reader->sampleRate;

    for (int position = 0; position < length; position += chunk)
    {
        const auto numSamples = juce::jmin (chunk, length - position);
        // These are pointers into input at this chunk's offset, so the reader writes straight into
        // the buffer.
        std::vector<float*> destination;

        for (int channel = 0; channel < numChannels; ++channel)
            destination.push_back (input.getWritePointer (channel, position));

        // Any failed read aborts, and the message names the position of the chunk that failed.
        if (! reader->read (destination.data(), numChannels, position, numSamples))
            return juce::Result::fail ("cannot read " + quoted (options.input) + " at sample " + juce::String (position));
    }

    return juce::Result::ok();
}

juce::Result Renderer::checkOutputs()
{
    const auto& output = options.output;

    // Refused before anything is written, because on success the hidden file would replace the
    // input.
    if (output == options.input)
        return juce::Result::fail ("the output " + quoted (output) + " would overwrite the input; name another output file");

    // DeliveryFormat::choose fills delivery from the output's name and the options, using the
    // input's rate and channel count. Later steps read delivery's channel count, rate and
    // lossiness.
    if (auto result = DeliveryFormat::choose (output, options, sampleRate, input.getNumChannels(), delivery); result.failed())
        return result;

    if (auto result = checkWritableFolder (output); result.failed())
        return result;

    // A plot is optional. When one is asked for, it must be a PNG in a writable folder, and this
    // is checked now rather than after the render.
    if (options.plot != juce::File())
    {
        if (! options.plot.hasFileExtension ("png"))
            return juce::Result::fail ("cannot write the plot " + quoted (options.plot) + ": name it .png");

        if (auto result = checkWritableFolder (options.plot); result.failed())
            return result;
    }

    return juce::Result::ok();
}

juce::Result Renderer::loadPlugin (std::unique_ptr<HostedLimiter>& loaded) const
{
    // There, too, the hosting applies a preset at once: from another thread it would change the
    // plug-in's settings later, in the middle of the render.
    auto result = juce::Result::ok();

    // Loading and configuring run inside one message-thread call. loaded and result are therefore
    // set before onMessageThread returns, while the captured references are still valid.
    onMessageThread ([&]
    {
        juce::String error;
        loaded = HostedLimiter::load (getBundle(), sampleRate, options.blockSize, error);
        // On a failed load, error holds the reason that HostedLimiter::load gave.
        result = loaded != nullptr ? configurePlugin (*loaded) : juce::Result::fail (error);
    });

    return result;
}

juce::Result Renderer::configurePlugin (HostedLimiter& hosted) const
{
    // Fails when the plug-in cannot take the input's channel count, before anything is prepared.
    if (auto result = hosted.setInputChannels (input.getNumChannels()); result.failed())
        return result;

    // Prepared before the preset is applied, as in a host's running session: JUCE's LV2 hosting
    // starts the plug-in anew whenever it is prepared.
    auto& instance = hosted.getInstance();
    // Non-realtime, because the render runs offline rather than against a live clock.
    instance.setNonRealtime (true);
    instance.prepareToPlay (sampleRate, options.blockSize);

    // The preset comes first and then each --set setting, so explicit settings override the
    // preset's values. The first setting that fails stops the configuration.
    if (options.preset.isNotEmpty())
        if (auto result = hosted.applyPreset (options.preset); result.failed())
            return result;

    for (const auto& setting : options.settings)
        if (auto result = hosted.setParameter (setting.id, setting.value); result.failed())
            return result;

    return juce::Result::ok();
}

//==============================================================================
juce::Result Renderer::listPlugin()
{
    // Listing needs no input, so the plug-in is loaded at a fixed 48 kHz, and no preset or
    // settings are applied.
    sampleRate = 48000.0;
    juce::String error;
    limiter = HostedLimiter::load (getBundle(), sampleRate, options.blockSize, error);

    if (limiter == nullptr)
        return juce::Result::fail (error);

    summary = "Bundle " + getBundle().getFullPathName() + "\n" + limiter->describePlugin();
    return juce::Result::ok();
}

juce::Result Renderer::run()
{
    // Taken before the input is read, so secondsTaken covers the whole run.
    const auto started = juce::Time::getMillisecondCounterHiRes();

    // The order matters: checkOutputs needs the input's rate and channel count, and loadPlugin
    // prepares the plug-in at that rate.
    if (auto result = readInput(); result.failed())
        return result;

    if (auto result = checkOutputs(); result.failed())
        return result;

    if (auto result = loadPlugin (limiter); result.failed())
        return result;

    // Encoding (and, less, rate conversion and dither) moves the loudness and the true peak of
    // what a player decodes; each miss aims again (aimAgain), a little lower each time so that
    // it settles, until the decoded file holds the target.
    constexpr int mostEncodes = 4;
    // Each new aim is lowered by 0.02 dB times the encode count, so 0.02 after the first miss,
    // 0.04 after the second and 0.06 after the third.
    constexpr double overshootMargin = 0.02;
    // Without a target this value goes unused. With one, the first search aims at the target
    // itself, and aimAgain may move the aim later.
    auto searchLufs = options.targetLufs.value_or (0.0);
    auto searchCeiling = options.ceilingDbtp;
    auto searchAgain = true;
    std::optional<RenderStatistics> statistics;
    // A hidden file beside the output. Every encode overwrites it, and it is moved into place only
    // after the loop breaks.
    const juce::TemporaryFile temporary (options.output, juce::TemporaryFile::useHiddenFile);

    // Without a target, the loop runs once.
    for (int encodes = 1;; ++encodes)
    {
        // Each render starts from a freshly prepared plug-in with the same settings.
        if (encodes > 1)
        {
            auto result = juce::Result::ok();
            // The previous render released the plug-in's resources, so the plug-in is prepared and
            // configured again before the next render.
            onMessageThread ([&] { result = configurePlugin (*limiter); });

            if (result.failed())
                return result;
        }

        if (options.targetLufs.has_value())
        {
            // searchAgain is false after a trim-only correction, which keeps the chosen threshold
            // and changes only targetTrim.
            if (searchAgain)
                if (auto result = findTargetSettings (searchLufs, searchCeiling); result.failed())
                    return result;

            // applyTargetSettings overrides the threshold and trim that configurePlugin set from
            // the options.
            if (auto result = applyTargetSettings(); result.failed())
                return result;
        }

        if (auto result = renderInto (temporary.getFile(), statistics); result.failed())
            return result;

        // Recorded before the checks, so findTargetSettings and the report know how many encodes
        // have run.
        report.numEncodes = encodes;

        if (! options.targetLufs.has_value() || isTargetHeld())
            break;

        // Gives up after the fourth encode, or when either loudness could not be measured, because
        // aimAgain needs both integrated values.
        if (encodes == mostEncodes || ! report.outputLoudness.integratedLufs.has_value() || ! report.masterLoudness.integratedLufs.has_value())
            return describeMissedTarget (encodes);

        searchAgain = aimAgain (overshootMargin * encodes, searchLufs, searchCeiling);
    }

    // Once the target is held, the trial instances are no longer needed, so they are destroyed on
    // the message thread.
    onMessageThread ([this] { trialLimiters.clear(); });

    if (auto result = replaceWithTemporary (temporary, options.output); result.failed())
        return result;

    // Every successful renderInto sets statistics, and the loop ran at least once, so statistics
    // holds a value here.
    if (options.plot != juce::File())
        if (auto result = writePlot (*statistics); result.failed())
            return result;

    report.secondsTaken = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    // Runs last, so the summary describes the completed run, secondsTaken included.
    fillReport (*statistics);
    return juce::Result::ok();
}

//==============================================================================
juce::Result Renderer::findTargetSettings (double searchLufs, double searchCeilingDbtp)
{
    // Past a few candidates a round, the rounds the search saves no longer pay for the renders.
    constexpr int mostRendersPerRound = 4;

    // Trial instances persist across searches, so only the shortfall is loaded. For example, 8
    // renders a round are capped at 4, and a second search that finds 4 already loaded loads none.
    // LV2 bundles get 1.
    for (auto i = (int) trialLimiters.size(); i < juce::jmin (getRendersPerRound(), mostRendersPerRound); ++i)
    {
        trialLimiters.emplace_back();

        if (auto result = loadPlugin (trialLimiters.back()); result.failed())
            return result;
    }

    TargetSearch::Choice choice;
    // The search is told how many trials it may ask for at once: one per loaded instance.
    const TargetSearch search (searchLufs, searchCeilingDbtp, (int) trialLimiters.size());
    // Each round's thresholds are measured by renderTrials, which reuses cached trials.
    const auto evaluate = [this] (const std::vector<int>& thresholds) { return renderTrials (thresholds); };

    // trialsByThreshold is passed in, so the search also sees trials from earlier searches in this
    // run.
    if (auto result = search.find (evaluate, choice, trialsByThreshold); result.failed())
    {
        // A search again after an encode: the reason names the target asked for and what the
        // encoding did, not the aim it moved to.
        if (report.numEncodes == 0)
            return result;

        const auto& master = report.masterLoudness;
        const auto& decoded = report.outputLoudness;
        // For example, a master at -14.00 LUFS decoded at -14.30 gives -0.30 LU. A value that was
        // not measured counts as 0.
        const auto loudnessMoved = decoded.integratedLufs.value_or (0.0) - master.integratedLufs.value_or (0.0);
        // The search's message loses everything up to its first ": ", which keeps only its reason.
        return juce::Result::fail ("cannot hold " + juce::String (*options.targetLufs, 1) + " LUFS under " + juce::String (options.ceilingDbtp, 1)
                                   + " dBTP in the decoded " + delivery.name + " file (encoding moves its loudness by "
                                   + juce::String::formatted ("%+.2f LU and its true peak by %+.2f dB", loudnessMoved,
                                                              decoded.truePeakDecibels - master.truePeakDecibels)
                                   + "): " + result.getErrorMessage().fromFirstOccurrenceOf (": ", false, false));
    }

    // Over every search of this run: the renders a search could take from an earlier one are not counted again.
    const auto numRounds = choice.numRounds + (report.target.has_value() ? report.target->numRounds : 0);
    // report.target is replaced whole. applyTargetSettings fills the threshold and trim texts
    // later, and the trial count covers every threshold cached so far.
    report.target = RenderReport::TargetChoice { *options.targetLufs, options.ceilingDbtp, {}, {}, (int) trialsByThreshold.size(), numRounds };
    // Both values are in hundredths of a dB, as TargetSearch chose them.
    targetThreshold = choice.threshold;
    targetTrim = choice.trim;
    return juce::Result::ok();
}

juce::Result Renderer::applyTargetSettings()
{
    // The texts are stored in the report first, so the report shows exactly what was sent to the
    // plug-in.
    report.target->threshold = hundredthsAsText (targetThreshold);
    report.target->trim = hundredthsAsText (targetTrim);
    auto result = juce::Result::ok();

    onMessageThread ([&]
    {
        // The trim is set only when the threshold succeeded, so the first failure is the one
        // returned.
        result = limiter->setParameter ("threshold", report.target->threshold);

        if (result.wasOk())
            result = limiter->setParameter ("trim", report.target->trim);
    });

    return result;
}

std::vector<TargetSearch::Trial> Renderer::renderTrials (const std::vector<int>& wanted)
{
    // Only thresholds that are neither cached nor already listed get rendered. For example, wanted
    // {-300, -250, -300} with -250 cached renders -300 once.
    std::vector<int> thresholds;

    for (const auto threshold : wanted)
        if (trialsByThreshold.count (threshold) == 0 && std::find (thresholds.begin(), thresholds.end(), threshold) == thresholds.end())
            thresholds.push_back (threshold);

    // Indexed like thresholds, one slot per new render.
    std::vector<TargetSearch::Trial> trials (thresholds.size());

    // The candidates go out in groups of one per loaded instance, each group in parallel.
    for (size_t first = 0; first < thresholds.size(); first += trialLimiters.size())
    {
        // For example, 6 new thresholds over 4 instances run as a group of 4 and then a group of
        // 2.
        const auto count = juce::jmin (trialLimiters.size(), thresholds.size() - first);
        // Each instance's delay is read on the message thread and handed to its worker by value.
        std::vector<int> delays (count);

        onMessageThread ([&]
        {
            for (size_t i = 0; i < count; ++i)
            {
                auto& hosted = *trialLimiters[i];
                // Each instance is prepared again for every group, because the previous group
                // released it.
                hosted.getInstance().prepareToPlay (sampleRate, options.blockSize);
                hosted.setParameter ("threshold", hundredthsAsText (thresholds[first + i]));
                // The trim is held at 0, since the search works from renders without the trim.
                hosted.setParameter ("trim", "0");
                // Without alignment no delay is skipped, as in renderInto.
                delays[i] = options.aligned ? hosted.getWholeDelaySamples (sampleRate) : 0;
            }
        });

        std::vector<std::thread> workers;

        for (size_t i = 0; i < count; ++i)
        {
            // Each worker captures its own instance and its own slot in trials, so no two threads
            // write the same element, and input is only read.
            workers.emplace_back ([this, &instance = trialLimiters[i]->getInstance(), delay = delays[i], &trial = trials[first + i]]
            {
                // Only the channels the file gets count: one of a mono delivery.
                LoudnessMeter meter (delivery.numChannels, sampleRate, LoudnessMeter::Range::skipped);
                // The callback always returns true, so the whole input renders. Nothing is written
                // to disk for a trial.
                RenderPass::run (input, instance, options.blockSize, delay, [&meter] (const float* const* channels, int numSamples)
                {
                    meter.add (channels, numSamples);
                    return true;
                });

                const auto loudness = meter.getLoudness();
                trial = { loudness.integratedLufs, loudness.truePeakDecibels };
            });
        }

        // All workers finish before their instances are released and the next group reuses them.
        for (auto& worker : workers)
            worker.join();

        onMessageThread ([&]
        {
            for (size_t i = 0; i < count; ++i)
                trialLimiters[i]->getInstance().releaseResources();
        });
    }

    // Results are cached by threshold, for later rounds and later searches in this run.
    for (size_t i = 0; i < thresholds.size(); ++i)
        trialsByThreshold[thresholds[i]] = trials[i];

    std::vector<TargetSearch::Trial> answers;

    // The answers follow the order of wanted, duplicates included, and every one of them is now in
    // the cache.
    for (const auto threshold : wanted)
        answers.push_back (trialsByThreshold[threshold]);

    return answers;
}

bool Renderer::aimAgain (double margin, double& searchLufs, double& searchCeilingDbtp)
{
    const auto& master = report.masterLoudness;
    const auto& delivered = report.outputLoudness;
    // The headroom the target allows between true peak and loudness: for example, a ceiling of
    // -1.0 dBTP with a target of -14.0 LUFS allows 13.0 dB.
    const auto allowedRatio = options.ceilingDbtp - *options.targetLufs;
    // run calls this only after both integrated loudnesses were measured, so these dereferences
    // have values.
    const auto deliveredRatio = delivered.truePeakDecibels - *delivered.integratedLufs;
    // The trim moves by the loudness miss in hundredths: for example, a file decoded at -14.30
    // against a -14.00 target adds 30 to targetTrim.
    const auto trim = targetTrim + (int) std::lround ((*options.targetLufs - *delivered.integratedLufs) * 100.0);

    // A trim alone suffices when the decoded headroom plus the margin still fits and the new trim
    // lies within TargetSearch's range. For example, 12.5 dB delivered plus a 0.02 margin fits an
    // allowed 13.0, so the threshold is kept and no search runs.
    if (deliveredRatio + margin <= allowedRatio && trim >= TargetSearch::lowestTrim && trim <= TargetSearch::highestTrim)
    {
        targetTrim = trim;
        return false;
    }

    // The master the search aims at: louder or quieter by what encoding took or added, its
    // peaks lower by what encoding added to them.
    const auto loudnessShift = *delivered.integratedLufs - *master.integratedLufs;
    const auto ratioShift = deliveredRatio - (master.truePeakDecibels - *master.integratedLufs);
    // For example, if encoding made the file 0.30 LU quieter (a shift of -0.30), a -14.00 target
    // aims the master at -13.70.
    searchLufs = *options.targetLufs - loudnessShift;
    // The new ceiling keeps the allowed headroom above the new aim, less what encoding added and
    // the margin. For example, an aim of -13.70, 13.0 allowed, a ratio shift of 0.40 and a 0.02
    // margin give -1.12 dBTP.
    searchCeilingDbtp = searchLufs + allowedRatio - ratioShift - margin;
    return true;
}

bool Renderer::isTargetHeld() const
{
    // The search predicts these from renders without the trim; this is the written file as decoded.
    const auto& loudness = report.outputLoudness;
    // Lossy deliveries may land 0.2 LU either side of the target and others 0.1. For example,
    // -14.15 holds a -14.0 target only for a lossy format.
    const auto tolerance = delivery.lossy ? 0.2 : 0.1;

    // The true peak gets no tolerance: it must not exceed the ceiling at all.
    return loudness.integratedLufs.has_value() && std::abs (*loudness.integratedLufs - report.target->targetLufs) <= tolerance
        && loudness.truePeakDecibels <= report.target->ceilingDbtp;
}

juce::Result Renderer::describeMissedTarget (int numEncodes) const
{
    // Reads report.target's texts, which applyTargetSettings filled before the render that missed.
    return juce::Result::fail ("the decoded " + delivery.name + " file missed the target after " + juce::String (numEncodes)
                               + " encodes, the last at threshold " + report.target->threshold + " and trim " + report.target->trim
                               + ": " + RenderReport::describeLoudness (report.outputLoudness));
}

//==============================================================================
juce::Result Renderer::renderInto (const juce::File& file, std::optional<RenderStatistics>& statistics)
{
    // Only the main limiter renders into the file; the trial instances are used by renderTrials
    // alone.
    auto& instance = limiter->getInstance();
    const auto numDeliveredChannels = delivery.numChannels;

    onMessageThread ([&]
    {
        // When aligned, the whole plug-in delay is skipped so that the output starts where the
        // input does. The value is kept for the report.
        delayToSkip = options.aligned ? limiter->getWholeDelaySamples (sampleRate) : 0;

        // The input's windows are shifted by the delay the output still carries, and the output's
        // peaks taken back through the stage after the gain.
        const auto bypassed = limiter->getValue ("bypass") > 0.5f;
        // When the output is neither aligned nor bypassed, it still carries the lookahead, read
        // here as milliseconds: for example, 5 at 48000 Hz gives 240 samples.
        const auto delayInOutput = bypassed || options.aligned ? 0 : juce::roundToInt (limiter->getValue ("lookahead") * 0.001 * sampleRate);
        // The soft value becomes soft * 10 + 1 (for example, 0.5 gives 6), and the trim in dB
        // becomes a linear gain.
        const RenderStatistics::OutputStage outputStage { limiter->getValue ("soft") * 10.0f + 1.0f,
                                                          juce::Decibels::decibelsToGain (limiter->getValue ("trim")), bypassed };
        // Emplaced anew on each encode, which replaces the previous render's figures.
        statistics.emplace (input.getNumChannels(), numDeliveredChannels, sampleRate, delayInOutput, outputStage);
    });

    // The limiter's output as rendered, before rate conversion, dither and encoding: the master.
    std::optional<LoudnessMeter> masterMeter;

    // Counts only the delivered channels, which matches what the file holds.
    if (options.measureLoudness)
        masterMeter.emplace (numDeliveredChannels, sampleRate);

    DeliveryWriter writer (delivery, sampleRate);

    // The hidden file is written, while error messages name the output that was asked for.
    if (auto result = writer.open (file, quoted (options.output), tags, input.getNumSamples(), sampleRate); result.failed())
        return result;

    // The input is measured on another core while the plug-in renders.
    std::thread inputMeasurement ([this, &statistics]
    {
        // This thread calls only addInput on statistics, while the render below calls only
        // addOutput.
        std::optional<LoudnessMeter> inputMeter;

        if (options.measureLoudness)
            inputMeter.emplace (input.getNumChannels(), sampleRate);
        // The input is measured in chunks of 4096 samples, independent of the render's block size.
        constexpr int chunk = 4096;

        for (int position = 0; position < input.getNumSamples(); position += chunk)
        {
            const auto numSamples = juce::jmin (chunk, input.getNumSamples() - position);
            std::vector<const float*> channels;

            for (int channel = 0; channel < input.getNumChannels(); ++channel)
                channels.push_back (input.getReadPointer (channel, position));

            statistics->addInput (channels.data(), numSamples);

            if (inputMeter.has_value())
                inputMeter->add (channels.data(), numSamples);
        }

        // Set from this thread; run reads it only after the join below.
        report.inputLoudness = inputMeter.has_value() ? inputMeter->getLoudness() : Loudness::notMeasured();
    });

    auto written = true;

    // Feeds the input through the plug-in in blocks, skipping delayToSkip samples of output, and
    // stops as soon as the callback returns false.
    RenderPass::run (input, instance, options.blockSize, delayToSkip, [&] (const float* const* channels, int numSamples)
    {
        statistics->addOutput (channels, numSamples);

        if (masterMeter.has_value())
            masterMeter->add (channels, numSamples);

        // A refused write stops the render; it is reported once the measuring thread has joined.
        written = writer.write (channels, numSamples);
        return written;
    },
    [this] (juce::int64 done)
    {
        // Progress is the share of input samples done, and jmax avoids a division by zero for an
        // empty input.
        if (onProgress)
            onProgress ((double) done / juce::jmax (1, input.getNumSamples()));
    });

    // Joined before any early return, so the thread never outlives the statistics it writes to or
    // this object.
    inputMeasurement.join();
    // Released on the message thread; run prepares the plug-in again through configurePlugin
    // before the next encode.
    onMessageThread ([&instance] { instance.releaseResources(); });

    if (! written)
        return juce::Result::fail ("cannot write " + quoted (options.output) + ": the disk refused the data");

    // A failure from finish is returned unchanged, and the hidden file then never replaces the
    // output.
    if (auto result = writer.finish(); result.failed())
        return result;

    report.masterLoudness = masterMeter.has_value() ? masterMeter->getLoudness() : Loudness::notMeasured();
    // Reset so that a skipped measurement never reports an earlier encode's figures.
    report.outputLoudness = Loudness::notMeasured();

    if (! options.measureLoudness)
        return juce::Result::ok();

    // Floating point at the render's rate holds the master's samples exactly: reading them back
    // would measure the same figures again.
    if (delivery.isFloatingPoint() && delivery.sampleRate == juce::roundToInt (sampleRate))
    {
        report.outputLoudness = report.masterLoudness;
        return juce::Result::ok();
    }

    DecodedDelivery decoded;

    // Reads the hidden file back as a player decodes it.
    if (auto result = DecodedDelivery::measure (file, decoded); result.failed())
        return juce::Result::fail ("cannot write " + quoted (options.output) + ": " + result.getErrorMessage());

    report.outputLoudness = decoded.loudness;
    return juce::Result::ok();
}

juce::Result Renderer::writePlot (const RenderStatistics& statistics) const
{
    const auto title = "Ceilora: " + describeInput() + ", " + RenderReport::describeLoudnessBriefly (report.inputLoudness)
                     + " in, " + RenderReport::describeLoudnessBriefly (report.outputLoudness) + " out";
    auto threshold = 0.0f;
    juce::String settings;

    onMessageThread ([&]
    {
        // The threshold and the settings text are plug-in reads, so they happen on the message
        // thread.
        threshold = limiter->getValue ("threshold");
        settings = limiter->describeSettings();
    });

    const auto image = LevelPlot::draw (statistics, threshold, title, settings);

    // Written to a hidden file first, so a failed plot leaves no partial image under the plot's
    // name.
    const juce::TemporaryFile temporary (options.plot, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream stream (temporary.getFile());
        juce::PNGImageFormat png;

        if (stream.failedToOpen() || ! png.writeImageToStream (image, stream))
            return juce::Result::fail ("cannot write the plot " + quoted (options.plot));

        // Flushed before the status check, so a write error shows up here rather than being lost
        // in the stream's destructor.
        stream.flush();

        if (stream.getStatus().failed())
            return juce::Result::fail ("cannot write the plot " + quoted (options.plot));
    }

    return replaceWithTemporary (temporary, options.plot);
}

//==============================================================================
juce::String Renderer::describeInput() const
{
    return options.input == juce::File() ? juce::String ("demo signal") : options.input.getFileName();
}

void Renderer::fillReport (const RenderStatistics& statistics)
{
    // Everything is gathered in one message-thread call, because plug-in values and program names
    // are read along the way.
    onMessageThread ([&]
    {
        auto& instance = limiter->getInstance();
        report.plugin = limiter->getNameAndVersion();
        report.bundle = getBundle();
        report.input = options.input;
        report.numInputChannels = input.getNumChannels();
        report.sampleRate = sampleRate;
        report.seconds = input.getNumSamples() / sampleRate;
        report.output = options.output;
        report.numOutputChannels = delivery.numChannels;
        report.outputSampleRate = delivery.sampleRate;
        report.bitsPerSample = delivery.bitsPerSample;
        report.bitrateKbps = delivery.bitrateKbps;
        report.formatName = delivery.name;
        report.encoding = delivery.describeEncoding();
        report.dithered = delivery.dithered;
        report.blockSize = options.blockSize;
        report.aligned = options.aligned;
        // The delay skipped by the final render, which is zero when not aligned.
        report.delaySamples = delayToSkip;

        if (options.preset.isNotEmpty())
            report.preset = juce::String (instance.getCurrentProgram()) + " " + instance.getProgramName (instance.getCurrentProgram());

        report.settingsText = limiter->describeSettings();

        for (const auto& id : HostedLimiter::getParameterIds())
            report.settings.set (id, limiter->getValue (id));

        report.plot = options.plot;
        report.inputLevels = statistics.getInputLevels();
        report.outputLevels = statistics.getOutputLevels();
        report.largestReduction = statistics.getLargestGainReduction();
        report.clipCount = statistics.getClipCount();
        summary = report.describe();
    });
}
