#include "AppWindow.h"
#include "ChildComponents.h"
#include "ChildProcess.h"
#include "JackLoopback.h"
#include "JackServer.h"
#include "PrivatePipeWire.h"

#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>

// Runs the built `ceilora` as a user does: on a private JACK server, on the test's display, with
// its settings in a scratch folder.
namespace
{
    using namespace std::chrono_literals;

    // The player, the app and the recorder run in that order within each period, so what the app
    // writes in a period is recorded in the same period: the JACK graph adds no offset.
    constexpr int jackGraphOffset = 0;

    const std::string appClient = "Ceilora";

    /** A stereo test signal: tones rising from quiet to 8 dB over full scale, so that the limiter
        rests, works and saturates, with a click of its own in each channel. */
    JackLoopback::Channels testSignal (int frames)
    {
        JackLoopback::Channels signal (JackServer::channels, std::vector<float> ((size_t) frames));
        const auto rate = (double) JackServer::sampleRate;

        for (int i = 0; i < frames; ++i)
        {
            const auto level = 0.05 + 2.45 * i / frames;
            signal[0][(size_t) i] = (float) (level * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / rate));
            signal[1][(size_t) i] = (float) (level * std::sin (2.0 * juce::MathConstants<double>::pi * 331.0 * i / rate + 0.5));
        }

