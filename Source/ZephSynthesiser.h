#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

/** juce::Synthesiser with an allocation-free voice stealer. JUCE 7's own
    findVoiceToSteal empties its scratch array with clear(), which frees the
    storage, so every stolen note allocated on the audio thread. This one makes
    the same choice (oldest same-pitch voice, then oldest released, then oldest
    without a key down, then oldest unprotected, keeping the lowest and highest
    held notes) using a fixed list on the stack. */
class ZephSynthesiser final : public juce::Synthesiser
{
public:
    static constexpr int maxVoices = 8;

protected:
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int midiChannel, int midiNoteNumber) const override;
};
