// Test entry point for executables that need the framework running: the main thread becomes
// the message thread, as in a host.

#include "support/Platform.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    quilven::test::DesktopSession desktop;
    juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}
