#pragma once

#include <juce_core/juce_core.h>

/**
    The JACK graph's connections as the live app needs to change them: it undoes the ones JUCE's
    JACK device makes between the app's ports and a device's (a client's) ports.
*/
namespace JackConnections
{
    /** Disconnects the ports of the clients named in deviceClients from the ports of the client
        named appClient (or of its numbered namesakes, "appClient-01" and so on, which the server
        names a second instance). Returns how many connections it undid. */
    int disconnect (const juce::String& appClient, const juce::StringArray& deviceClients);
}
