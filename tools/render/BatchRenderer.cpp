/*
 * Renders each batch input on a pool of worker threads while the calling thread runs the message
 * loop. planFiles builds one single-file plan and one Outcome per input, both in input order, so
 * an index names the same file in each. Workers claim indices from an atomic counter and post each
 * finished Outcome to the message thread. A coordinator thread joins them and then stops the
 * dispatch loop, which lets run() return the outcomes.
 */
#include "BatchRenderer.h"

#include "CommandLine.h"
#include "Renderer.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <thread>

BatchRenderer::BatchRenderer (const RenderOptions& optionsToUse)
    : options (optionsToUse)
{
}

// With options.jobs at 0 the CPU count is wanted. The result is then clamped to the file count, so
// 8 CPUs and 3 files give 3 workers, and an empty batch still gives 1.
int BatchRenderer::getNumWorkers (size_t numFiles) const
{
    // JUCE's LV2 hosting shares state between instances, so LV2 renders run one at a time.
    const auto wanted = options.bundle.hasFileExtension ("lv2") ? 1 : (options.jobs > 0 ? options.jobs : juce::SystemStats::getNumCpus());
    return juce::jlimit (1, juce::jmax (1, (int) numFiles), wanted);
}

// Outcomes are appended alongside the plans, so both stay index-aligned. A repeated output still
// gets a plan, but its outcome starts failed and run() skips rendering it; the first input keeps
// that output.
std::vector<RenderOptions> BatchRenderer::planFiles (std::vector<Outcome>& outcomes) const
{
    std::vector<RenderOptions> plans;
    juce::Array<juce::File> outputs;

    for (const auto& input : options.batchInputs)
    {
        auto plan = options;
        plan.batchInputs.clear();
        plan.input = input;
        plan.output = CommandLine::getOutputInFolder (input, options.outputFolder, options.batchExtension);
        plan.plot = juce::File();
        plan.jobs = 1;   // the files already share the cores

        Outcome outcome;
        outcome.input = input;

        // Two inputs of the same name from different folders would write the same output.
        if (outputs.contains (plan.output))
            outcome.result = juce::Result::fail ("cannot write \"" + plan.output.getFullPathName() + "\" for \"" + input.getFullPathName()
                                                 + "\": another input of the same name already goes there");

        outputs.add (plan.output);
        plans.push_back (plan);
        outcomes.push_back (outcome);
    }

    return plans;
}

std::vector<BatchRenderer::Outcome> BatchRenderer::run()
{
    std::vector<Outcome> outcomes;
    const auto plans = planFiles (outcomes);
    const auto numFiles = plans.size();
    std::vector<std::atomic<double>> shares (numFiles);
    std::atomic<size_t> next { 0 };

    const auto reportProgress = [this, &shares]
    {
        auto done = 0.0;

        for (const auto& share : shares)
            done += share.load();

        if (onProgress)
            onProgress (done / (double) shares.size());
    };

    const auto work = [&]
    {
        // Each post-increment hands out a distinct index, so every file is rendered by exactly one
        // worker. A worker stops once the counter passes the last file.
        for (auto index = next++; index < numFiles; index = next++)
        {
            auto& outcome = outcomes[index];

            if (outcome.result.wasOk())
            {
                Renderer renderer (plans[index]);
                renderer.onProgress = [&shares, index] (double share) { shares[index] = share; };
                outcome.result = renderer.run();
                outcome.report = renderer.getReport();
            }

            shares[index] = 1.0;
            // The stop message is posted only after every worker has joined, so each file's
            // callback is already queued ahead of it.
            juce::MessageManager::callAsync ([this, &outcome, reportProgress]
            {
                if (onFileDone)
                    onFileDone (outcome);

                reportProgress();
            });
        }
    };

    std::thread coordinator ([&]
    {
        std::vector<std::thread> workers;

        for (int i = 0; i < getNumWorkers (numFiles); ++i)
            workers.emplace_back (work);

        for (auto& worker : workers)
            worker.join();

        juce::MessageManager::callAsync ([] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    });

    // Progress between files' ends, a few times a second.
    struct ProgressTimer : juce::Timer
    {
        std::function<void()> tick;
        void timerCallback() override  { tick(); }
    } timer;

    timer.tick = reportProgress;
    timer.startTimer (200);
    // Blocks here, dispatching the workers' posted calls and the timer's ticks, until the
    // coordinator's stop message is handled.
    juce::MessageManager::getInstance()->runDispatchLoop();
    timer.stopTimer();
    coordinator.join();
    return outcomes;
}
