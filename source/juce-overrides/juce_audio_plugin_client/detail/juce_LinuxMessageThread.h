/*
  ==============================================================================

   This file is part of the JUCE framework.
   Copyright (c) Raw Material Software Limited

   JUCE is an open source framework subject to commercial or open source
   licensing.

   By downloading, installing, or using the JUCE framework, or combining the
   JUCE framework with any other source code, object code, content or any other
   copyrightable work, you agree to the terms of the JUCE End User Licence
   Agreement, and all incorporated terms including the JUCE Privacy Policy and
   the JUCE Website Terms of Service, as applicable, which will bind you. If you
   do not agree to the terms of these agreements, we will not license the JUCE
   framework to you, and you must discontinue the installation or download
   process and cease use of the JUCE framework.

   JUCE End User Licence Agreement: https://juce.com/legal/juce-8-licence/
   JUCE Privacy Policy: https://juce.com/juce-privacy-policy
   JUCE Website Terms of Service: https://juce.com/juce-website-terms-of-service/

   Or:

   You may also use this code under the terms of the AGPLv3:
   https://www.gnu.org/licenses/agpl-3.0.en.html

   THE JUCE FRAMEWORK IS PROVIDED "AS IS" WITHOUT ANY WARRANTY, AND ALL
   WARRANTIES, WHETHER EXPRESSED OR IMPLIED, INCLUDING WARRANTY OF
   MERCHANTABILITY OR FITNESS FOR A PARTICULAR PURPOSE, ARE DISCLAIMED.

  ==============================================================================
*/

/*
    Ceilora's copy of JUCE 8.0.6's plug-in message thread, placed ahead of JUCE's own on the
    plug-in wrappers' include path (cmake/PluginMessageThread.cmake). JUCE's thread polls its queue
    every millisecond while no host drives the event loop, which is whenever the editor is closed.
    This one sleeps in poll() on the event loop's descriptors (the message queue, which timers and
    async updates post to, and the X connection) until one has work, and stop() wakes it through a
    descriptor of its own. Everything else is JUCE's, unchanged.
*/

#if ! (JUCE_MAJOR_VERSION == 8 && JUCE_MINOR_VERSION == 0 && JUCE_BUILDNUMBER == 6)
 #error "Ceilora replaces JUCE 8.0.6's juce_LinuxMessageThread.h: compare this JUCE's copy with source/juce-overrides, carry its changes over and update the version checked here."
#endif

#if JUCE_LINUX || JUCE_BSD

#include <sys/eventfd.h>
#include <unistd.h>

namespace juce::detail
{

// Implemented in juce_Messaging_linux.cpp
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);

// Implemented in source/juce-overrides/EventLoopWait.cpp: returns once the event loop may have work
// or wakeUpFd was written to (and clears it)
void waitForEventLoopWork (int wakeUpFd);

class MessageThread : public Thread
{
public:
    MessageThread() : Thread (SystemStats::getJUCEVersion() + ": Plugin Message Thread")
    {
        start();
    }

    ~MessageThread() override
    {
        MessageManager::getInstance()->stopDispatchLoop();
        stop();
        ::close (wakeUpFd);
    }

    void start()
    {
        startThread (Priority::high);

        // Wait for setCurrentThreadAsMessageThread() and getInstance to be executed
        // before leaving this method
        threadInitialised.wait (10000);
    }

    void stop()
    {
        signalThreadShouldExit();
        wakeUp();
        stopThread (-1);
    }

    bool isRunning() const noexcept  { return isThreadRunning(); }

    void run() override
    {
        MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        XWindowSystem::getInstance();

        threadInitialised.signal();

        while (! threadShouldExit())
        {
            if (! dispatchNextMessageOnSystemQueue (true))
                waitForEventLoopWork (wakeUpFd);
        }
    }

private:
    void wakeUp() const
    {
        const uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write (wakeUpFd, &one, sizeof (one));
    }

    const int wakeUpFd = ::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);
    WaitableEvent threadInitialised;
    JUCE_DECLARE_NON_MOVEABLE (MessageThread)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageThread)
};

//==============================================================================
class HostDrivenEventLoop
{
public:
    HostDrivenEventLoop()
    {
        messageThread->stop();
        MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    }

    void processPendingEvents()
    {
        MessageManager::getInstance()->setCurrentThreadAsMessageThread();

        for (;;)
            if (! dispatchNextMessageOnSystemQueue (true))
                return;
    }

    ~HostDrivenEventLoop()
    {
        messageThread->start();
    }

private:
    SharedResourcePointer<MessageThread> messageThread;
};

} // namespace juce::detail

#endif