        signal[0][(size_t) frames / 3] = 1.9f;
        signal[1][(size_t) frames / 2] = -1.7f;
        return signal;
    }

    /** The processor's offline render in blocks of the JACK period, from the given saved state. */
    JackLoopback::Channels offlineRender (const JackLoopback::Channels& signal, const juce::MemoryBlock& state,
                                          int blockSize = JackServer::period)
    {
        CeiloraAudioProcessor processor;

        if (state.getSize() > 0)
            processor.setStateInformation (state.getData(), (int) state.getSize());

        processor.setRateAndBufferSizeDetails (JackServer::sampleRate, blockSize);
        processor.prepareToPlay (JackServer::sampleRate, blockSize);

        const auto frames = (int) signal.front().size();
        JackLoopback::Channels rendered (signal.size(), std::vector<float> ((size_t) frames));
        juce::AudioBuffer<float> block (JackServer::channels, blockSize);
        juce::MidiBuffer midi;

        for (int start = 0; start < frames; start += blockSize)
        {
            const auto length = std::min (blockSize, frames - start);
            block.setSize (JackServer::channels, length, false, false, true);

            for (int channel = 0; channel < JackServer::channels; ++channel)
                block.copyFrom (channel, 0, signal[(size_t) channel].data() + start, length);

            processor.processBlock (block, midi);

            for (int channel = 0; channel < JackServer::channels; ++channel)
                std::copy_n (block.getReadPointer (channel), length, rendered[(size_t) channel].begin() + start);
        }

        return rendered;
    }

    /** The first offset (from 0 up) at which the recording equals the render sample for sample. */
    std::optional<int> offsetOfEqualRecording (const JackLoopback::Channels& recording, const JackLoopback::Channels& rendered,
                                               int largestOffset)
    {
        for (int offset = 0; offset <= largestOffset; ++offset)
        {
            const auto equal = std::all_of (recording.begin(), recording.end(), [&, channel = size_t { 0 }] (const auto& recorded) mutable
            {
                const auto& expected = rendered[channel++];
                return std::equal (expected.begin(), expected.end(), recorded.begin() + offset);
            });

            if (equal)
                return offset;
        }

        return std::nullopt;
    }

    juce::String firstDifference (const JackLoopback::Channels& recording, const JackLoopback::Channels& rendered, int offset)
    {
        for (size_t channel = 0; channel < rendered.size(); ++channel)
            for (size_t i = 0; i < rendered[channel].size(); ++i)
                if (recording[channel][i + (size_t) offset] != rendered[channel][i])
                    return "channel " + juce::String ((int) channel) + ", frame " + juce::String ((int) i) + ": recorded "
                         + juce::String (recording[channel][i + (size_t) offset], 9) + ", rendered "
                         + juce::String (rendered[channel][i], 9);

        return "none";
    }

    int firstSoundingFrame (const std::vector<float>& samples)
    {
        const auto sounding = std::find_if (samples.begin(), samples.end(), [] (float sample) { return sample != 0.0f; });
        return sounding == samples.end() ? -1 : (int) (sounding - samples.begin());
    }

    int connectionCount (const std::string& serverName, const std::string& clientName)
    {
        jack_status_t status {};
        auto* client = jack_client_open ("ceilora-test-inspector", static_cast<jack_options_t> (JackNoStartServer | JackServerName),
                                         &status, serverName.c_str());

        if (client == nullptr)
            return -1;

        auto count = 0;
        auto** ports = jack_get_ports (client, ("^" + clientName + ":").c_str(), nullptr, 0);

        for (auto** port = ports; port != nullptr && *port != nullptr; ++port)
            count += jack_port_connected (jack_port_by_name (client, *port));

        jack_free (ports);
        jack_client_close (client);
        return count;
    }

    bool portExists (const std::string& serverName, const std::string& portName)
    {
        jack_status_t status {};
        auto* client = jack_client_open ("ceilora-test-inspector", static_cast<jack_options_t> (JackNoStartServer | JackServerName),
                                         &status, serverName.c_str());

        if (client == nullptr)
            return false;

        const auto exists = jack_port_by_name (client, portName.c_str()) != nullptr;
        jack_client_close (client);
        return exists;
    }

    /** A patchbay on the server: connects and disconnects ports as a user does, and sees what is
        connected. */
    class Patchbay
    {
    public:
        explicit Patchbay (const std::string& serverName)
        {
            jack_status_t status {};
            client = jack_client_open ("ceilora-test-patchbay", static_cast<jack_options_t> (JackNoStartServer | JackServerName),
                                       &status, serverName.c_str());

            if (client == nullptr)
                throw std::runtime_error ("the patchbay cannot reach JACK server " + serverName);
        }

        ~Patchbay()  { jack_client_close (client); }

        bool connect (const std::string& source, const std::string& destination)
        {
            return jack_connect (client, source.c_str(), destination.c_str()) == 0;
        }

        bool disconnect (const std::string& source, const std::string& destination)
        {
            return jack_disconnect (client, source.c_str(), destination.c_str()) == 0;
        }

        bool areConnected (const std::string& source, const std::string& destination) const
        {
            const auto* port = jack_port_by_name (client, source.c_str());
            return port != nullptr && jack_port_connected_to (port, destination.c_str()) != 0;
        }

    private:
        jack_client_t* client = nullptr;
    };

    /** The links between output and input ports a PipeWire graph has now, as "out -> in", from
        pw-link's listing (an output port's line, then one "  |-> input" line per link). */
    std::set<std::string> pipeWireLinks (const PrivatePipeWire& pipeWire)
    {
        std::set<std::string> links;
        std::istringstream listing (pipeWire.output ({ "pw-link", "--links", "--output" }));
        std::string port;

        for (std::string line; std::getline (listing, line);)
        {
            if (line.rfind ("  |-> ", 0) == 0)
                links.insert (port + " -> " + line.substr (6));
            else if (! line.empty() && line[0] != ' ')
                port = line;
        }

        return links;
    }

    /** A null sink "Speakers" and a virtual source "Mic", as a desktop's sound card shows. */
    const PrivatePipeWire::Fragments speakersAndMic { {
        "ceilora-test-nodes.conf",
        "context.objects = [\n"
        "    { factory = adapter args = { factory.name = support.null-audio-sink node.name = \"Speakers\"\n"
        "                                 media.class = \"Audio/Sink\" audio.position = [ FL FR ] } }\n"
        "    { factory = adapter args = { factory.name = support.null-audio-sink node.name = \"Mic\"\n"
        "                                 media.class = \"Audio/Source/Virtual\" audio.position = [ FL FR ] } }\n"
        "]\n"
    } };

    /** The limiter's state the app saved in its settings file; empty when there is none. */
    juce::MemoryBlock savedProcessorState (const juce::File& settings)
    {
        juce::MemoryBlock state;

        if (const auto xml = juce::XmlDocument::parse (settings))
            for (const auto* value : xml->getChildWithTagNameIterator ("VALUE"))
                if (value->getStringAttribute ("name") == "filterState")
                    state.fromBase64Encoding (value->getStringAttribute ("val"));

        return state;
    }

    float thresholdIn (const juce::MemoryBlock& state)
    {
        CeiloraAudioProcessor processor;
        processor.setStateInformation (state.getData(), (int) state.getSize());
        return processor.parameters.getRawParameterValue ("threshold")->load();
    }

    /** Where the threshold knob's centre is in the editor. */
    juce::Point<int> thresholdKnobCentre (juce::Rectangle<int>& editorBounds)
    {
        CeiloraAudioProcessor processor;
        const std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        editorBounds = editor->getLocalBounds();
        const auto sliders = childrenOfType<juce::Slider> (*editor);
        return sliders.empty() ? juce::Point<int>() : sliders.front()->getBounds().getCentre();
    }

    /** Quits the app as a user's session does (SIGTERM) and checks it ended well: status 0, and
        no assertion, leak or sanitizer report from JUCE's debug build or the sanitizers. */
    testing::AssertionResult quitsCleanly (ChildProcess& app)
    {
        const auto status = app.stop();
        const auto said = app.output();

        if (status != 0)
            return testing::AssertionFailure() << "the app quit with " << (status ? std::to_string (*status) : "a signal") << ":\n" << said;

        for (const auto* report : { "JUCE Assertion failure", "Leaked objects detected", "ERROR: AddressSanitizer",
                                    "WARNING: ThreadSanitizer", "runtime error:" })
            if (said.find (report) != std::string::npos)
                return testing::AssertionFailure() << "the app reported \"" << report << "\":\n" << said;

        return testing::AssertionSuccess();
    }

    class StandaloneAppTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            folder = juce::File::createTempFile ("ceilora-app-test");
            ASSERT_TRUE (folder.createDirectory().wasOk());
        }

        void TearDown() override
        {
            folder.deleteRecursively();
        }

        juce::File settingsFile() const  { return folder.getChildFile ("config/ceilora/ceilora.settings"); }

        /** Runs the app with these arguments, on the named JACK server (which need not exist;
            empty: the default one) and the given display (empty: none), with the audio
            server's environment when it is another's, and a command the app runs under
            (pw-jack) when one is given. */
        std::unique_ptr<ChildProcess> launch (const std::vector<std::string>& arguments, const std::string& jackServerName,
                                              const std::string& display,
                                              std::map<std::string, std::string> environment = {},
                                              std::vector<std::string> command = {})
        {
            command.push_back (CEILORA_APP);
            command.insert (command.end(), arguments.begin(), arguments.end());

            environment["XDG_CONFIG_HOME"] = folder.getChildFile ("config").getFullPathName().toStdString();
            environment["DISPLAY"] = display;

            if (! jackServerName.empty())
                environment["JACK_DEFAULT_SERVER"] = jackServerName;

            return std::make_unique<ChildProcess> (
                command, environment, folder.getChildFile ("app-" + juce::String (++appStarts) + ".log").getFullPathName().toStdString());
        }

        /** A JACK server name no server has. */
        std::string absentJackServer() const
        {
            return "ceilora-test-absent-" + std::to_string (getpid());
        }

        /** Starts the app on the named JACK server (which need not exist) and waits until it
            says what it plays through; fails the test when it does not. */
        std::unique_ptr<ChildProcess> startApp (const std::string& jackServerName, const std::map<std::string, std::string>& environment = {},
                                                const std::vector<std::string>& command = {})
        {
            const auto* display = std::getenv ("DISPLAY");
            auto app = launch ({}, jackServerName, display != nullptr ? display : "", environment, command);

            const auto saidWhatItPlays = waitUntil ([&app]
            {
                const auto said = app->output();
                return said.find ("playing through") != std::string::npos || said.find ("no audio device") != std::string::npos
                    || ! app->isRunning();
            }, 30s);

            EXPECT_TRUE (saidWhatItPlays && app->isRunning()) << "the app did not come up; it said:\n" << app->output();
            return app;
        }

        /** Plays the signal through the running app on the server and records what comes out. */
        JackLoopback::Channels playThrough (const JackServer& server, const JackLoopback::Channels& signal)
        {
            EXPECT_TRUE (waitUntil ([&] { return portExists (server.name(), appClient + ":out_2"); }, 20s))
                << "the app registered no JACK ports";
            // Its message thread, which takes up new connections, is busy until the window is up.
            EXPECT_TRUE (waitUntil ([&] { return AppWindow::find (appClient).has_value(); }, 20s)) << "no window appeared";

            JackLoopback loopback (server.name(), signal, maxOffsetSearched + 4 * JackServer::period);
            loopback.connectThrough (appClient);
            loopback.start();
            EXPECT_TRUE (waitUntil ([&] { return loopback.isDone(); }, 60s)) << "the JACK server stopped running the graph";
            return loopback.recordingFromSignalStart();
        }

        /** Drags the threshold knob of the running app's editor down, as a user does; whether
            it was drawn turned. */
        bool turnThresholdKnobDown()
        {
            juce::Rectangle<int> editorBounds;
            const auto knob = thresholdKnobCentre (editorBounds);

            // The knob's centre in the window; the window changes size as the muted-input notice
            // comes and goes, so it is found anew each time. The editor fills the window's bottom,
            // centred under the title bar.
            struct KnobInWindow
            {
                std::optional<AppWindow> window;
                juce::Rectangle<int> area;
            };

            const auto findKnob = [&]
            {
                KnobInWindow found { AppWindow::find (appClient), {} };

                if (found.window)
                {
                    const auto border = (found.window->width - editorBounds.getWidth()) / 2;
                    const auto editorTop = found.window->height - border - editorBounds.getHeight();
                    found.area = { border + knob.x - 20, editorTop + knob.y - 20, 40, 40 };
                }

                return found;
            };

            const auto knobPixels = [&]
            {
                const auto found = findKnob();
                return found.window ? found.window->pixels (found.area.getX(), found.area.getY(), found.area.getWidth(), found.area.getHeight())
                                    : std::vector<unsigned long>();
            };

            // A window just mapped may not be drawn or take input yet: the knob is first waited for
            // (drawn, and the same twice running), then dragged until it is drawn turned.
            std::vector<unsigned long> before;
            const auto drawn = waitUntil ([&]
            {
                const auto earlier = std::exchange (before, knobPixels());
                std::this_thread::sleep_for (200ms);
                return before == earlier && std::adjacent_find (before.begin(), before.end(), std::not_equal_to<>()) != before.end();
            }, 20s);

            if (! drawn)
                return false;

            const auto turned = waitUntil ([&]
            {
                if (const auto found = findKnob(); found.window)
                    found.window->dragWithLeftButton (found.area.getCentreX(), found.area.getCentreY(), 0, 100);

                std::this_thread::sleep_for (300ms);
                const auto now = knobPixels();
                return ! now.empty() && now != before;
            }, 20s);

            return turned;
        }

        static constexpr int maxOffsetSearched = 8 * JackServer::period;

        juce::File folder;
        int appStarts = 0;
    };
}

