#pragma once

// Runs the framework's message loop from a test: timers, asynchronous updates and window-system
// events are delivered until the test's condition holds. The framework's stopDispatchLoop() would
// end a loop too, but for good: from then on the process refuses every message, so the
// asynchronous updates of controls in the tests that run after it in the same program would never
// arrive.

#include <juce_events/juce_events.h>
#include <functional>

// ----- platform: the framework's own step of its message loop (Linux and Windows) --------------
#if JUCE_LINUX || JUCE_WINDOWS
 #if JUCE_MAJOR_VERSION >= 8
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}
namespace juce
{
using detail::dispatchNextMessageOnSystemQueue;
}
 #else
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}
 #endif
#endif
// -------------------------------------------------------------------------------------------------

namespace test
{
// Delivers messages until `done` holds (true), or until `milliseconds` have passed (false);
// 0 milliseconds: no time limit.
inline bool pumpMessagesUntil (const std::function<bool()>& done, juce::uint32 milliseconds = 0)
{
    const auto start = juce::Time::getMillisecondCounter();
    const auto timeIsUp = [&] { return milliseconds > 0 && juce::Time::getMillisecondCounter() - start > milliseconds; };
#if JUCE_LINUX || JUCE_WINDOWS
    while (! done())
    {
        if (timeIsUp())
            return false;
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return true;
#else
    // Elsewhere the loop runs until a timer stops it; later tests in the same program then
    // receive no messages.
    struct Driver : juce::Timer
    {
        std::function<bool()> finished;
        void timerCallback() override
        {
            if (finished())
            {
                stopTimer();
                juce::MessageManager::getInstance()->stopDispatchLoop();
            }
        }
    } driver;
    driver.finished = [&] { return done() || timeIsUp(); };
    driver.startTimer (1);
    juce::MessageManager::getInstance()->runDispatchLoop();
    return done();
#endif
}
} // namespace test
