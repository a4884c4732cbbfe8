#pragma once

#include "plugin/PluginProcessor.h"

/**
    Plug-in instances made once per process and handed out as good as new for each input: making
    one costs more than most inputs take to run. Handing one out restores the state a new instance
    saves (every parameter and the current program); the target prepares it as a host would.
*/
namespace ReusedInstances
{
    /** The instance in the slot (0 or 1), reset to a new instance's state. */
    CeiloraAudioProcessor& fresh (int slot);

    /** Deletes the instances; the next fresh() makes them anew. */
    void release();
}
