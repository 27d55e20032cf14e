/*
 * Checks that a ZephProcessor built for the LV2 wrapper tells its listeners the current value of
 * every parameter after prepare, state restore and a program change. It also checks that other
 * wrapper types report only the values that actually changed, and that resending the values makes
 * no allocations once it has run once. AnnouncementRecorder plays the host by listening to the
 * processor. hostActions supplies the three host calls, and each test runs each action on a fresh
 * processor with a fresh recorder.
 */
#include "Lv2Host.h"
#include "PluginProcessor.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace
{
/** Stands in for a format wrapper: records the last value announced for each
    parameter index, as JUCE's LV2 wrapper does before its next run. */
struct AnnouncementRecorder final : juce::AudioProcessorListener
{
    // The map keeps one entry per index, so a parameter announced twice counts once, and the size
    // of the map is the number of distinct parameters announced.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { announced[index] = value; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::map<int, float> announced;
};

std::unique_ptr<ZephProcessor> makeProcessorFor (juce::AudioProcessor::WrapperType wrapper)
{
    // The wrapper type has to be set before construction because the new processor reads it then.
    // It is reset afterwards so that processors made later are not tagged with it.
    juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
    auto processor = std::make_unique<ZephProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

/** A saved state in which only the cutoff differs from the defaults. */
juce::MemoryBlock stateWithOnlyCutoffChanged()
{
    auto source = makeProcessorFor (juce::AudioProcessor::wrapperType_Undefined);
    auto* cutoff = source->apvts.getParameter (Params::ID::cutoff);
    // The call takes a normalised value, so 1234 is first mapped into the parameter's 0 to 1
    // range.
    cutoff->setValueNotifyingHost (cutoff->convertTo0to1 (1234.0f));
    juce::MemoryBlock block;
    source->getStateInformation (block);
    return block;
}

struct HostAction
{
    const char* name;
    std::function<void (ZephProcessor&)> run;
};

std::vector<HostAction> hostActions()
{
    // The state is built once and the restore lambda captures a copy, so every run of that action
    // restores the same block.
    const auto state = stateWithOnlyCutoffChanged();
    // Program 3 ("Wobble") names five of the thirteen parameters.
    return {
        { "prepare", [] (ZephProcessor& p)
          { p.prepareToPlay (48000.0, 512); } },
        { "restore", [state] (ZephProcessor& p)
          { p.setStateInformation (state.getData(), (int) state.getSize()); } },
        { "program", [] (ZephProcessor& p)
          { p.setCurrentProgram (3); } },
    };
}
} // namespace

TEST (Lv2Host, EveryParameterValueReachesTheLv2WrapperAfterPrepareRestoreAndProgram)
{
    for (const auto& action : hostActions())
    {
        SCOPED_TRACE (action.name);
        auto processor = makeProcessorFor (juce::AudioProcessor::wrapperType_LV2);
        AnnouncementRecorder recorder;
        processor->addListener (&recorder);

        action.run (*processor);

        const auto& parameters = processor->getParameters();
        // This check is fatal because the operator[] lookups below would insert a zero for any
        // index that was never announced.
        ASSERT_EQ (recorder.announced.size(), (size_t) parameters.size());
        for (auto* parameter : parameters)
            EXPECT_EQ (recorder.announced[parameter->getParameterIndex()], parameter->getValue())
                << parameter->getName (64);

        processor->removeListener (&recorder);
    }
}

TEST (Lv2Host, OtherFormatsHearOnlyTheValuesThatChanged)
{
    // In VST3 or the Standalone an announcement is an edit: the host would
    // record automation the user never made.
    const std::map<std::string, size_t> changedBy { { "prepare", 0 }, { "restore", 1 } };

    for (const auto wrapper : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_Standalone,
                                juce::AudioProcessor::wrapperType_Undefined })
    {
        for (const auto& action : hostActions())
        {
            // Actions missing from the map are skipped for these formats; here that is the program
            // change.
            if (changedBy.count (action.name) == 0)
                continue;

            SCOPED_TRACE (std::string (action.name) + " in " + juce::AudioProcessor::getWrapperTypeDescription (wrapper));
            auto processor = makeProcessorFor (wrapper);
            AnnouncementRecorder recorder;
            processor->addListener (&recorder);

            action.run (*processor);

            // Prepare should announce nothing. Restore should announce exactly one value, the
            // cutoff, since only the cutoff differs from the defaults.
            EXPECT_EQ (recorder.announced.size(), changedBy.at (action.name));
            processor->removeListener (&recorder);
        }
    }
}

TEST (Lv2Host, ResendingTheValuesDoesNotAllocate)
{
    auto processor = makeProcessorFor (juce::AudioProcessor::wrapperType_LV2);
    AnnouncementRecorder recorder;
    processor->addListener (&recorder);
    // The first call stays outside the counter, so any allocation on first use is not counted and
    // only the second call must allocate nothing.
    Lv2Host::resendParameterValues (*processor);

    const ScopedAllocationCounter allocations;
    Lv2Host::resendParameterValues (*processor);
    EXPECT_EQ (allocations.count(), 0u);

    processor->removeListener (&recorder);
}