TEST_F (StandaloneAppTest, PlaysThroughJackSampleForSampleAsTheProcessorRendersOffline)
{
    const JackServer server (folder.getFullPathName().toStdString());
    const auto app = startApp (server.name());
    ASSERT_TRUE (app->isRunning());
    ASSERT_TRUE (waitUntil ([&] { return portExists (server.name(), appClient + ":in_2"); }, 20s));

    // No path from the (dummy) microphone to the speakers: the app's ports start unconnected.
    EXPECT_EQ (connectionCount (server.name(), appClient), 0);
    EXPECT_EQ (connectionCount (server.name(), "system"), 0);

    const auto signal = testSignal (2 * JackServer::sampleRate);
    const auto recording = playThrough (server, signal);
    const auto rendered = offlineRender (signal, {});

    const auto offset = offsetOfEqualRecording (recording, rendered, maxOffsetSearched);
    ASSERT_TRUE (offset.has_value()) << "the app's output differs from the offline render at every offset; at offset "
                                     << jackGraphOffset << ", first at " << firstDifference (recording, rendered, jackGraphOffset)
                                     << "; sound starts at frame " << firstSoundingFrame (recording[0]) << " of the recording and "
                                     << firstSoundingFrame (rendered[0]) << " of the render";
    EXPECT_EQ (*offset, jackGraphOffset);

    EXPECT_TRUE (quitsCleanly (*app));
}

