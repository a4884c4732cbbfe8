#include "CeiloraApp.h"

#include "AudioSystemChoice.h"
#include "GuardedAudioSystems.h"
#include "SettingsFile.h"

#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

namespace
{
    // The keys JUCE's standalone holder keeps its device setup and muted input under.
    constexpr auto audioSetupKey = "audioSetup";
    constexpr auto shouldMuteInputKey = "shouldMuteInput";

    int quitSignalWriteEnd = -1;

    void writeQuitSignal (int signalNumber)
    {
        const auto byte = static_cast<char> (signalNumber);
        [[maybe_unused]] const auto written = ::write (quitSignalWriteEnd, &byte, 1);
    }

    void printNote (const juce::String& note)
    {
        std::cerr << "ceilora: " << note << std::endl;
    }
}

const juce::String CeiloraApp::getApplicationName()
{
    return JucePlugin_Name;
}

const juce::String CeiloraApp::getApplicationVersion()
{
    return JucePlugin_VersionString;
}

bool CeiloraApp::moreThanOneInstanceAllowed()
{
    return true;
}

void CeiloraApp::initialise (const juce::String&)
{
    quitOnSignals();

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    auto opened = SettingsFile::open (SettingsFile::location (std::getenv ("XDG_CONFIG_HOME"), home));
    settings = std::move (opened.properties);

    if (opened.warning.isNotEmpty())
        printNote ("warning: " + opened.warning);

    keptAudioSetup = settings->getXmlValue (audioSetupKey);
    auto setupToOpen = keptAudioSetup != nullptr ? std::make_unique<juce::XmlElement> (*keptAudioSetup)
                                                 : AudioSystemChoice::jackSetupIfServerRuns();

    // The framework's holder would open the kept device with the framework's own audio systems,
    // which connect JACK ports and can hang on an ALSA device that never runs: it is given no
    // device to open, and the app's own systems open the chosen one once they are in place.
    settings->setValue (audioSetupKey, AudioSystemChoice::noDeviceSetup().get());
    // The device opens muted; the feedback guard then decides, once it knows which system it is.
    settings->setValue (shouldMuteInputKey, true);

    auto holder = std::make_unique<juce::StandalonePluginHolder> (settings.get(), false);
    restoreKeptAudioSetup();
    GuardedAudioSystems::install (holder->deviceManager);
    feedbackGuard = std::make_unique<FeedbackGuard> (holder->deviceManager, holder->muteInput,
                                                     holder->getMuteInputValue(), *settings);

    const auto openError = holder->deviceManager.initialise (holder->processor->getMainBusNumInputChannels(),
                                                             holder->processor->getMainBusNumOutputChannels(),
                                                             setupToOpen.get(), true);
    printNote (AudioSystemChoice::describe (holder->deviceManager, holder->muteInput, openError));

    const auto background = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    window = std::make_unique<juce::StandaloneFilterWindow> (getApplicationName(), background, std::move (holder));
    window->setVisible (true);

    deviceNotice = std::make_unique<NoDeviceNotice> (*window, window->getDeviceManager());

    if (window->getDeviceManager().getCurrentAudioDevice() == nullptr)
        deviceNotice->show (AudioSystemChoice::describe (window->getDeviceManager(), true, openError));
}

void CeiloraApp::shutdown()
{
    if (window != nullptr)
    {
        window->pluginHolder->savePluginState();
        deviceNotice = nullptr;
        feedbackGuard = nullptr;
        window = nullptr;
    }

    // A start without a device must not replace the device the user chose with none.
    if (settings != nullptr && ! AudioSystemChoice::namesADevice (settings->getXmlValue (audioSetupKey).get()))
        restoreKeptAudioSetup();

    if (settings != nullptr && ! settings->saveIfNeeded())
        printNote ("warning: could not save the settings to " + settings->getFile().getFullPathName());

    if (signalPipe[0] >= 0)
    {
        juce::LinuxEventLoop::unregisterFdCallback (signalPipe[0]);
        ::close (signalPipe[0]);
        ::close (signalPipe[1]);
    }
}

void CeiloraApp::restoreKeptAudioSetup()
{
    if (keptAudioSetup != nullptr)
        settings->setValue (audioSetupKey, keptAudioSetup.get());
    else
        settings->removeValue (audioSetupKey);
}

void CeiloraApp::systemRequestedQuit()
{
    // An open menu or dialog would hold the quit back; they close first.
    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        juce::Timer::callAfterDelay (100, []
        {
            if (auto* app = getInstance())
                app->systemRequestedQuit();
        });
    else
        quit();
}

void CeiloraApp::quitOnSignals()
{
    // A signal handler may only write to a pipe; the message loop reads it and quits properly,
    // saving the settings, as closing the window does.
    if (::pipe2 (signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;

    quitSignalWriteEnd = signalPipe[1];
    juce::LinuxEventLoop::registerFdCallback (signalPipe[0], [this] (int fd)
    {
        for (char byte; ::read (fd, &byte, 1) > 0;)
            continue;

        systemRequestedQuit();
    });

    struct sigaction action {};
    action.sa_handler = writeQuitSignal;
    sigemptyset (&action.sa_mask);
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);
}
