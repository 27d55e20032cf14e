#include "PluginProcessor.h"

#include "PluginEditor.h"
#include "Presets.h"
#include "StateDecoder.h"
#include "ZephVoice.h"
#include "kolt/syn/WavetableSet.h"

#include <cmath>

namespace
{
const juce::Identifier stateType { "PARAMETERS" };
const juce::Identifier paramType { "PARAM" };
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };
const juce::Identifier programProperty { "program" };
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
    for (int i = 0; i < ZephSynthesiser::maxVoices; ++i)
        synth.addVoice (new ZephVoice (rawParams));
    synth.setNoteStealingEnabled (true);

    // A host may process before it prepares; until it does, the voices run at
    // the rate the output stage also assumes, rather than at none.
    setRenderRate (44100.0);

    // Built here so that no program call, from whatever thread, builds it later.
    juce::ignoreUnused (Presets::getFactoryPresets());

    blockMidi.ensureSize (midiCapacityBytes);
    lifetimeGuard->owner = this;
}

ZephProcessor::~ZephProcessor()
{
    const juce::ScopedLock lock (lifetimeGuard->lock);
    lifetimeGuard->owner = nullptr;
}

void ZephProcessor::prepareToPlay (double sampleRate, int)
{
    // The wave bank allocates and computes half a million sines: build it here,
    // never inside the first rendered block.
    juce::ignoreUnused (kolt::syn::WavetableSet::instance());

    setRenderRate (sampleRate);
    outputStage.reset (sampleRate);
}

void ZephProcessor::reset()
{
    synth.allNotesOff (0, false);
    for (int channel = 1; channel <= 16; ++channel)
    {
        synth.handleSustainPedal (channel, false);
        synth.handleSostenutoPedal (channel, false);
    }
    keyboardState.reset();
    blockMidi.clear();
    outputStage.restHistory();
}

void ZephProcessor::setRenderRate (double sampleRate)
{
    synth.setCurrentPlaybackSampleRate (sampleRate);

    for (int i = 0; i < synth.getNumVoices(); ++i)
        if (auto* voice = dynamic_cast<ZephVoice*> (synth.getVoice (i)))
            voice->prepare (sampleRate);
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
    const int numSamples = buffer.getNumSamples();

    buffer.clear();

    // The host's events and the on-screen keys are merged in a buffer of our
    // own, reserved in advance: adding to the host's buffer could allocate.
    // An empty block renders nothing, so its events wait for the next block
    // (a note-off lost there would leave a note hanging), and the keyboard's
    // queue is left for the next block too.
    if (numSamples == 0)
    {
        for (const auto event : midi)
            blockMidi.addEvent (event.getMessage(), 0);
    }
    else
    {
        blockMidi.addEvents (midi, 0, numSamples, 0);
        keyboardState.processNextMidiBuffer (blockMidi, 0, numSamples, true);
        synth.renderNextBlock (buffer, blockMidi, 0, numSamples);
        blockMidi.clear();
    }

    outputStage.process (buffer,
                         Params::readFinite (*driveParam, Params::Default::drive),
                         Params::readFinite (*volumeParam, Params::Default::volume),
                         numOutputChannels);

    meterLevels.outputPeak.store (buffer.getMagnitude (0, numSamples), std::memory_order_relaxed);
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

    // Chosen on a host's own thread (a VST3 host's program parameter), the
    // values are announced to the host before it next saves the state.
    programNeedsAnnouncing = ! isOnMessageThread();

    programChangeNotifier.notifyLater();
}

void ZephProcessor::announceProgramValuesFromMessageThread()
{
    // A VST3 host that picks the program through its program parameter on a
    // thread of its own hears of value changes only when they are announced on
    // the message thread; until then it would keep, save and compare values
    // the instrument no longer has. The host's thread waits for the
    // announcement, for a bounded time so that a busy message thread can never
    // hold it for good. The host's own thread is called back on only from the
    // message thread, never from inside this call.
    constexpr int waitMilliseconds = 500;

    auto announced = std::make_shared<juce::WaitableEvent>();
    juce::MessageManager::callAsync ([guard = lifetimeGuard, announced]
                                     {
                                         {
                                             const juce::ScopedLock lock (guard->lock);
                                             if (guard->owner != nullptr)
                                                 guard->owner->sendProgramValuesToListeners();
                                         }
                                         announced->signal(); });
    announced->wait (waitMilliseconds);
}