TEST_F (StandaloneAppTest, KeepsEveryLinkItsUserPatchesThroughOtherClientsRestartsAndSettingChanges)
{
    const JackServer server (folder.getFullPathName().toStdString());
    const auto app = startApp (server.name());
    ASSERT_TRUE (waitUntil ([&] { return portExists (server.name(), appClient + ":out_2"); }, 20s));
    ASSERT_TRUE (waitUntil ([&] { return AppWindow::find (appClient).has_value(); }, 20s)) << "no window appeared";

    // The dummy backend's system ports stand for a sound card's microphone and speakers.
    const std::pair<std::string, std::string> userLinks[] {
        { "system:capture_1", appClient + ":in_1" },
        { "system:capture_2", appClient + ":in_2" },
        { appClient + ":out_1", "system:playback_1" },
        { appClient + ":out_2", "system:playback_2" },
    };

    Patchbay patchbay (server.name());

    for (const auto& [source, destination] : userLinks)
        ASSERT_TRUE (patchbay.connect (source, destination)) << source << " -> " << destination;

    // Each link restarts the app's device; another client is then patched to the app, plays
    // through it beside the sound card's silent capture and goes away.
    const auto signal = testSignal (JackServer::sampleRate);
    const auto recording = playThrough (server, signal);
    EXPECT_EQ (offsetOfEqualRecording (recording, offlineRender (signal, {}), maxOffsetSearched),
               jackGraphOffset)
        << "with the sound card patched in, the app's output differs from the offline render";

    // A link made and undone again, and a setting changed in the editor.
    ASSERT_TRUE (patchbay.connect ("system:capture_1", appClient + ":in_2"));
    ASSERT_TRUE (patchbay.disconnect ("system:capture_1", appClient + ":in_2"));
    EXPECT_TRUE (turnThresholdKnobDown()) << "dragging the threshold knob did not turn it";

    std::this_thread::sleep_for (10s);

    for (const auto& [source, destination] : userLinks)
        EXPECT_TRUE (patchbay.areConnected (source, destination)) << "the app undid its user's link " << source << " -> " << destination;

    EXPECT_TRUE (quitsCleanly (*app));
}

