// The wait of Ceilora's plug-in message thread (juce_audio_plugin_client/detail/juce_LinuxMessageThread.h
// beside this file), kept out of that header because JUCE's internal event loop header, which it
// needs, has no include guard and the VST3 wrapper includes it after the message thread.

#include <juce_events/juce_events.h>
#include <juce_events/native/juce_EventLoopInternal_linux.h>

#include <poll.h>
#include <unistd.h>

namespace juce::detail
{

/*  Sleeps until the event loop has work: a message posted to the queue (timers and async updates
    post there), an event on the X connection, or a write to wakeUpFd. Descriptors are registered by
    code that runs on the message thread, so the set read here is the current one. JUCE's own sleep,
    dispatchNextMessageOnSystemQueue (false), holds the event loop's lock while it waits, which would
    block a host thread attaching its run loop as the editor opens; this wait holds no lock.
*/
void waitForEventLoopWork (int wakeUpFd)
{
    std::vector<pollfd> descriptors { { wakeUpFd, POLLIN, 0 } };

    for (const auto fd : LinuxEventLoopInternal::getRegisteredFds())
        descriptors.push_back ({ fd, POLLIN, 0 });

    if (::poll (descriptors.data(), (nfds_t) descriptors.size(), -1) > 0 && descriptors.front().revents != 0)
    {
        uint64_t wakeUps = 0;
        [[maybe_unused]] const auto wasRead = ::read (wakeUpFd, &wakeUps, sizeof (wakeUps));
    }
}

} // namespace juce::detail
