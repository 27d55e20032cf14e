// Loads the built VST3 and LV2 bundles through JUCE's plug-in hosting, as a
// DAW would, and checks what a host sees and hears.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include "support/WindowManagerAtoms.h"

#include <cmath>

namespace
{
juce::String vst3Bundle, lv2Bundle;

const char* const expectedNames[] = { "Morph", "LFO Amt", "LFO Rate", "Detune", "Cutoff", "Resonance", "Env Amount",
                                      "Attack", "Decay", "Sustain", "Release", "Drive", "Volume" };

class HostedInstrument : public testing::TestWithParam<const char*>
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 512;

    void SetUp() override
    {
        formats.addDefaultFormats();
        ASSERT_NE (vst3Bundle, "") << "pass --vst3=<bundle>";
        ASSERT_NE (lv2Bundle, "") << "pass --lv2=<bundle>";
    }

    juce::AudioPluginFormat& format()
    {
        for (auto* f : formats.getFormats())
            if (f->getName() == GetParam())
                return *f;
        throw std::runtime_error ("format not compiled into the host");
    }

    juce::PluginDescription describe()
    {
        auto& f = format();
        juce::String identifier = vst3Bundle;

        if (f.getName() == "LV2")
        {
            const auto uris = f.searchPathsForPlugins (juce::FileSearchPath (juce::File (lv2Bundle).getParentDirectory().getFullPathName()), true, false);
            EXPECT_TRUE (uris.contains ("https://kolt.audio/plugins/zeph")) << uris.joinIntoString (", ");
            identifier = "https://kolt.audio/plugins/zeph";
        }

        juce::OwnedArray<juce::PluginDescription> found;
        f.findAllTypesForFile (found, identifier);
        if (found.isEmpty())
            throw std::runtime_error ("no plug-in found in " + identifier.toStdString());
        return *found[0];
    }

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        auto instance = formats.createPluginInstance (describe(), rate, blockSize, error);
        if (instance == nullptr)
            throw std::runtime_error ("failed to load: " + error.toStdString());

        instance->enableAllBuses();
        instance->setRateAndBufferSizeDetails (rate, blockSize);
        instance->prepareToPlay (rate, blockSize);
        return instance;
    }

    static std::vector<juce::AudioProcessorParameter*> automatable (juce::AudioPluginInstance& instance)
    {
        // VST3 adds about two thousand non-automatable MIDI CC parameters so
        // that pitch bend and pedals reach the instrument; they are not ours.
        // Both wrappers also add the host's bypass switch, and VST3 a
        // "Program" parameter that carries the factory programs.
        std::vector<juce::AudioProcessorParameter*> result;
        for (auto* p : instance.getParameters())
            if (p->isAutomatable() && ! p->isMetaParameter() && p != instance.getBypassParameter() && p->getName (100) != "Program")
                result.push_back (p);
        return result;
    }

    static juce::AudioProcessorParameter* byName (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (auto* p : automatable (instance))
            if (p->getName (100) == name)
                return p;
        return nullptr;
    }

    /** One silent block: LV2 hands parameter changes and programs to the
        plug-in inside its run call, as real hosts do while playing. */
    static void processOneBlock (juce::AudioPluginInstance& instance)
    {
        juce::AudioBuffer<float> buffer (juce::jmax (2, instance.getTotalNumOutputChannels()), blockSize);
        juce::MidiBuffer midi;
        buffer.clear();
        instance.processBlock (buffer, midi);

        // JUCE's VST3 host passes changes to the edit controller (where program
        // changes are applied) from a 60 Hz timer.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }

    /** Plays a chord for a second; returns the peak, or -1 when a sample was not finite. */
    static float playChord (juce::AudioPluginInstance& instance)
    {
        juce::AudioBuffer<float> buffer (juce::jmax (2, instance.getTotalNumOutputChannels()), blockSize);
        float peak = 0.0f;

        for (int block = 0; block < (int) (rate / blockSize); ++block)
        {
            juce::MidiBuffer midi;
            if (block == 0)
                for (int note : { 48, 55, 60, 64 })
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);

            buffer.clear();
            instance.processBlock (buffer, midi);

            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < blockSize; ++i)
                {
                    const float s = buffer.getSample (c, i);
                    if (! std::isfinite (s))
                        return -1.0f;
                    peak = std::max (peak, std::abs (s));
                }
        }
        return peak;
    }

    /** VST3's "Program" parameter is discrete: a host may hold any value of
        it, and the wrapper picks the program this value falls in. */
    static int programIndexFor (float normalisedValue)
    {
        constexpr int numPrograms = 7;
        return juce::jmin (numPrograms - 1, (int) (normalisedValue * numPrograms));
    }

    juce::AudioPluginFormatManager formats;
};
} // namespace

