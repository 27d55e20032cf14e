// Several threads at the instrument at once, as in a real session: an audio
// thread processing without pause, a host's automation thread writing values
// and choosing programs, and the message thread saving and restoring state,
// choosing programs and opening and closing the editor. Built with
// -fsanitize=thread it shows data races; in any build it checks that the
// output stays finite and that every thread keeps making progress.

#include "PluginEditor.h"
#include "PluginProcessor.h"

#include "common/MessagePump.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <random>
#include <thread>

#include "support/WindowManagerAtoms.h"

namespace
{
// Shared by all three threads; each field is atomic so it is read and written without a lock, and
// main sets stop once to end both worker loops.
struct Counters
{
    std::atomic<long long> blocks { 0 };
    std::atomic<long long> automationWrites { 0 };
    std::atomic<int> nonFiniteBlocks { 0 };
    std::atomic<bool> stop { false };
};

void audioThread (ZephProcessor& processor, Counters& counters)
{
    constexpr int blockSize = 256;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::mt19937 random (7);

    while (! counters.stop.load())
    {
        // About one block in four gets a note-on at a random key from 40 to 79 and a random sample
        // offset. Note-offs are drawn on their own, so some release keys that are not sounding.
        if (random() % 4 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 40 + (int) (random() % 40), 0.8f), (int) (random() % blockSize));
        if (random() % 4 == 0)
            midi.addEvent (juce::MidiMessage::noteOff (1, 40 + (int) (random() % 40)), (int) (random() % blockSize));

        processor.processBlock (buffer, midi);
        // Cleared after each block so the same events are not played again in the next one.
        midi.clear();

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                if (! std::isfinite (buffer.getSample (ch, i)))
                {
                    ++counters.nonFiniteBlocks;
                    // Setting ch past the last channel and breaking ends both loops, so a block
                    // counts once however many of its samples are bad.
                    ch = 2;
                    break;
                }
        ++counters.blocks;
    }
}

void automationThread (ZephProcessor& processor, Counters& counters)
{
    std::mt19937 random (11);
    auto& params = processor.getParameters();

    while (! counters.stop.load())
    {
        auto* p = params[(int) (random() % (unsigned) params.size())];
        p->beginChangeGesture();
        // A random normalised value from 0 to 1, wrapped in a gesture as a host wraps its
        // automation.
        p->setValueNotifyingHost (std::uniform_real_distribution<float> (0.0f, 1.0f) (random));
        p->endChangeGesture();

        // Hosts also choose programs from their own threads.
        if (random() % 200 == 0)
            processor.setCurrentProgram ((int) (random() % (unsigned) processor.getNumPrograms()));

        ++counters.automationWrites;
        // The pause holds this thread to about 5000 writes a second, at most.
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
}
} // namespace

int main (int argc, char** argv)
{
    // The run length in seconds, 20 by default. A non-numeric argument gives 0, so the loop below
    // never runs, restores stays 0 and the run fails.
    const double seconds = argc > 1 ? std::atof (argv[1]) : 20.0;

    // Created before JUCE starts, so the editor windows find the atoms on a display without a
    // window manager.
    WindowManagerAtoms atoms;
    juce::ScopedJuceInitialiser_GUI juce;
    auto processor = std::make_unique<ZephProcessor>();
    // No inputs, two outputs, 48 kHz and 256-sample blocks, matching the audio thread's buffer.
    // This is prepared before either thread starts.
    processor->setPlayConfigDetails (0, 2, 48000.0, 256);
    processor->prepareToPlay (48000.0, 256);

    Counters counters;
    std::thread audio (audioThread, std::ref (*processor), std::ref (counters));
    std::thread automation (automationThread, std::ref (*processor), std::ref (counters));

    std::mt19937 random (3);
    int restores = 0, programChanges = 0, editorsOpened = 0;
    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;

    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        processor->setCurrentProgram ((int) (random() % (unsigned) processor->getNumPrograms()));
        ++programChanges;
        // Restores the state saved before the program change, while the other threads keep playing
        // and writing.
        processor->setStateInformation (state.getData(), (int) state.getSize());
        ++restores;

        if (random() % 3 == 0)
        {
            // One round in three opens the editor and pumps messages with it on screen. The
            // unique_ptr destroys the editor at the end of this block.
            std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
            editor->addToDesktop (0);
            editor->setVisible (true);
            ++editorsOpened;
            kolt::pumpMessagesFor (150);
        }
        else
        {
            kolt::pumpMessagesFor (30);
        }
    }

    // Both threads are joined before the processor is destroyed, so neither can touch it
    // afterwards.
    counters.stop = true;
    audio.join();
    automation.join();
    kolt::pumpMessagesFor (50);
    processor.reset();

    std::printf ("%.0f s: %lld blocks, %lld automation writes, %d restores, %d program changes, %d editors opened\n",
                 seconds, counters.blocks.load(), counters.automationWrites.load(), restores, programChanges,
                 editorsOpened);

    if (counters.nonFiniteBlocks.load() > 0)
    {
        std::printf ("%d blocks had samples that were not finite\n", counters.nonFiniteBlocks.load());
        return 1;
    }
    // Every counter must have moved, or one thread was starved for the whole run.
    if (counters.blocks.load() == 0 || counters.automationWrites.load() == 0 || restores == 0)
    {
        std::printf ("a thread made no progress\n");
        return 1;
    }
    return 0;
}