void ZephProcessor::sendProgramValuesToListeners()
{
    for (const auto& [id, value] : Presets::getFactoryPresets()[(size_t) currentProgram.load()].values)
        if (auto* parameter = apvts.getParameter (id))
            parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

bool ZephProcessor::isOnMessageThread()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager == nullptr || messageManager->isThisTheMessageThread()
           || messageManager->currentThreadHasLockedMessageManager();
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
    if (programNeedsAnnouncing.exchange (false) && ! isOnMessageThread())
        announceProgramValuesFromMessageThread();

    auto state = apvts.copyState();
    if (! state.isValid())
        return;

    // The program travels with the values: a host that shows the program as
    // a parameter (VST3) restores it with them and then has no reason to
    // apply a program over the restored values.
    state.setProperty (programProperty, currentProgram.load(), nullptr);

    juce::MemoryOutputStream stream (destData, false);
    state.writeToStream (stream);
}

void ZephProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto decoded = StateDecoder::decode (data, (size_t) juce::jmax (0, sizeInBytes));
    if (! decoded.has_value())
        return;

    // The restored values are what the host will read back; announcing a
    // program's values after them would only send stale values its way.
    programNeedsAnnouncing = false;
    apvts.replaceState (buildRestoredState (decoded->params));

    // The program index is restored as it was saved, without applying the
    // preset: the restored values are the user's, not the preset's.
    if (decoded->program.has_value())
    {
        const auto program = *decoded->program;
        if (program >= 0.0 && program < (double) getNumPrograms() && program == std::floor (program)
            && (int) program != currentProgram.load())
        {
            currentProgram = (int) program;
            programChangeNotifier.notifyLater();
        }
    }
}

juce::ValueTree ZephProcessor::buildRestoredState (const std::vector<StateDecoder::ParamEntry>& entries) const
{
    // A fresh tree with exactly one child per parameter: whatever else the
    // block held (other nodes, nested children, odd names) is left behind, so
    // the next save is again a clean state.
    struct Restored
    {
        const juce::RangedAudioParameter* parameter;
        double value;
        size_t position;
    };

    std::vector<Restored> restored;

    for (auto* p : getParameters())
    {
        const auto* parameter = dynamic_cast<const juce::RangedAudioParameter*> (p);
        if (parameter == nullptr)
            continue;

        const auto range = parameter->getNormalisableRange();
        const auto currentValue = (double) parameter->convertFrom0to1 (parameter->getValue());

        // A parameter the block does not name keeps its value and goes last.
        Restored entry { parameter, currentValue, entries.size() };

        for (size_t i = 0; i < entries.size(); ++i)
        {
            if (entries[i].id != parameter->paramID.toStdString())
                continue;

            // The last child naming a parameter wins, as with the framework's own restore.
            entry.position = i;
            switch (entries[i].value)
            {
                case StateDecoder::ParamEntry::Value::missing:
                    entry.value = (double) parameter->convertFrom0to1 (parameter->getDefaultValue());
                    break;
                case StateDecoder::ParamEntry::Value::number:
                    entry.value = juce::jlimit ((double) range.start, (double) range.end, entries[i].number);
                    break;
                case StateDecoder::ParamEntry::Value::notANumber:
                    entry.value = currentValue;
                    break;
            }
        }

        restored.push_back (entry);
    }

    // The restored block's order is kept, so saving it again gives the same bytes.
    std::stable_sort (restored.begin(), restored.end(), [] (const auto& a, const auto& b)
                      { return a.position < b.position; });

    juce::ValueTree state (stateType);
    for (const auto& entry : restored)
        state.appendChild (juce::ValueTree (paramType, { { idProperty, entry.parameter->paramID }, { valueProperty, entry.value } }), nullptr);

    return state;
}

juce::AudioProcessorEditor* ZephProcessor::createEditor()
{
    return new ZephEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZephProcessor();
}
