#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** What an LV2 host needs from the instrument beyond what the format wrapper
    does by itself. */
namespace Lv2Host
{
/** Makes the LV2 wrapper send every parameter's current value to the host in
    its next run.

    The wrapper sends a parameter's value only after that parameter reports a
    change, so a host never learns the values an instance starts with, nor
    those that a restore or a program leaves unchanged, and shows 0 for them.
    Re-announcing each current value marks it changed in the wrapper's
    lock-free cache; the wrapper then writes one patch:Set per parameter.

    Does nothing in any other format, where an announcement would reach the
    host as an edit the user never made. Takes no lock of its own and does not
    allocate. */
void resendParameterValues (juce::AudioProcessor& processor);
} // namespace Lv2Host
