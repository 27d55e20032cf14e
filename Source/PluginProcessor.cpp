#include "PluginProcessor.h"

#include "PluginEditor.h"
#include "Presets.h"
#include "ZephVoice.h"
#include "kolt/syn/WavetableSet.h"

#include <cmath>

namespace
{
constexpr int numVoices = 8;
const juce::Identifier stateType { "PARAMETERS" };
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };

bool isFiniteNumber (const juce::var& value)
{
    if (! (value.isDouble() || value.isInt() || value.isInt64() || value.isBool()))
        return false;

    return std::isfinite ((double) value);
}
} // namespace

ZephProcessor::ZephProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMETERS", Params::createLayout())
{
    rawParams.morph = apvts.getRawParameterValue (Params::ID::morph);
    rawParams.lfoamt = apvts.getRawParameterValue (Params::ID::lfoamt);
    rawParams.lforate = apvts.getRawParameterValue (Params::ID::lforate);
    rawParams.detune = apvts.getRawParameterValue (Params::ID::detune);
    rawParams.cutoff = apvts.getRawParameterValue (Params::ID::cutoff);
    rawParams.reso = apvts.getRawParameterValue (Params::ID::reso);
    rawParams.envamt = apvts.getRawParameterValue (Params::ID::envamt);
    rawParams.attack = apvts.getRawParameterValue (Params::ID::attack);
    rawParams.decay = apvts.getRawParameterValue (Params::ID::decay);
    rawParams.sustain = apvts.getRawParameterValue (Params::ID::sustain);
    rawParams.release = apvts.getRawParameterValue (Params::ID::release);
    driveParam = apvts.getRawParameterValue (Params::ID::drive);
    volumeParam = apvts.getRawParameterValue (Params::ID::volume);

    synth.addSound (new ZephSound());
    for (int i = 0; i < numVoices; ++i)
        synth.addVoice (new ZephVoice (rawParams));
    synth.setNoteStealingEnabled (true);
}

void ZephProcessor::prepareToPlay (double sampleRate, int)
{
    // The wave bank allocates and computes ~2 million sines: build it here,
    // never inside the first rendered block.
    juce::ignoreUnused (kolt::syn::WavetableSet::instance());

    synth.setCurrentPlaybackSampleRate (sampleRate);

    for (int i = 0; i < synth.getNumVoices(); ++i)
        if (auto* voice = dynamic_cast<ZephVoice*> (synth.getVoice (i)))
            voice->prepare (sampleRate);

    outputStage.reset (sampleRate);
}

bool ZephProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
}

void ZephProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const int numOutputChannels = getTotalNumOutputChannels();

    buffer.clear();
    keyboardState.processNextMidiBuffer (midi, 0, buffer.getNumSamples(), true);
    synth.renderNextBlock (buffer, midi, 0, buffer.getNumSamples());
    outputStage.process (buffer,
                         driveParam->load (std::memory_order_relaxed),
                         volumeParam->load (std::memory_order_relaxed),
                         numOutputChannels);

    meterLevels.outputPeak.store (buffer.getMagnitude (0, buffer.getNumSamples()), std::memory_order_relaxed);
}

int ZephProcessor::getNumPrograms()
{
    return (int) Presets::getFactoryPresets().size();
}

void ZephProcessor::setCurrentProgram (int index)
{
    const auto& presets = Presets::getFactoryPresets();
    if (index < 0 || index >= (int) presets.size())
        return;

    currentProgram = index;

    for (const auto& [id, value] : presets[(size_t) index].values)
        if (auto* parameter = apvts.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));

    // A host that changed the program itself (VST3's program parameter) does
    // not hear of the single value changes made inside that call; this tells
    // it to read the values back.
    updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

const juce::String ZephProcessor::getProgramName (int index)
{
    const auto& presets = Presets::getFactoryPresets();
    if (index < 0 || index >= (int) presets.size())
        return {};

    return presets[(size_t) index].name;
}

void ZephProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = apvts.copyState();
    if (! state.isValid())
        return;

    juce::MemoryOutputStream stream (destData, false);
    state.writeToStream (stream);
}

void ZephProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto tree = juce::ValueTree::readFromData (data, (size_t) juce::jmax (0, sizeInBytes));

    // A tree of another type is not one of our states; ignore it whole.
    if (! tree.isValid() || ! tree.hasType (stateType))
        return;

    completeRestoredState (tree);
    apvts.replaceState (tree);
}

void ZephProcessor::completeRestoredState (juce::ValueTree& tree) const
{
    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        const auto currentValue = (double) ranged->convertFrom0to1 (ranged->getValue());
        bool named = false;

        for (auto child : tree)
        {
            if (child.getProperty (idProperty).toString() != ranged->paramID)
                continue;

            named = true;
            if (child.hasProperty (valueProperty) && ! isFiniteNumber (child.getProperty (valueProperty)))
                child.setProperty (valueProperty, currentValue, nullptr);
        }

        // The framework would give an unnamed parameter a fresh child without a
        // value and so reset it to its default; the parameter keeps its value instead.
        if (! named)
            tree.appendChild (juce::ValueTree ("PARAM", { { idProperty, ranged->paramID }, { valueProperty, currentValue } }), nullptr);
    }
}

juce::AudioProcessorEditor* ZephProcessor::createEditor()
{
    return new ZephEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZephProcessor();
}