TEST_P (HostedInstrument, ListsTheThirteenParametersInOrder)
{
    auto instance = load();
    EXPECT_EQ (instance->getName(), "KOLT ZEPH");
    EXPECT_TRUE (instance->acceptsMidi());

    const auto params = automatable (*instance);
    ASSERT_EQ (params.size(), 13u);

    // Both formats list them in the instrument's order: the VST3 by index,
    // the LV2 by control port.
    for (size_t i = 0; i < params.size(); ++i)
        EXPECT_EQ (params[i]->getName (100), expectedNames[i]);

    // VST3 carries the instrument's value texts; an LV2 control port has no
    // such channel, and JUCE's LV2 host shows its value in the port's units.
    struct Text
    {
        const char* name;
        const char* vst3Text;
        const char* lv2Text;
    };
    const bool isVst3 = juce::String (GetParam()) == "VST3";
    for (const auto& t : { Text { "Morph", "60 %", "0.6" },
                           Text { "Cutoff", "10.00 kHz", "10000" },
                           Text { "Decay", "400 ms", "0.4" },
                           Text { "Volume", "-9.0 dB", "-9" } })
    {
        auto* p = byName (*instance, t.name);
        ASSERT_NE (p, nullptr) << t.name;
        EXPECT_EQ (p->getCurrentValueAsText(), isVst3 ? t.vst3Text : t.lv2Text) << t.name;
    }
}

TEST_P (HostedInstrument, PlaysAChordWithFiniteNonSilentAudio)
{
    auto instance = load();
    const float peak = playChord (*instance);
    EXPECT_GT (peak, 0.01f);
    EXPECT_LT (peak, 4.0f);
}

TEST_P (HostedInstrument, StateSavedByOneInstanceRestoresIntoAnother)
{
    auto original = load();
    const std::pair<const char*, float> changes[] = { { "Morph", 0.25f }, { "Cutoff", 0.4f }, { "Release", 0.8f }, { "Volume", 0.5f } };
    for (const auto& [name, normalised] : changes)
    {
        auto* p = byName (*original, name);
        ASSERT_NE (p, nullptr) << name;
        p->setValueNotifyingHost (normalised);
    }

    processOneBlock (*original);

    juce::MemoryBlock state;
    original->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto reopened = load();
    reopened->setStateInformation (state.getData(), (int) state.getSize());
    processOneBlock (*reopened);

    for (auto* p : automatable (*reopened))
    {
        auto* source = byName (*original, p->getName (100));
        ASSERT_NE (source, nullptr);
        // Values travel through the 0.0001 grid of each parameter.
        EXPECT_NEAR (p->getValue(), source->getValue(), 1.0e-4f) << p->getName (100);
    }
    EXPECT_NEAR (byName (*reopened, "Morph")->getValue(), 0.25f, 1.0e-4f);
}