TEST_F (StandaloneAppTest, PlaysOnUnbrokenWhileItsUserPatchesAnotherPortMidStream)
{
    // Four system ports give the app four of each; the limiter uses the first two, so patching
    // a third only changes which ports are active, and the framework restarts the device.
    const JackServer server (folder.getFullPathName().toStdString(), 4);
    const auto app = startApp (server.name());
    ASSERT_TRUE (waitUntil ([&] { return portExists (server.name(), appClient + ":in_4"); }, 20s));
    ASSERT_TRUE (waitUntil ([&] { return AppWindow::find (appClient).has_value(); }, 20s)) << "no window appeared";

    const auto signal = testSignal (3 * JackServer::sampleRate);
    JackLoopback loopback (server.name(), signal, maxOffsetSearched + 4 * JackServer::period);
    loopback.connectThrough (appClient);
    loopback.start();

    std::this_thread::sleep_for (1s);
    Patchbay patchbay (server.name());
    ASSERT_TRUE (patchbay.connect ("system:capture_3", appClient + ":in_3"));
    ASSERT_TRUE (patchbay.connect (appClient + ":out_3", "system:playback_3"));

    ASSERT_TRUE (waitUntil ([&] { return loopback.isDone(); }, 60s)) << "the JACK server stopped running the graph";
    const auto recording = loopback.recordingFromSignalStart();
    const auto rendered = offlineRender (signal, {});

    auto differing = 0;

    for (size_t channel = 0; channel < rendered.size(); ++channel)
        for (size_t i = 0; i < rendered[channel].size(); ++i)
            differing += recording[channel][i + jackGraphOffset] != rendered[channel][i] ? 1 : 0;

    EXPECT_EQ (differing, 0) << "patching a port mid-stream broke the audio; first difference at "
                             << firstDifference (recording, rendered, jackGraphOffset);
    EXPECT_TRUE (quitsCleanly (*app));
}

