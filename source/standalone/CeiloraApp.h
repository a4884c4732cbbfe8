#pragma once

#include "FeedbackGuard.h"
#include "NoDeviceNotice.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

/**
    The live app: JUCE's standalone window around Ceilora's processor and editor, with its
    settings in the user's configuration folder, JACK preferred when a server runs, no connection
    made or undone by itself, no path from a microphone to the speakers opened by itself, a window
    that stays up and says so when no audio device can be opened, and a clean quit (saving) on
    SIGINT and SIGTERM as well as from the window.
*/
class CeiloraApp : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

private:
    void quitOnSignals();
    void restoreKeptAudioSetup();

    std::unique_ptr<juce::PropertiesFile> settings;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
    std::unique_ptr<FeedbackGuard> feedbackGuard;
    std::unique_ptr<NoDeviceNotice> deviceNotice;
    std::unique_ptr<juce::XmlElement> keptAudioSetup;
    int signalPipe[2] { -1, -1 };
};
