#include "lv2/Lv2Plugin.h"
#include "lv2/Lv2Support.h"

#include "StateDecoder.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace zeph::lv2
{
namespace
{
    /** Blocks are rendered in pieces of at most this many samples when the
        host does not say how long its blocks can be. */
    constexpr int defaultMaxBlockSize = 1024;
    constexpr int largestMaxBlockSize = 8192;

    int maxBlockSizeFrom (const LV2_Options_Option* options, const LV2_URID_Map& map) noexcept
    {
        if (options == nullptr)
            return defaultMaxBlockSize;

        const auto key = map.map (map.handle, LV2_BUF_SIZE__maxBlockLength);
        const auto intType = map.map (map.handle, LV2_ATOM__Int);

        for (auto* option = options; option->key != 0; ++option)
            if (option->key == key && option->type == intType && option->size == sizeof (int32_t) && option->value != nullptr)
            {
                int32_t length = 0;
                std::memcpy (&length, option->value, sizeof length);
                if (length > 0)
                    return std::min (length, (int32_t) largestMaxBlockSize);
            }

        return defaultMaxBlockSize;
    }

    /** The bytes a MIDI buffer spends on one event besides its data. */
    constexpr size_t midiEventHeaderBytes = sizeof (int32_t) + sizeof (uint16_t);
} // namespace

Plugin::Urids::Urids (const LV2_URID_Map& map)
    : atomSequence (map.map (map.handle, LV2_ATOM__Sequence)),
      atomChunk (map.map (map.handle, LV2_ATOM__Chunk)),
      atomString (map.map (map.handle, LV2_ATOM__String)),
      atomInt (map.map (map.handle, LV2_ATOM__Int)),
      midiEvent (map.map (map.handle, LV2_MIDI__MidiEvent)),
      state (map.map (map.handle, stateKey)),
      frameworkState (map.map (map.handle, frameworkStateKey)),
      frameworkProgram (map.map (map.handle, frameworkProgramKey))
{
}

std::unique_ptr<Plugin> Plugin::create (double sampleRate, const LV2_Feature* const* features)
{
    const auto* map = featureData<const LV2_URID_Map*> (features, LV2_URID__map);
    if (map == nullptr || ! (sampleRate > 0.0))
        return nullptr;

    const auto* options = featureData<const LV2_Options_Option*> (features, LV2_OPTIONS__options);
    return std::unique_ptr<Plugin> (new Plugin (sampleRate, *map, maxBlockSizeFrom (options, *map)));
}

Plugin::Plugin (double rate, const LV2_URID_Map& map, int maxBlock)
    : sampleRate (rate), maxBlockSize (maxBlock), urids (map)
{
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_LV2;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    processor = std::make_unique<ZephProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    processor->setRateAndBufferSizeDetails (sampleRate, maxBlockSize);

    for (int i = 0; i < Params::numParameters; ++i)
    {
        parameters[(size_t) i] = dynamic_cast<juce::AudioParameterFloat*> (processor->apvts.getParameter (Params::specs[i].id));
        jassert (parameters[(size_t) i] != nullptr);
    }

    renderBuffer.setSize (processor->getTotalNumOutputChannels(), maxBlockSize);
    midi.ensureSize (midiCapacityBytes);
}

Plugin::~Plugin()
{
    // The processor's timer and asynchronous updates run on the message
    // thread, and a host may clean up on any thread: the processor goes
    // while the message thread is held between two messages, never in the
    // middle of one of its callbacks.
    const juce::MessageManagerLock messageThreadHeld;
    processor.reset();
}

void Plugin::connectPort (uint32_t port, void* data) noexcept
{
    if (isControlPort (port))
        controlPorts[port - firstControlPort] = static_cast<const float*> (data);
    else if (port == audioOutLeftPort || port == audioOutRightPort)
        audioOut[port - audioOutLeftPort] = static_cast<float*> (data);
    else if (port == midiInPort)
        midiIn = static_cast<const LV2_Atom_Sequence*> (data);
}

void Plugin::activate()
{
    // Activated again after a deactivation, the instrument starts afresh.
    processor->prepareToPlay (sampleRate, maxBlockSize);
    processor->reset();
}

void Plugin::run (uint32_t numSamples) noexcept
{
    if (controlPortsNeedAdopting.exchange (false, std::memory_order_acquire))
        adoptControlPorts();
    else
        applyChangedControlPorts();

    const auto numChannels = renderBuffer.getNumChannels();
    uint32_t start = 0;

    // A block longer than the processor was prepared for is rendered in
    // pieces; an empty one still hands its MIDI on, as the processor keeps
    // it for the next block.
    do
    {
        const auto length = std::min (numSamples - start, (uint32_t) maxBlockSize);
        const auto end = start + length;

        collectMidi (start, end, end == numSamples);

        juce::AudioBuffer<float> piece (renderBuffer.getArrayOfWritePointers(), numChannels, (int) length);
        processor->processBlock (piece, midi);
        midi.clear();

        for (int channel = 0; channel < 2; ++channel)
            if (auto* out = audioOut[channel])
                std::memcpy (out + start, renderBuffer.getReadPointer (std::min (channel, numChannels - 1)), length * sizeof (float));

        start = end;
    } while (start < numSamples);
}

void Plugin::applyChangedControlPorts() noexcept
{
    for (size_t i = 0; i < controlPorts.size(); ++i)
    {
        const auto* port = controlPorts[i];
        if (port == nullptr)
            continue;

        const float value = *port;
        const auto bits = bitsOf (value);
        if (controlSeen[i] && bits == lastControlBits[i])
            continue;

        controlSeen[i] = true;
        lastControlBits[i] = bits;

        if (consumePortEcho (i, bits))
            continue;

        // A port holding something that is not a number means the default,
        // as a parameter holding one does.
        auto& parameter = *parameters[i];
        const float real = std::isfinite (value) ? value : Params::specs[i].defaultValue;
        const float normalised = parameter.convertTo0to1 (real);

        if (normalised != static_cast<const juce::AudioProcessorParameter&> (parameter).getValue())
            parameter.setValueNotifyingHost (normalised);
    }
}

void Plugin::expectPortEcho (int index, float value) noexcept
{
    auto& echoes = portEchoes[(size_t) index];
    const auto written = echoes.written.load (std::memory_order_relaxed);

    // With the queue full the host is not taking the UI's writes; the value
    // is then applied when it comes, as any host change is.
    if (written - echoes.consumed.load (std::memory_order_acquire) >= PortEchoes::capacity)
        return;

    echoes.bits[written % PortEchoes::capacity].store (bitsOf (value), std::memory_order_relaxed);
    echoes.written.store (written + 1, std::memory_order_release);
}

bool Plugin::consumePortEcho (size_t index, uint32_t bits) noexcept
{
    auto& echoes = portEchoes[index];
    const auto written = echoes.written.load (std::memory_order_acquire);

    for (auto position = echoes.consumed.load (std::memory_order_relaxed); position != written; ++position)
    {
        if (echoes.bits[position % PortEchoes::capacity].load (std::memory_order_relaxed) == bits)
        {
            // Writes older than this one were passed over by the host.
            echoes.consumed.store (position + 1, std::memory_order_release);
            return true;
        }
    }

    return false;
}

void Plugin::adoptControlPorts() noexcept
{
    for (size_t i = 0; i < controlPorts.size(); ++i)
    {
        if (const auto* port = controlPorts[i])
        {
            controlSeen[i] = true;
            lastControlBits[i] = bitsOf (*port);
        }
    }
}

void Plugin::collectMidi (uint32_t chunkStart, uint32_t chunkEnd, bool lastChunk) noexcept
{
    if (midiIn == nullptr || midiIn->atom.type != urids.atomSequence)
        return;

    const auto lastPosition = (int64_t) std::max (chunkStart, chunkEnd == 0 ? 0u : chunkEnd - 1) - (int64_t) chunkStart;

    LV2_ATOM_SEQUENCE_FOREACH (midiIn, event)
    {
        if (event->body.type != urids.midiEvent)
            continue;

        // Events stamped before the block go first, those after it last.
        const auto frame = event->time.frames;
        const bool inPiece = (frame >= (int64_t) chunkStart || chunkStart == 0)
                             && (frame < (int64_t) chunkEnd || lastChunk);
        if (! inPiece)
            continue;

        // The instrument plays whole channel messages; system exclusive is
        // not for it, a message cut short is dropped rather than read past
        // its end, and a buffer that is full drops the rest rather than grow
        // on the audio thread.
        const auto size = (size_t) event->body.size;
        const auto* bytes = static_cast<const uint8_t*> (LV2_ATOM_BODY_CONST (&event->body));
        if (size == 0 || size > 3 || bytes[0] < 0x80 || bytes[0] >= 0xf0
            || (int) size != juce::MidiMessage::getMessageLengthFromFirstByte (bytes[0])
            || (size_t) midi.data.size() + midiEventHeaderBytes + size > (size_t) midiCapacityBytes)
            continue;

        const auto position = std::clamp (frame - (int64_t) chunkStart, (int64_t) 0, lastPosition);
        midi.addEvent (bytes, (int) size, (int) position);
    }
}

LV2_State_Status Plugin::save (LV2_State_Store_Function store, LV2_State_Handle handle)
{
    juce::MemoryBlock block;
    processor->getStateInformation (block);
    if (block.isEmpty())
        return LV2_STATE_ERR_UNKNOWN;

    return store (handle, urids.state, block.getData(), block.getSize(), urids.atomChunk,
                  LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status Plugin::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    size_t size = 0;
    uint32_t type = 0;
    uint32_t flags = 0;

    // A state the processor would not take leaves everything as it was, the
    // host's ports included, and the host hears that it failed.
    const auto restoreBytes = [this] (const void* data, size_t numBytes)
    {
        if (numBytes > StateDecoder::maxBlockSize || ! StateDecoder::decode (data, numBytes).has_value())
            return false;
        processor->setStateInformation (data, (int) numBytes);
        return true;
    };

    if (const auto* data = retrieve (handle, urids.state, &size, &type, &flags))
    {
        if (type != urids.atomChunk)
            return LV2_STATE_ERR_BAD_TYPE;
        if (! restoreBytes (data, size))
            return LV2_STATE_ERR_UNKNOWN;
    }
    else if (const auto* text = static_cast<const char*> (retrieve (handle, urids.frameworkState, &size, &type, &flags)))
    {
        if (type != urids.atomString)
            return LV2_STATE_ERR_BAD_TYPE;

        // The framework's text takes about four characters for three bytes.
        constexpr size_t longestText = StateDecoder::maxBlockSize / 3 * 4 + 64;
        juce::MemoryBlock block;
        if (size > longestText
            || ! block.fromBase64Encoding (juce::String::fromUTF8 (text, (int) strnlen (text, size)))
            || ! restoreBytes (block.getData(), block.getSize()))
            return LV2_STATE_ERR_UNKNOWN;
    }
    else if (const auto* program = retrieve (handle, urids.frameworkProgram, &size, &type, &flags))
    {
        if (type != urids.atomInt || size != sizeof (int32_t))
            return LV2_STATE_ERR_BAD_TYPE;

        int32_t index = 0;
        std::memcpy (&index, program, sizeof index);
        if (index < 0 || index >= processor->getNumPrograms())
            return LV2_STATE_ERR_UNKNOWN;
        processor->setCurrentProgram (index);
    }
    else
    {
        return LV2_STATE_ERR_NO_PROPERTY;
    }

    // The host's ports still hold what they held before: they must not undo
    // the restored values in the next run. A port the host changes after
    // this reaches its parameter as usual.
    controlPortsNeedAdopting.store (true, std::memory_order_release);
    return LV2_STATE_SUCCESS;
}

const LV2_Descriptor& Plugin::descriptor() noexcept
{
    static const LV2_State_Interface stateInterface {
        [] (LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t, const LV2_Feature* const*)
        { return static_cast<Plugin*> (instance)->save (store, handle); },
        [] (LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t, const LV2_Feature* const*)
        { return static_cast<Plugin*> (instance)->restore (retrieve, handle); }
    };

    static const LV2_Descriptor descriptor {
        pluginUri,
        [] (const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const* features) -> LV2_Handle
        {
            try
            {
                return Plugin::create (sampleRate, features).release();
            }
            catch (...)
            {
                return nullptr;
            }
        },
        [] (LV2_Handle instance, uint32_t port, void* data) { static_cast<Plugin*> (instance)->connectPort (port, data); },
        [] (LV2_Handle instance) { static_cast<Plugin*> (instance)->activate(); },
        [] (LV2_Handle instance, uint32_t numSamples) { static_cast<Plugin*> (instance)->run (numSamples); },
        [] (LV2_Handle) {},
        [] (LV2_Handle instance) { delete static_cast<Plugin*> (instance); },
        [] (const char* uri) -> const void*
        {
            return std::strcmp (uri, LV2_STATE__interface) == 0 ? &stateInterface : nullptr;
        }
    };

    return descriptor;
}
} // namespace zeph::lv2
