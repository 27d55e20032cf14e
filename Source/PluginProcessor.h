#pragma once

#include "MeterLevels.h"
#include "OutputStage.h"
#include "Params.h"
#include "StateDecoder.h"
#include "ZephSynthesiser.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/** The instrument: eight voices of morphing wavetable sound through a drive and
    volume stage, thirteen parameters and seven factory programs. */
class ZephProcessor final : public juce::AudioProcessor
{
public:
    ZephProcessor();
    ~ZephProcessor() override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}

    /** Forgets what was played: every voice silent at once, the pedals up,
        the on-screen keys released and events held over from an empty block
        dropped. Hosts call it when they switch the instrument off and on, so
        that a note whose note-off never came does not sound on. */
    void reset() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return "KOLT ZEPH"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    /** The longest release a note can have. */
    double getTailLengthSeconds() const override { return 8.0; }

    int getNumPrograms() override;
    int getCurrentProgram() override { return currentProgram.load(); }
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    juce::AudioProcessorValueTreeState apvts;
    RawParams rawParams;
    ZephSynthesiser synth;
    juce::MidiKeyboardState keyboardState;

private:
    /** The state tree to hand to the parameter state for a decoded block:
        one child per parameter, values clamped to their ranges; a value that
        is not a finite number keeps the parameter's current value, a missing
        one gives its default, an unnamed parameter keeps its value. */
    juce::ValueTree buildRestoredState (const std::vector<StateDecoder::ParamEntry>& entries) const;

    // Room for a few thousand events per block before the buffer would grow.
    static constexpr int midiCapacityBytes = 64 * 1024;
    juce::MidiBuffer blockMidi;

    std::atomic<float>* driveParam = nullptr;
    std::atomic<float>* volumeParam = nullptr;
    OutputStage outputStage;

public:
    MeterLevels meterLevels;

    /** True on the message thread, or where the message thread is locked. */
    static bool isOnMessageThread();

private:
    void setRenderRate (double sampleRate);
    void announceProgramValuesFromMessageThread();
    void sendProgramValuesToListeners();

    // Hosts may change programs on any thread while the editor reads the index.
    std::atomic<int> currentProgram { 0 };

    std::atomic<bool> programNeedsAnnouncing { false };

    /** Tells the host that the program changed, from the message loop: the
        change is often made inside a call the host is making into the
        instrument, where a host may hold a lock that its own handling of the
        news takes again. */
    class ProgramChangeNotifier final : private juce::AsyncUpdater
    {
    public:
        explicit ProgramChangeNotifier (juce::AudioProcessor& processorToNotify)
            : processor (processorToNotify)
        {}
        ~ProgramChangeNotifier() override { cancelPendingUpdate(); }

        void notifyLater() { triggerAsyncUpdate(); }

    private:
        void handleAsyncUpdate() override { processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withProgramChanged (true)); }

        juce::AudioProcessor& processor;
    };

    // Lets work posted to the message thread find out whether this processor
    // still exists when it runs.
    struct LifetimeGuard
    {
        juce::CriticalSection lock;
        ZephProcessor* owner = nullptr;
    };
    std::shared_ptr<LifetimeGuard> lifetimeGuard = std::make_shared<LifetimeGuard>();

    // Last, so that no notification is delivered while the rest is torn down.
    ProgramChangeNotifier programChangeNotifier { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZephProcessor)
};
