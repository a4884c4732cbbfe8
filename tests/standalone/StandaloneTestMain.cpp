#include "window/XvfbSession.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <iostream>

// The app under test needs a display: the test's own X server when none is set, up before the
// first app starts and until the last one has quit.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    if (testing::GTEST_FLAG (list_tests))
        return RUN_ALL_TESTS();

    std::unique_ptr<XvfbSession> xvfb;

    try
    {
        xvfb = XvfbSession::startIfNoDisplay();
    }
    catch (const std::exception& e)
    {
        std::cerr << e.what() << std::endl;
        return 1;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