TEST_P (HostedInstrument, ListsAndSwitchesPrograms)
{
    auto instance = load();
    ASSERT_EQ (instance->getNumPrograms(), 7);

    // VST3 keeps the factory order; JUCE's LV2 host lists the presets in the
    // order its RDF store returns them, so there only the set is ours.
    const bool isVst3 = juce::String (GetParam()) == "VST3";
    juce::StringArray names, expected { "Moving Saw", "Glass Morph", "Square Bite", "Wobble", "Vox Morph", "Deep Table", "Air Sine" };
    for (int i = 0; i < 7; ++i)
        names.add (instance->getProgramName (i));
    const int wobble = names.indexOf ("Wobble");

    if (! isVst3)
    {
        names.sort (false);
        expected.sort (false);
    }
    EXPECT_EQ (names, expected);

    auto* cutoff = byName (*instance, "Cutoff");
    ASSERT_NE (cutoff, nullptr);

    ASSERT_GE (wobble, 0);
    instance->setCurrentProgram (wobble);
    processOneBlock (*instance);

    EXPECT_EQ (cutoff->getCurrentValueAsText(), isVst3 ? "2.50 kHz" : "2500");
}

TEST_P (HostedInstrument, RestoredStateWinsOverProgramsAndValuesSetBeforeIt)
{
    // What a validator's randomised state test does: a program other than the
    // first, then every parameter the host can automate (VST3's "Program"
    // among them) set at random, saved, set at random again and restored.
    // Every value the host sees must come back, and saving again gives the
    // same bytes.
    auto instance = load();
    juce::Random random (0x48dd50f);

    std::vector<juce::AudioProcessorParameter*> hostParameters;
    for (auto* p : instance->getParameters())
        if (p->isAutomatable() && p != instance->getBypassParameter())
            hostParameters.push_back (p);
    ASSERT_GE (hostParameters.size(), 13u);

    // JUCE's VST3 host hands values to the edit controller at once, where the
    // program parameter applies its preset on the host's thread, and the
    // validator saves and compares without running audio in between. JUCE's
    // LV2 host hands values over only inside a run call.
    const bool isVst3 = juce::String (GetParam()) == "VST3";
    const auto deliver = [&]
    {
        if (! isVst3)
            processOneBlock (*instance);
    };

    const auto randomise = [&]
    {
        for (auto* p : hostParameters)
            p->setValue (random.nextFloat());
        deliver();
    };

    instance->setCurrentProgram (6);
    processOneBlock (*instance);

    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE (round);
        randomise();

        juce::MemoryBlock saved;
        instance->getStateInformation (saved);
        std::vector<float> savedValues;
        for (auto* p : hostParameters)
            savedValues.push_back (p->getValue());

        randomise();
        instance->setStateInformation (saved.getData(), (int) saved.getSize());
        deliver();

        // The host remembers the random values as it set them; the instrument
        // holds them on its 0.0001 grid, which at the bottom of the times'
        // skewed ranges is up to 0.04 of travel apart. A program (1/6 of
        // travel apart) or a preset written over a value stands out.
        for (size_t i = 0; i < hostParameters.size(); ++i)
        {
            auto* p = hostParameters[i];
            if (p->getName (100) == "Program")
                EXPECT_EQ (programIndexFor (p->getValue()), programIndexFor (savedValues[i]));
            else
                EXPECT_NEAR (p->getValue(), savedValues[i], 0.05f) << p->getName (100);
        }

        juce::MemoryBlock savedAgain;
        instance->getStateInformation (savedAgain);
        EXPECT_EQ (savedAgain, saved);
    }
}

TEST_P (HostedInstrument, OpensItsEditorInAWindow)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    auto instance = load();
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditor());
    ASSERT_NE (editor, nullptr);

    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

    // The plug-in's view reports the editor's fixed size to the host window.
    EXPECT_EQ (editor->getWidth(), 720);
    EXPECT_EQ (editor->getHeight(), 400);
    EXPECT_TRUE (editor->isOnDesktop());
    EXPECT_TRUE (editor->isShowing());

    // Closing as a host does: the editor detaches the plug-in's view while its
    // window still exists, then leaves the desktop.
    editor.reset();
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedInstrument, testing::Values ("VST3", "LV2"), [] (const auto& paramInfo)
                          { return std::string (paramInfo.param); });

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg.startsWith ("--vst3="))
            vst3Bundle = arg.fromFirstOccurrenceOf ("=", false, false);
        else if (arg.startsWith ("--lv2="))
            lv2Bundle = arg.fromFirstOccurrenceOf ("=", false, false);
    }

    WindowManagerAtoms atoms;
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
