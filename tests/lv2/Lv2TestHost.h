#pragma once

// A small LV2 host on lilv for the plug-in's tests: it loads the built bundle
// as any host does (from its description), maps URIs, hands the plug-in its
// options and drives its ports.

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include "support/Lv2UridMap.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zeph::lv2::test
{
/** The built bundle and the fixtures folder, from the command line. */
struct Paths
{
    static std::string& bundle();
    static std::string& fixtures();
};

using UridMap = Lv2UridMap;

/** The lilv world with the built bundle loaded. */
class World
{
public:
    World();
    ~World();

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    UridMap urids;

    LilvNode* uri (const char* text) const;
};

/** A running instance: stereo output, a MIDI input sequence and the thirteen
    control ports, which the test sets directly as a host does. */
class Instance
{
public:
    Instance (World& world, double sampleRate, int32_t maxBlockLength);
    ~Instance();

    float& control (const char* symbol);

    /** Queues a MIDI message for the next run, at a frame of that run. A
        declared size shorter than the bytes leaves the rest in the event's
        padding, as a host handing on a message cut short would. */
    void midi (int64_t frame, std::initializer_list<uint8_t> bytes, uint32_t declaredSize = 0);

    /** Runs one block; the output is appended to left and right. With
        allocations given, counts the heap allocations the plug-in's run made. */
    void run (uint32_t numSamples, size_t* allocations = nullptr);

    /** The state as a host saves it (the plug-in's state and the ports). */
    LilvState* saveState();
    void restoreState (const LilvState* state);

    /** What the plug-in stores when asked for its state now. */
    std::vector<uint8_t> storedChunk();

    /** Its parameter values in real units, in table order, as that state holds them. */
    std::vector<float> values();

    std::vector<float> left, right;
    LilvInstance* instance = nullptr;

private:
    World& world;
    int32_t maxBlock;
    int32_t sequenceSize = 16384;
    std::array<LV2_Options_Option, 3> options {};
    LV2_Feature mapFeature {}, unmapFeature {}, optionsFeature {}, boundedFeature {};
    std::array<const LV2_Feature*, 5> features {};
    std::vector<float> controls;
    std::vector<float> outL, outR;
    alignas (8) std::array<uint8_t, 16384> sequence {};
    LV2_Atom_Forge forge {};
    LV2_Atom_Forge_Frame sequenceFrame {};
    bool sequenceOpen = false;

    void openSequence();
};

/** The parameter values a state saved by the processor holds, in table order. */
std::vector<float> valuesInChunk (const std::vector<uint8_t>& chunk);
} // namespace zeph::lv2::test
