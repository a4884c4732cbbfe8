/*
 * Opens a short-lived JACK client named appClient + "-patch" without starting a server, lists
 * every audio port, and for each port owned by one of deviceClients removes each of its
 * connections to a port of appClient or its numbered namesakes. The deleters below free each port
 * list and close the client on every return path, including the early one.
 */
#include "JackConnections.h"

#include <jack/jack.h>

#include <memory>

namespace
{
    struct FreePorts
    {
        void operator() (const char** ports) const noexcept  { jack_free (ports); }
    };

    using PortList = std::unique_ptr<const char*, FreePorts>;

    struct CloseClient
    {
        void operator() (jack_client_t* client) const noexcept  { jack_client_close (client); }
    };

    // Example with appClient "ceilora": "ceilora-02:out_1" gives client "ceilora-02" and suffix
    // "02", so it matches; "ceilora-patch:x" fails the digits test, so the helper client's own
    // ports never count.
    bool belongsTo (const juce::String& port, const juce::String& appClient)
    {
        const auto client = port.upToFirstOccurrenceOf (":", false, false);
        const auto suffix = client.fromFirstOccurrenceOf (appClient + "-", false, false);
        return client == appClient
            || (client.startsWith (appClient + "-") && suffix.isNotEmpty() && suffix.containsOnly ("0123456789"));
    }
}

int JackConnections::disconnect (const juce::String& appClient, const juce::StringArray& deviceClients)
{
    const std::unique_ptr<jack_client_t, CloseClient> client (
        jack_client_open ((appClient + "-patch").toRawUTF8(), JackNoStartServer, nullptr));

    // With no server running, or if the client cannot be opened, nothing is undone and the count
    // is 0.
    if (client == nullptr)
        return 0;

    auto undone = 0;
    const PortList ports (jack_get_ports (client.get(), nullptr, JACK_DEFAULT_AUDIO_TYPE, 0));

    // Both lists are null-terminated arrays, and the call may return null when nothing matches, so
    // the loop tests for both.
    for (auto* const* name = ports.get(); name != nullptr && *name != nullptr; ++name)
    {
        const juce::String devicePort (*name);

        if (! deviceClients.contains (devicePort.upToFirstOccurrenceOf (":", false, false)))
            continue;

        auto* const port = jack_port_by_name (client.get(), *name);
        const auto isOutput = (jack_port_flags (port) & JackPortIsOutput) != 0;
        const PortList connections (jack_port_get_all_connections (client.get(), port));

        for (auto* const* other = connections.get(); other != nullptr && *other != nullptr; ++other)
        {
            if (! belongsTo (*other, appClient))
                continue;

            // jack_disconnect takes the output port first, so the pair is swapped when the device
            // port is an input.
            const auto* source = isOutput ? *name : *other;
            const auto* destination = isOutput ? *other : *name;

            // Only disconnections that succeed are counted.
            if (jack_disconnect (client.get(), source, destination) == 0)
                ++undone;
        }
    }

    return undone;
}
