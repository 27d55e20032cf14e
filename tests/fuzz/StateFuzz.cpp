// Feeds the instrument's state restore damaged copies of real saved states,
// the way a host hands over a project file that a crash or a bad disk has
// touched. Every block is mutated from a real state with a fixed seed, so a
// failing round can be repeated exactly. Meant to run in the sanitized build,
// where a bad read or undefined behaviour stops it at once.
//
// After every restore: every parameter holds a finite value inside its range,
// and the state the instrument saves then reloads to the same bytes.

#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdio>
#include <random>

namespace
{
juce::MemoryBlock save (ZephProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

class Mutator
{
public:
    explicit Mutator (std::uint32_t seed)
        : random (seed)
    {}

    juce::MemoryBlock mutate (const std::vector<juce::MemoryBlock>& seeds)
    {
        auto blob = seeds[random() % seeds.size()];
        const int steps = 1 + (int) (random() % 6);
        for (int step = 0; step < steps; ++step)
            mutateOnce (blob, seeds);
        return blob;
    }

private:
    void mutateOnce (juce::MemoryBlock& blob, const std::vector<juce::MemoryBlock>& seeds)
    {
        const auto size = blob.getSize();
        switch (random() % 8)
        {
            case 0: // flip one bit
                if (size > 0)
                    blob[pick (size)] ^= (char) (1 << (random() % 8));
                break;
            case 1: // a random byte
                if (size > 0)
                    blob[pick (size)] = (char) (random() & 0xff);
                break;
            case 2: // a count or length at its limits
                if (size >= 4)
                {
                    static const juce::uint32 limits[] = { 0u, 1u, 0x7fu, 0x80u, 0xffu, 0x7fffffffu, 0x80000000u, 0xffffffffu };
                    const auto value = limits[random() % std::size (limits)];
                    const auto at = pick (size - 3);
                    for (size_t i = 0; i < 4; ++i)
                        blob[at + i] = (char) ((value >> (8 * i)) & 0xff);
                }
                break;
            case 3: // cut short
                blob.setSize (size == 0 ? 0 : pick (size));
                break;
            case 4: // bytes removed from the middle
                if (size > 1)
                {
                    const auto at = pick (size);
                    const auto count = juce::jmin (size - at, (size_t) (1 + random() % 16));
                    blob.removeSection (at, count);
                }
                break;
            case 5: // bytes inserted
            {
                char bytes[16];
                const auto count = (size_t) (1 + random() % 16);
                for (size_t i = 0; i < count; ++i)
                    bytes[i] = (char) (random() & 0xff);
                blob.insert (bytes, count, size == 0 ? 0 : pick (size + 1));
                break;
            }
            case 6: // a stretch of the block repeated
                if (size > 1)
                {
                    const auto at = pick (size);
                    const auto count = juce::jmin (size - at, (size_t) (1 + random() % 64));
                    juce::MemoryBlock copy (blob.begin() + at, count);
                    blob.insert (copy.getData(), copy.getSize(), pick (size + 1));
                }
                break;
            default: // the head of one state on the tail of another
            {
                const auto& other = seeds[random() % seeds.size()];
                if (size > 0 && other.getSize() > 0)
                {
                    const auto cut = pick (juce::jmin (size, other.getSize()));
                    blob.setSize (cut);
                    blob.append (other.begin() + cut, other.getSize() - cut);
                }
                break;
            }
        }
    }

    size_t pick (size_t below) { return (size_t) (random() % (std::uint32_t) below); }

    std::mt19937 random;
};

bool parametersAreSound (ZephProcessor& processor)
{
    for (auto* param : processor.getParameters())
    {
        auto* ranged = static_cast<juce::RangedAudioParameter*> (param);
        const auto& range = ranged->getNormalisableRange();
        const float value = ranged->convertFrom0to1 (ranged->getValue());
        if (! std::isfinite (value) || value < range.start || value > range.end)
        {
            std::printf ("%s is %g, outside %g .. %g\n", ranged->paramID.toRawUTF8(), (double) value,
                         (double) range.start, (double) range.end);
            return false;
        }
    }

    // What the next save writes must be what plays: the state tree's values
    // are checked too, not only the parameters (which clamp on their own).
    const auto state = processor.apvts.copyState();
    for (int i = 0; i < state.getNumChildren(); ++i)
    {
        const auto child = state.getChild (i);
        auto* ranged = processor.apvts.getParameter (child.getProperty ("id").toString());
        const double value = child.getProperty ("value");
        if (ranged == nullptr || ! std::isfinite (value) || value < ranged->getNormalisableRange().start
            || value > ranged->getNormalisableRange().end)
        {
            std::printf ("the state holds %s = %g\n", child.getProperty ("id").toString().toRawUTF8(), value);
            return false;
        }
    }
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi (argv[1]) : 100000;
    const auto seed = (std::uint32_t) (argc > 2 ? std::strtoul (argv[2], nullptr, 0) : 20261213u);

    juce::ScopedJuceInitialiser_GUI juce;
    ZephProcessor processor;

    // Real states to start from: every program, and one with edited values.
    std::vector<juce::MemoryBlock> seeds;
    for (int program = 0; program < processor.getNumPrograms(); ++program)
    {
        processor.setCurrentProgram (program);
        seeds.push_back (save (processor));
    }
    for (auto* param : processor.getParameters())
        param->setValueNotifyingHost (0.37f);
    seeds.push_back (save (processor));

    Mutator mutator (seed);
    const auto started = juce::Time::getMillisecondCounterHiRes();

    for (int round = 0; round < rounds; ++round)
    {
        const auto blob = mutator.mutate (seeds);
        processor.setStateInformation (blob.getData(), (int) blob.getSize());

        const auto saved = save (processor);
        processor.setStateInformation (saved.getData(), (int) saved.getSize());
        if (! parametersAreSound (processor) || save (processor) != saved)
        {
            std::printf ("round %d (seed %u): %s\n", round, seed,
                         parametersAreSound (processor) ? "save, restore and save again differ" : "a parameter is broken");
            return 1;
        }
    }

    std::printf ("%d damaged states restored in %.1f s (seed %u): every parameter finite and in range, "
                 "save-restore-save stable\n",
                 rounds, (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0, seed);
    return 0;
}
