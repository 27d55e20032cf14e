#pragma once

#include "PluginProcessor.h"
#include "lv2/Lv2MessageLoop.h"
#include "lv2/Lv2Ports.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <atomic>
#include <memory>

namespace zeph::lv2
{
/** One LV2 instance of the instrument: the processor, fed from the host's
    ports.

    Each control port is one parameter in its real units. A port's value
    reaches its parameter at the start of the first run after the host has
    changed it; ports the host has not touched leave their parameters alone,
    so that the editor, a program or a restored state are not undone by
    values the host merely still holds. */
class Plugin final
{
public:
    /** Nothing when the host does not map URIs, which the plug-in needs to
        read MIDI and to save its state. */
    static std::unique_ptr<Plugin> create (double sampleRate, const LV2_Feature* const* features);

    ~Plugin();

    void connectPort (uint32_t port, void* data) noexcept;
    void activate();
    void run (uint32_t numSamples) noexcept;

    LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    /** The processor as the UI reaches it. Its plain framework interface:
        whoever holds the instance handle (the UI, through instance-access)
        calls into this binary's code through it and nothing else. */
    juce::AudioProcessor& getProcessor() noexcept { return *processor; }

    /** Told by the UI just before it writes a value to a control port: when
        the host hands that value back, it is the UI's own write coming home,
        and the parameter, which may have moved on since (a knob still being
        dragged), keeps its value. */
    void expectPortEcho (int index, float value) noexcept;

    /** The parameter behind a control port (0 = the table's first). */
    juce::AudioParameterFloat& getParameter (int index) const noexcept { return *parameters[(size_t) index]; }

    static const LV2_Descriptor& descriptor() noexcept;

private:
    Plugin (double sampleRate, const LV2_URID_Map& map, int maxBlockSize);

    void applyChangedControlPorts() noexcept;
    bool consumePortEcho (size_t index, uint32_t bits) noexcept;
    void adoptControlPorts() noexcept;
    void collectMidi (uint32_t chunkStart, uint32_t chunkEnd, bool lastChunk) noexcept;

    struct Urids
    {
        explicit Urids (const LV2_URID_Map& map);

        LV2_URID atomSequence, atomChunk, atomString, atomInt, midiEvent;
        LV2_URID state, frameworkState, frameworkProgram;
    };

    // The framework's message loop runs on a thread of its own while no UI
    // drives it; the UI makes the host's UI thread the message thread.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    PluginMessageThread messageThread;

    const double sampleRate;
    const int maxBlockSize;
    const Urids urids;
    std::unique_ptr<ZephProcessor> processor;
    std::array<juce::AudioParameterFloat*, (size_t) Params::numParameters> parameters {};

    std::array<const float*, (size_t) Params::numParameters> controlPorts {};
    std::array<uint32_t, (size_t) Params::numParameters> lastControlBits {};
    std::array<bool, (size_t) Params::numParameters> controlSeen {};

    /** The values the UI has written to each port and the host has not yet
        handed back, oldest first: one writer (the UI thread), one reader
        (run). A host may skip some of them, passing on only the latest. */
    struct PortEchoes
    {
        static constexpr uint32_t capacity = 16;
        std::array<std::atomic<uint32_t>, capacity> bits {};
        std::atomic<uint32_t> written { 0 }, consumed { 0 };
    };
    std::array<PortEchoes, (size_t) Params::numParameters> portEchoes;

    /** Set by a restore: the next run takes the ports' values as they are. */
    std::atomic<bool> controlPortsNeedAdopting { false };

    float* audioOut[2] {};
    const LV2_Atom_Sequence* midiIn = nullptr;

    juce::AudioBuffer<float> renderBuffer;
    juce::MidiBuffer midi;
    static constexpr int midiCapacityBytes = 64 * 1024;
};
} // namespace zeph::lv2
