// Renders a fixed set of scenes and writes them out or compares them with an
// earlier render, so that a change meant to be faster can be shown to leave the
// sound as it was: bit-identical, or off by how many float steps.
//
//   zeph-golden write DIR     one raw float file per scene
//   zeph-golden compare DIR   render again and compare sample by sample
//
// scripts/golden-compare.sh builds this same tool against an earlier commit to
// make the reference, so nothing binary is kept in the repository.

#include "PluginProcessor.h"
#include "zeph-render/DemoPhrase.h"
#include "zeph-render/OfflineRenderer.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace
{
// Every scene renders at 48 kHz, so its lengths in seconds become frame counts here; for example,
// 3.5 * rate is 168000 frames.
constexpr double rate = 48000.0;

/** Both channels, one after the other. */
using Render = std::vector<float>;

// The name becomes the file name, with ".f32" added. Each render function builds its own
// processor, so every scene starts from a newly constructed one.
struct Scene
{
    std::string name;
    std::function<Render()> render;
};

void setParameter (ZephProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** Runs blocks of the given sizes in turn (repeating the pattern) for
    numSamples frames; before each block `perBlock` may add MIDI or move
    parameters, given the frame the block starts at. */
Render play (ZephProcessor& processor, int numSamples, std::vector<int> blockSizes,
             const std::function<void (int, juce::MidiBuffer&)>& perBlock)
{
    // The largest size in the pattern becomes the maximum block size given to prepareToPlay, and
    // the buffer is allocated once at that size.
    int largest = 0;
    for (auto size : blockSizes)
        largest = std::max (largest, size);

    processor.prepareToPlay (rate, largest);
    const int channels = processor.getTotalNumOutputChannels();
    juce::AudioBuffer<float> buffer (channels, largest);
    juce::MidiBuffer midi;
    // The output is planar: all numSamples frames of channel 0, then all of channel 1. The files
    // use the same layout.
    Render out ((size_t) numSamples * (size_t) channels);

    size_t pattern = 0;
    for (int done = 0; done < numSamples;)
    {
        // The sizes cycle, and the last block is cut to what remains. For example, 168000 frames
        // in blocks of 512 gives 328 full blocks and a last block of 64.
        const int n = std::min (blockSizes[pattern++ % blockSizes.size()], numSamples - done);
        // Shortens the buffer to this block's length without reallocating, because n never exceeds
        // the size prepared above.
        buffer.setSize (channels, n, false, false, true);
        // MIDI is cleared every block, so each event that perBlock adds is sent in that block
        // only.
        midi.clear();
        if (perBlock)
            perBlock (done, midi);
        processor.processBlock (buffer, midi);

        // Copies each channel's n frames to offset `done` inside that channel's planar run.
        for (int c = 0; c < channels; ++c)
            std::memcpy (out.data() + (size_t) c * (size_t) numSamples + (size_t) done, buffer.getReadPointer (c), sizeof (float) * (size_t) n);
        done += n;
    }

    processor.releaseResources();
    return out;
}

// Eight keys. heldChord uses all of them; automation uses chord[1] to chord[6], which are keys 43
// to 67.
const int chord[] = { 36, 43, 48, 55, 60, 64, 67, 72 };

/** Eight notes held for a second and released, the tail rendered out. */
Render heldChord (int program, std::vector<int> blockSizes)
{
    ZephProcessor processor;
    processor.setCurrentProgram (program);
    // The render is 3.5 s long: one second held, then 2.5 s of tail.
    return play (processor, (int) (3.5 * rate), blockSizes, [] (int start, juce::MidiBuffer& midi)
                 {
                     // Note-ons are staggered three frames apart (offsets 0 to 21). Velocities
                     // rise from 0.4 to 0.4 + 0.07 * 7 = 0.89.
                     if (start == 0)
                         for (int i = 0; i < 8; ++i)
                             midi.addEvent (juce::MidiMessage::noteOn (1, chord[i], (float) (0.4 + 0.07 * i)), i * 3);
                     // Every block whose start lies within 512 frames before frame 48000 gets the
                     // note-offs, at its own start. With blocks of 512, that is only the block at
                     // 47616.
                     if (start <= (int) rate && (int) rate < start + 512)
                         for (int i = 0; i < 8; ++i)
                             midi.addEvent (juce::MidiMessage::noteOff (1, chord[i]), 0); });
}

/** Every parameter swept while notes sound, with the wheel moving and a
    release in the middle. */
Render automation (std::vector<int> blockSizes)
{
    ZephProcessor processor;
    // 4 s is 192000 frames.
    const int length = (int) (4.0 * rate);

    return play (processor, length, blockSizes, [&processor, length] (int start, juce::MidiBuffer& midi)
                 {
                     // t runs from 0 to 1 by block start. ramp rises to 1 at the midpoint and
                     // falls back, so t = 0.25 and t = 0.75 both give 0.5.
                     const float t = (float) start / (float) length;
                     const float ramp = t < 0.5f ? 2.0f * t : 2.0f - 2.0f * t;
                     setParameter (processor, Params::ID::morph, ramp);
                     setParameter (processor, Params::ID::lfoamt, 1.0f - ramp);
                     setParameter (processor, Params::ID::lforate, 0.1f + 9.0f * ramp);
                     setParameter (processor, Params::ID::detune, ramp);
                     // Cutoff follows the square of ramp: 80 Hz at the ends, and 80 + 18000 * 0.25
                     // = 4580 Hz at ramp 0.5.
                     setParameter (processor, Params::ID::cutoff, 80.0f + 18000.0f * ramp * ramp);
                     setParameter (processor, Params::ID::reso, ramp);
                     setParameter (processor, Params::ID::envamt, 1.0f - ramp);
                     setParameter (processor, Params::ID::decay, 0.05f + ramp);
                     setParameter (processor, Params::ID::sustain, 1.0f - 0.8f * ramp);
                     setParameter (processor, Params::ID::release, 0.1f + ramp);
                     setParameter (processor, Params::ID::drive, ramp);
                     setParameter (processor, Params::ID::volume, -30.0f + 30.0f * ramp);

                     // The wheel is set once per block, from 0 up to 16383 and back; ramp 0.5
                     // gives 8191.
                     midi.addEvent (juce::MidiMessage::pitchWheel (1, (int) (16383.0f * ramp)), 0);
                     if (start == 0)
                         for (int i = 0; i < 6; ++i)
                             midi.addEvent (juce::MidiMessage::noteOn (1, chord[i + 1], 0.9f), 0);
                     // The release goes in the block containing frame 96000, at offset 5. With
                     // blocks of 512 that block starts at 95744.
                     if (start <= length / 2 && length / 2 < start + 512)
                         for (int i = 0; i < 6; ++i)
                             midi.addEvent (juce::MidiMessage::noteOff (1, chord[i + 1]), 5);
                     // One extra key at frame 144000, three quarters of the way through. It is
                     // added while the other notes are in their release.
                     if (start <= 3 * length / 4 && 3 * length / 4 < start + 512)
                         midi.addEvent (juce::MidiMessage::noteOn (1, 91, 1.0f), 7); });
}

/** Nothing played while drive and volume move; then a note, which must meet
    the gains the silent ramps arrived at. */
Render silenceThenNote()
{
    ZephProcessor processor;
    return play (processor, (int) (2.0 * rate), { 512 }, [&processor] (int start, juce::MidiBuffer& midi)
                 {
                     // The changes fall at frames 10240 and 10752, while nothing sounds. The note
                     // starts at frame 512 * 150 + 100 = 76900.
                     if (start == 512 * 20)
                     {
                         setParameter (processor, Params::ID::drive, 0.8f);
                         setParameter (processor, Params::ID::volume, -3.0f);
                     }
                     if (start == 512 * 21)
                         setParameter (processor, Params::ID::drive, 0.1f);
                     if (start == 512 * 150)
                         midi.addEvent (juce::MidiMessage::noteOn (1, 57, 0.7f), 100); });
}

// No perBlock at all: no MIDI, and every parameter stays at its initial value.
Render silence()
{
    ZephProcessor processor;
    return play (processor, (int) (2.0 * rate), { 512 }, {});
}

// The output bus is set to mono before playing. If that layout is accepted, the file holds one
// channel of 72000 frames.
Render monoChord()
{
    ZephProcessor processor;
    auto layout = processor.getBusesLayout();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    processor.setBusesLayout (layout);
    return play (processor, (int) (1.5 * rate), { 256 }, [] (int start, juce::MidiBuffer& midi)
                 {
                     if (start == 0)
                         for (int i = 0; i < 8; ++i)
                             midi.addEvent (juce::MidiMessage::noteOn (1, chord[i], 0.8f), 0); });
}

// Renders through the offline renderer in blocks of 512. It then copies two channels into the same
// planar layout that play() produces.
Render demo()
{
    ZephProcessor processor;
    const auto rendered = ZephRender::render (processor, ZephRender::makeDemoPhrase(), rate, 512);
    const auto n = (size_t) rendered.audio.getNumSamples();
    Render out (2 * n);
    for (int c = 0; c < 2; ++c)
        std::memcpy (out.data() + (size_t) c * n, rendered.audio.getReadPointer (c), sizeof (float) * n);
    return out;
}

std::vector<Scene> scenes()
{
    std::vector<Scene> list;
    // One scene per program, named chord-program-0, chord-program-1 and so on. The count is read
    // from a temporary processor.
    for (int program = 0; program < ZephProcessor().getNumPrograms(); ++program)
        list.push_back ({ "chord-program-" + std::to_string (program), [program]
                          { return heldChord (program, { 512 }); } });

    // The same chord as chord-program-0, in blocks that cycle through 1, 37, 16, 200, 5 and 512
    // (771 frames per cycle).
    list.push_back ({ "chord-odd-blocks", []
                      { return heldChord (0, { 1, 37, 16, 200, 5, 512 }); } });
    list.push_back ({ "automation", []
                      { return automation ({ 512 }); } });
    list.push_back ({ "automation-odd-blocks", []
                      { return automation ({ 64, 13, 480, 3 }); } });
    // Plain functions convert to the std::function member.
    list.push_back ({ "silence", silence });
    list.push_back ({ "silence-then-note", silenceThenNote });
    list.push_back ({ "mono-chord", monoChord });
    list.push_back ({ "demo-phrase", demo });
    return list;
}

/** Floats mapped onto integers in their order, so that neighbours differ by one. */
std::int64_t orderedBits (float f)
{
    // Reads the float's bits as an int32. Non-negative floats keep their bits; negative ones
    // become INT32_MIN - bits. So -0.0 and +0.0 both map to 0, and the smallest negative denormal
    // maps to -1. The result is int64 so the difference of two values cannot overflow.
    std::int32_t bits;
    std::memcpy (&bits, &f, sizeof bits);
    return bits < 0 ? (std::int64_t) INT32_MIN - bits : (std::int64_t) bits;
}

// Deletes any old file, then writes the raw floats with no header. Returns whether the write
// succeeded.
bool writeScene (const juce::File& file, const Render& samples)
{
    file.deleteFile();
    return file.replaceWithData (samples.data(), samples.size() * sizeof (float));
}

// A missing or unreadable file gives an empty Render, which compare reports as a length
// difference. Trailing bytes that do not make a whole float are dropped.
Render readScene (const juce::File& file)
{
    juce::MemoryBlock block;
    if (! file.loadFileAsData (block))
        return {};
    Render samples (block.getSize() / sizeof (float));
    std::memcpy (samples.data(), block.getData(), samples.size() * sizeof (float));
    return samples;
}

// Returns 0 when every scene matches or was written, 1 when any scene differs, and 2 when a file
// cannot be written.
int run (const juce::String& mode, const juce::File& dir)
{
    if (mode == "write")
        dir.createDirectory();

    int differing = 0;
    for (const auto& scene : scenes())
    {
        const auto file = dir.getChildFile (juce::String (scene.name) + ".f32");
        // Every scene is rendered in both modes; only what happens to the result differs.
        const auto now = scene.render();

        if (mode == "write")
        {
            if (! writeScene (file, now))
            {
                std::cerr << "cannot write " << file.getFullPathName() << "\n";
                return 2;
            }
            std::cout << scene.name << ": " << now.size() << " samples written\n";
            continue;
        }

        const auto before = readScene (file);
        std::cout << scene.name << ": ";
        // A length mismatch skips the sample comparison entirely.
        if (before.size() != now.size())
        {
            std::cout << "LENGTH DIFFERS (" << before.size() << " before, " << now.size() << " now)\n";
            ++differing;
            continue;
        }

        std::int64_t maxSteps = 0;
        double maxAbs = 0.0;
        size_t count = 0;
        for (size_t i = 0; i < now.size(); ++i)
        {
            // Compares bits rather than values. +0.0 against -0.0 therefore counts as a difference
            // (of zero steps), and two NaNs with equal bits count as equal.
            if (std::memcmp (&now[i], &before[i], sizeof (float)) == 0)
                continue;
            ++count;
            // Distance in representable floats: 1.0f against the next float above it is 1 step.
            maxSteps = std::max (maxSteps, std::abs (orderedBits (now[i]) - orderedBits (before[i])));
            maxAbs = std::max (maxAbs, std::abs ((double) now[i] - (double) before[i]));
        }

        if (count == 0)
            std::cout << "bit-identical (" << now.size() << " samples)\n";
        else
        {
            std::cout << count << " of " << now.size() << " samples differ, at most " << maxSteps
                      << " float steps (" << maxAbs << " absolute)\n";
            ++differing;
        }
    }

    // The summary line is printed only in compare mode; in write mode differing stays 0.
    if (mode == "compare")
        std::cout << (differing == 0 ? "all scenes bit-identical\n" : std::to_string (differing) + " scene(s) differ\n");
    return differing == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    // Sets up JUCE's message handling for the lifetime of the processors built below.
    juce::ScopedJuceInitialiser_GUI juce;

    // Exactly two arguments are accepted; anything else prints usage and exits with 2.
    const juce::String mode = argc == 3 ? argv[1] : "";
    if (mode != "write" && mode != "compare")
    {
        std::cerr << "usage: zeph-golden write|compare DIR\n";
        return 2;
    }

    // DIR is resolved against the current working directory.
    return run (mode, juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
}