TEST_F (StandaloneAppTest, KeepsItsUsersLinksToTheSoundCardOnPipeWire)
{
    const PrivatePipeWire pipeWire (speakersAndMic);
    ASSERT_TRUE (pipeWire.isReady()) << pipeWire.getProblem();
    auto environment = pipeWire.getEnvironment();
    environment["PIPEWIRE_QUANTUM"] = std::to_string (JackServer::period) + "/" + std::to_string (JackServer::sampleRate);
    const auto app = startApp ({}, environment, { "pw-jack" });
    ASSERT_NE (app->output().find ("playing through JACK"), std::string::npos) << app->output();
    ASSERT_TRUE (waitUntil ([&] { return AppWindow::find (appClient).has_value(); }, 20s)) << "no window appeared";

    const std::pair<std::string, std::string> userLinks[] {
        { "Mic:capture_FL", appClient + ":in_1" },
        { "Mic:capture_FR", appClient + ":in_2" },
        { appClient + ":out_1", "Speakers:playback_FL" },
        { appClient + ":out_2", "Speakers:playback_FR" },
    };

    // Nothing is linked to the app by itself, neither by the app nor by the session manager.
    const auto linksAtStart = pipeWireLinks (pipeWire);
    EXPECT_TRUE (std::none_of (linksAtStart.begin(), linksAtStart.end(), [] (const std::string& link)
                               { return link.find (appClient + ":") != std::string::npos; }));

    for (const auto& [source, destination] : userLinks)
        ASSERT_EQ (pipeWire.run ({ "pw-link", source, destination }), 0) << source << " -> " << destination;

    const auto patched = std::chrono::steady_clock::now();

    // A probe plays into the app beside the microphone and records it beside the speakers.
    const auto signal = testSignal (JackServer::sampleRate);
    const auto signalFile = folder.getChildFile ("signal.raw").getFullPathName().toStdString();
    const auto recordingFile = folder.getChildFile ("recording.raw").getFullPathName().toStdString();

    {
        std::ofstream out (signalFile, std::ios::binary);

        for (size_t i = 0; i < signal.front().size(); ++i)
            for (const auto& channel : signal)
                out.write (reinterpret_cast<const char*> (&channel[i]), sizeof (float));
    }

    ChildProcess probe ({ "pw-jack", CEILORA_JACK_PROBE, "default", appClient, signalFile, recordingFile }, environment,
                        folder.getChildFile ("probe.log").getFullPathName().toStdString());
    ASSERT_EQ (probe.waitForExit (90s), 0) << "the probe failed:\n" << probe.output();

    JackLoopback::Channels recording (signal.size());
    std::ifstream in (recordingFile, std::ios::binary);

    for (float frame[2]; in.read (reinterpret_cast<char*> (frame), sizeof (frame));)
        for (size_t channel = 0; channel < recording.size(); ++channel)
            recording[channel].push_back (frame[channel]);

    const auto rendered = offlineRender (signal, {});
    ASSERT_FALSE (recording.front().empty()) << probe.output();
    const auto largestOffset = (int) recording.front().size() - (int) rendered.front().size();
    EXPECT_TRUE (offsetOfEqualRecording (recording, rendered, std::min (largestOffset, 8 * 1024)).has_value())
        << "under PipeWire the app's output differs from the offline render at every offset; at offset 0, first at "
        << firstDifference (recording, rendered, 0);

    std::this_thread::sleep_until (patched + 10s);
    const auto links = pipeWireLinks (pipeWire);

    for (const auto& [source, destination] : userLinks)
        EXPECT_EQ (links.count (source + " -> " + destination), 1u) << "the app undid its user's link " << source << " -> " << destination;

    EXPECT_TRUE (quitsCleanly (*app));
}

