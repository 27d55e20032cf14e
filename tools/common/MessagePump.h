#pragma once

#include <juce_events/juce_events.h>

#if ! JUCE_MODAL_LOOPS_PERMITTED && (JUCE_LINUX || JUCE_BSD || JUCE_WINDOWS)
namespace juce
{
// The one step of the framework's own dispatch loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce
#endif

namespace kolt
{
/** Runs the message loop for a while on the message thread, so that timers,
    asynchronous updates and repaints happen in a test or a headless tool.

    The shipped plug-in is built without modal loops (a plug-in must never
    block its host's message thread in one), which removes
    MessageManager::runDispatchLoopUntil; the headless front ends that link the
    same core step the loop themselves instead. */
inline void pumpMessagesFor (int milliseconds)
{
#if JUCE_MODAL_LOOPS_PERMITTED
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
#else
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
#endif
}
} // namespace kolt
