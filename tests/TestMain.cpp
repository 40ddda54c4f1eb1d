// Test entry point: a JUCE message manager for the whole run and a private HOME (and temporary
// folder), so no test ever sees or touches the real user's preset folders or files.

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>

#if JUCE_LINUX
 #include <X11/Xlib.h>

namespace
{
// The framework sets a forgiving X error handler only in a standalone application; a host brings
// its own. Without one, a window closing while a test asks who has the focus (BadWindow) would end
// the whole test program. Errors are told on stderr and the test goes on, as in a host.
int tellXError (Display*, XErrorEvent* event)
{
    std::fprintf (stderr, "X error %d (request %d) ignored, as a host would\n", (int) event->error_code, (int) event->request_code);
    return 0;
}
} // namespace
#endif

int main (int argc, char** argv)
{
    auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("pulskar-test-home-" + juce::String (juce::Time::currentTimeMillis())
                                   + "-" + juce::String (juce::Random::getSystemRandom().nextInt()));
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    // Not ~/.local/share, where the data folder lies without the variable: a test then tells code
    // that reads XDG_DATA_HOME from code that ignores it.
    setenv ("XDG_DATA_HOME", home.getChildFile ("xdg-data").getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    // The system's temporary folder too (the panel's drag sources write there).
    const auto temporary = home.getChildFile ("tmp");
    temporary.createDirectory();
    setenv ("TMPDIR", temporary.getFullPathName().toRawUTF8(), 1);

    juce::ScopedJuceInitialiser_GUI juce;
#if JUCE_LINUX
    XSetErrorHandler (tellXError);
#endif
    ::testing::InitGoogleTest (&argc, argv);
    const int result = RUN_ALL_TESTS();
    home.deleteRecursively();
    return result;
}