TEST_F (StandaloneAppTest, StaysUpWithoutADeviceOnAPipeWireGraphWithNoNodesAndSaysWhy)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> command;
        std::string jackServer;
    };

    // Plain, JACK finds no server and the app turns to ALSA's default device: PipeWire's where
    // pipewire-alsa is installed (it opens and never runs), otherwise a sound card the machine may
    // not have. Under pw-jack, JACK finds no client with ports and the app turns to ALSA as well.
    const std::vector<Case> cases {
        { "no JACK server", {}, absentJackServer() },
        { "pw-jack", { "pw-jack" }, {} },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        folder.getChildFile ("config").deleteRecursively();
        const PrivatePipeWire pipeWire ({});
        ASSERT_TRUE (pipeWire.isReady()) << pipeWire.getProblem();

        const auto app = startApp (testCase.jackServer, pipeWire.getEnvironment(), testCase.command);
        ASSERT_TRUE (app->isRunning());
        EXPECT_NE (app->output().find ("ceilora: no audio device is open ("), std::string::npos) << app->output();
        EXPECT_TRUE (waitUntil ([] { return AppWindow::find (appClient + ": no audio device open").has_value(); }, 20s))
            << "the window does not say that no audio device is open";

        std::this_thread::sleep_for (15s);
        EXPECT_TRUE (quitsCleanly (*app));
        EXPECT_GT (savedProcessorState (settingsFile()).getSize(), 0u);
        EXPECT_EQ (app->output().find ("killing thread by force"), std::string::npos) << app->output();
    }
}

TEST_F (StandaloneAppTest, KeepsASettingChangedInItsEditorAcrossARestart)
{
    const JackServer server (folder.getFullPathName().toStdString());
    const auto defaultThreshold = thresholdIn ({});

    {
        const auto app = startApp (server.name());

        ASSERT_TRUE (turnThresholdKnobDown()) << "dragging the threshold knob did not turn it";

        ASSERT_TRUE (quitsCleanly (*app));
    }

    const auto changed = thresholdIn (savedProcessorState (settingsFile()));
    ASSERT_LT (changed, defaultThreshold - 1.0f) << "turning the threshold knob down did not reach the saved settings";

    // Started again, the app plays with the setting it kept, and keeps it on its next quit.
    const auto app = startApp (server.name());
    const auto signal = testSignal (JackServer::sampleRate / 2);
    const auto recording = playThrough (server, signal);
    const auto rendered = offlineRender (signal, savedProcessorState (settingsFile()));
    EXPECT_EQ (offsetOfEqualRecording (recording, rendered, maxOffsetSearched), jackGraphOffset)
        << "after a restart the app does not play as the offline render with the threshold at " << changed
        << " dBFS; first difference at " << firstDifference (recording, rendered, jackGraphOffset);

    ASSERT_TRUE (quitsCleanly (*app));
    EXPECT_EQ (thresholdIn (savedProcessorState (settingsFile())), changed);
}

