/*
 * Chooses which voice a new note takes when no voice is free. Voices that can play the sound are
 * gathered into a fixed array without allocating, ordered oldest first, and searched in a cascade.
 * The cascade prefers a voice already on the same note, then a released voice, then one whose key
 * is up, then any other, each time sparing the lowest and highest held notes. Only when nothing
 * else remains does it give up the top note, then the low one.
 */
#include "ZephSynthesiser.h"

#include <utility>

juce::SynthesiserVoice* ZephSynthesiser::findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int, int midiNoteNumber) const
{
    jassert (voices.size() <= maxVoices);

    std::array<juce::SynthesiserVoice*, maxVoices> candidates {};
    size_t count = 0;

    // The lowest and highest notes still held are kept if at all possible.
    juce::SynthesiserVoice* low = nullptr;
    juce::SynthesiserVoice* top = nullptr;

    for (auto* voice : voices)
    {
        // Voices beyond the array's capacity are ignored rather than overrunning it.
        if (count == candidates.size() || ! voice->canPlaySound (soundToPlay))
            continue;

        candidates[count++] = voice;

        if (! voice->isPlayingButReleased())
        {
            const auto note = voice->getCurrentlyPlayingNote();
            if (low == nullptr || note < low->getCurrentlyPlayingNote())
                low = voice;
            if (top == nullptr || note > top->getCurrentlyPlayingNote())
                top = voice;
        }
    }

    if (count == 0)
        return nullptr;

    // Oldest first; an insertion sort is plenty for eight voices.
    for (size_t i = 1; i < count; ++i)
        for (size_t j = i; j > 0 && candidates[j]->wasStartedBefore (*candidates[j - 1]); --j)
            std::swap (candidates[j], candidates[j - 1]);

    // With a single held note both point at one voice; clearing top leaves the final fallback to
    // return it through low.
    if (top == low)
        top = nullptr;

    const auto first = [&] (auto&& accept) -> juce::SynthesiserVoice*
    {
        for (size_t i = 0; i < count; ++i)
            if (accept (candidates[i]))
                return candidates[i];
        return nullptr;
    };

    const auto unprotected = [&] (const juce::SynthesiserVoice* v)
    { return v != low && v != top; };

    // Reusing the voice already on this note keeps two voices from sounding the same pitch.
    if (auto* v = first ([&] (auto* c)
                         { return c->getCurrentlyPlayingNote() == midiNoteNumber; }))
        return v;
    if (auto* v = first ([&] (auto* c)
                         { return unprotected (c) && c->isPlayingButReleased(); }))
        return v;
    if (auto* v = first ([&] (auto* c)
                         { return unprotected (c) && ! c->isKeyDown(); }))
        return v;
    if (auto* v = first (unprotected))
        return v;

    return top != nullptr ? top : low;
}
