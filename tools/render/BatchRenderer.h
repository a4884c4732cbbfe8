#pragma once

#include "RenderOptions.h"
#include "RenderReport.h"

#include <functional>

/**
    Renders several files into one folder, each through its own plug-in instance, a few at once
    on worker threads. Plug-ins are created on the message thread, so run() keeps the calling
    (message) thread dispatching until every file is done. A file that fails is reported and
    skipped; the others go on.
*/
class BatchRenderer
{
public:
    struct Outcome
    {
        juce::File input;
        juce::Result result = juce::Result::ok();
        RenderReport report;
    };

    explicit BatchRenderer (const RenderOptions& options);

    /** Hears each file as it finishes, on the message thread. */
    std::function<void (const Outcome&)> onFileDone;

    /** Hears the share of the whole batch done, from 0 to 1, on the message thread. */
    std::function<void (double)> onProgress;

    /** Renders every file; call on the message thread. The outcomes are in the inputs' order. */
    std::vector<Outcome> run();

private:
    std::vector<RenderOptions> planFiles (std::vector<Outcome>& outcomes) const;
    int getNumWorkers (size_t numFiles) const;

    const RenderOptions& options;
};