TEST_F (StandaloneAppTest, ComesUpWithoutAJackServerOnAlsaOrWithNoDeviceAndSaysWhich)
{
    // No JACK server, or one with no client that has ports: either way the app turns to ALSA.
    const JackServer serverWithNoPorts (folder.getFullPathName().toStdString(), 0);

    for (const auto& jackServer : { absentJackServer(), serverWithNoPorts.name() })
    {
        SCOPED_TRACE ("JACK server " + jackServer);
        folder.getChildFile ("config").deleteRecursively();

        const auto app = startApp (jackServer);
        ASSERT_TRUE (app->isRunning());

        const auto said = app->output();
        EXPECT_TRUE (said.find ("playing through ALSA") != std::string::npos || said.find ("no audio device") != std::string::npos)
            << said;

        // Still up a while later, and quits cleanly, saving its settings.
        std::this_thread::sleep_for (1s);
        EXPECT_TRUE (app->isRunning()) << app->output();
        EXPECT_TRUE (quitsCleanly (*app));
        EXPECT_GT (savedProcessorState (settingsFile()).getSize(), 0u);
    }
}

TEST_F (StandaloneAppTest, SetsADamagedSettingsFileAsideWithAWarningAndStartsWithDefaults)
{
    struct Case
    {
        const char* name;
        std::string contents;
        bool setAside;
    };

    const std::vector<Case> cases {
        { "binary garbage", std::string ("\x00\x9f\xffsettings\x01", 12), true },
        { "cut off mid-way", "<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE name=\"filterState\" val=\"32", true },
        { "empty", "", true },
        { "another program's XML", "<?xml version=\"1.0\"?>\n<SETTINGS volume=\"11\"/>", true },
        // Readable, but with values that mean nothing: the app ignores them without a warning.
        { "nonsense values",
          "<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"filterState\" val=\"not a state at all\"/>"
          "<VALUE name=\"audioSetup\"><DEVICESETUP deviceType=\"NoSuchSystem\" audioDeviceRate=\"-5\"/></VALUE>"
          "<VALUE name=\"windowX\" val=\"-99999\"/></PROPERTIES>",
          false },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        folder.getChildFile ("config").deleteRecursively();
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory().wasOk());
        std::ofstream (settingsFile().getFullPathName().toStdString(), std::ios::binary) << testCase.contents;
        ASSERT_EQ (settingsFile().getSize(), (juce::int64) testCase.contents.size());

        const auto app = startApp (absentJackServer());
        ASSERT_TRUE (app->isRunning());
        EXPECT_TRUE (quitsCleanly (*app));

        const auto setAside = settingsFile().getSiblingFile ("ceilora.settings.damaged");
        const auto warnings = juce::StringArray::fromLines (app->output());
        const auto warned = std::any_of (warnings.begin(), warnings.end(), [] (const auto& line) { return line.contains ("damaged"); });
        EXPECT_EQ (warned, testCase.setAside) << app->output();
        EXPECT_EQ (setAside.existsAsFile(), testCase.setAside);

        if (testCase.setAside)
        {
            juce::MemoryBlock kept;
            setAside.loadFileAsData (kept);
            EXPECT_EQ (std::string (static_cast<const char*> (kept.getData()), kept.getSize()), testCase.contents)
                << "the damaged file was not kept as it was";
        }

        // Started with the defaults, and saved them on quit.
        EXPECT_EQ (thresholdIn (savedProcessorState (settingsFile())), thresholdIn ({}));
    }
}

TEST_F (StandaloneAppTest, AnswersHelpAndVersionWithoutADisplayAndRefusesToStartWithoutOne)
{
    struct Case
    {
        std::vector<std::string> arguments;
        int exitStatus;
        const char* expectedText;
    };

    const std::vector<Case> cases {
        { { "--help" }, 0, "Usage: ceilora" },
        { { "--version" }, 0, "ceilora 0.1.0" },
        { {}, 1, "ceilora: cannot open a display (DISPLAY is not set)" },
        { { "--no-such-option" }, 1, "ceilora: unknown argument '--no-such-option'" },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.expectedText);
        const auto app = launch (testCase.arguments, absentJackServer(), "");
        EXPECT_EQ (app->waitForExit (20s), testCase.exitStatus) << app->output();
        EXPECT_NE (app->output().find (testCase.expectedText), std::string::npos) << app->output();
    }
}
