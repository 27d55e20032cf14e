/*
 * Tests saving, restoring and program switching on the processor. The helpers save through
 * getStateInformation, restore by writing a ValueTree in the framework's binary form and handing
 * the bytes to setStateInformation, and snapshot reads all thirteen parameters in allIds order.
 * setChanged moves every parameter off its default first, so any value a restore or preset fails
 * to write stays visible. Blob assembles value-tree bytes by hand for malformed, huge or deeply
 * nested blocks. The program tests check names and the values each preset writes, and check that
 * listeners hear of a program change only after the host's call has returned.
 */
#include "PluginProcessor.h"
#include "StateDecoder.h"
#include "common/MessagePump.h"
#include "support/SynthFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <random>

namespace
{
// The order is load-bearing: setChanged and the per-index loops pair allIds[i] with
// changedValues[i], and the nesting test edits expected[0] as morph.
const char* const allIds[] = { "morph", "lfoamt", "lforate", "detune", "cutoff", "reso", "envamt",
                               "attack", "decay", "sustain", "release", "drive", "volume" };

/** One changed, in-range value per parameter, none of them a default. */
const float changedValues[] = { 0.1234f, 0.9f, 3.3f, 0.77f, 1234.5f, 0.66f, 0.05f, 2.5f, 0.003f, 0.2f, 7.1f, 0.9f, -42.5f };

juce::MemoryBlock save (ZephProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// Serialises the tree with writeToStream, so tests can hand setStateInformation trees the
// processor would never save itself.
void restore (ZephProcessor& processor, const juce::ValueTree& tree)
{
    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);
    processor.setStateInformation (stream.getData(), (int) stream.getDataSize());
}

// Shaped like a saved child: type PARAM with id and value properties. The value is a var, so a
// test can pass NaN, an infinity or a string.
juce::ValueTree paramChild (const char* id, const juce::var& value)
{
    return juce::ValueTree ("PARAM", { { "id", id }, { "value", value } });
}

// Values come back in allIds order; EXPECT_EQ on two snapshots compares every float exactly.
std::vector<float> snapshot (ZephProcessor& processor)
{
    std::vector<float> values;
    for (auto* id : allIds)
        values.push_back (getParam (processor, id));
    return values;
}

// 13 is the length of both allIds and changedValues.
void setChanged (ZephProcessor& processor)
{
    for (size_t i = 0; i < 13; ++i)
        setParam (processor, allIds[i], changedValues[i]);
}
} // namespace

// Equality here is exact, so any rounding on save or load fails, with changed values and with
// defaults alike.
TEST (ZephProcessorState, RoundTripBringsBackEveryValueExactly)
{
    ZephProcessor original;
    setChanged (original);
    const auto block = save (original);

    ZephProcessor reopened;
    reopened.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (snapshot (reopened), snapshot (original));

    ZephProcessor fresh, freshCopy;
    const auto defaults = save (fresh);
    freshCopy.setStateInformation (defaults.getData(), (int) defaults.getSize());
    EXPECT_EQ (snapshot (freshCopy), snapshot (fresh));
}

TEST (ZephProcessorState, SavedBlockIsTheParameterTreeAndReplacesOldContent)
{
    ZephProcessor processor;
    const auto clean = save (processor);
    // Eleven bytes are "PARAMETERS" plus its terminating NUL, the tree's type as the block begins.
    ASSERT_GT (clean.getSize(), 11u);
    EXPECT_EQ (std::memcmp (clean.getData(), "PARAMETERS\0", 11), 0);

    const auto tree = juce::ValueTree::readFromData (clean.getData(), clean.getSize());
    EXPECT_EQ (tree.getNumChildren(), 13);
    // attack sorts first among the thirteen IDs.
    EXPECT_EQ (tree.getChild (0).getProperty ("id").toString(), "attack"); // children in ID order

    // A large block pre-filled with 0x5a must come back equal to the clean save, so
    // getStateInformation has to replace both size and content rather than write into the front.
    juce::MemoryBlock reused (100000, true);
    reused.fillWith (0x5a);
    processor.getStateInformation (reused);
    EXPECT_EQ (reused, clean);
}

TEST (ZephProcessorState, RestoresWhatItCanAndKeepsTheRest)
{
    struct Case
    {
        const char* what;
        std::function<juce::ValueTree()> makeTree;
        // Lists only the parameters a case changes; every parameter missing from it must keep its
        // changedValues entry.
        std::map<juce::String, float> expectedChanges; // every other parameter keeps its value
    };

    const auto tree = [] (const char* type, std::initializer_list<juce::ValueTree> children)
    {
        juce::ValueTree t (type);
        for (auto c : children)
            t.appendChild (c, nullptr);
        return t;
    };

    const Case cases[] = {
        { "a tree of another type", [&]
          { return tree ("FOREIGN", { paramChild ("morph", 0.5) }); },
          {} },
        { "a tree with no children", [&]
          { return tree ("PARAMETERS", {}); },
          {} },
        { "a partial tree", [&]
          { return tree ("PARAMETERS", { paramChild ("morph", 0.25) }); },
          { { "morph", 0.25f } } },
        { "non-finite and non-numeric values",
          [&]
          {
              // Each bad value is refused alone: detune in the same tree still restores.
              return tree ("PARAMETERS",
                           { paramChild ("morph", std::numeric_limits<double>::quiet_NaN()),
                             paramChild ("cutoff", std::numeric_limits<double>::infinity()),
                             paramChild ("reso", "loud"),
                             paramChild ("detune", 0.5) });
          },
          { { "detune", 0.5f } } },
        { "a missing value means the default",
          [&]
          { return tree ("PARAMETERS", { juce::ValueTree ("PARAM", { { "id", "sustain" } }) }); },
          { { "sustain", 0.75f } } },
        { "out-of-range values are clamped",
          [&]
          { return tree ("PARAMETERS", { paramChild ("cutoff", 1.0e6), paramChild ("volume", -200) }); },
          { { "cutoff", 20000.0f }, { "volume", -60.0f } } },
        { "unknown IDs are ignored", [&]
          { return tree ("PARAMETERS", { paramChild ("wobble", 3.0) }); },
          {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ZephProcessor processor;
        setChanged (processor);
        // The program's preset writes its values; the second setChanged puts them back, so only
        // the program index stays 4, and no case may change it.
        processor.setCurrentProgram (4);
        setChanged (processor);

        restore (processor, c.makeTree());

        for (size_t i = 0; i < 13; ++i)
        {
            const auto found = c.expectedChanges.find (allIds[i]);
            const float expected = found != c.expectedChanges.end() ? found->second : changedValues[i];
            // The tolerance is relative above 1: for cutoff at 1234.5 it is about 0.12, for values
            // below 1 it stays 1e-4.
            EXPECT_NEAR (getParam (processor, allIds[i]), expected, 1.0e-4f * std::max (1.0f, std::abs (expected))) << allIds[i];
        }
        EXPECT_EQ (processor.getCurrentProgram(), 4);
    }
}

TEST (ZephProcessorState, EmptyAndGarbageBlocksChangeNothing)
{
    ZephProcessor processor;
    setChanged (processor);
    const auto before = snapshot (processor);

    // Empty, four zero bytes, the type name without its NUL, plain text and 64 bytes of 0xff.
    const std::string blobs[] = { "", std::string ("\0\0\0\0", 4), "PARAMETERS", "not a state at all", std::string (64, '\xff') };
    for (const auto& blob : blobs)
        processor.setStateInformation (blob.data(), (int) blob.size());
    // A null pointer with size zero must be accepted too.
    processor.setStateInformation (nullptr, 0);

    EXPECT_EQ (snapshot (processor), before);
}

TEST (ZephProcessorState, RandomAndMutatedBlobsNeverBreakAParameter)
{
    ZephProcessor processor;
    setChanged (processor);
    const auto valid = save (processor);

    std::mt19937 random (20261213); // fixed seed: the same blobs every run
    std::uniform_int_distribution<int> byte (0, 255);

    // Round % 3 picks the blob: 0 gives up to 299 random bytes, 1 the valid block with one to
    // eight bytes overwritten, 2 the same then cut short.
    for (int round = 0; round < 20000; ++round)
    {
        juce::MemoryBlock blob;
        if (round % 3 == 0)
        {
            blob.setSize ((size_t) (random() % 300));
            for (size_t i = 0; i < blob.getSize(); ++i)
                blob[i] = (char) byte (random);
        }
        else
        {
            blob = valid;
            const int mutations = 1 + (int) (random() % 8);
            for (int m = 0; m < mutations; ++m)
                blob[random() % blob.getSize()] = (char) byte (random);
            if (round % 3 == 2)
                blob.setSize (random() % blob.getSize());
        }

        processor.setStateInformation (blob.getData(), (int) blob.getSize());

        // Whatever was restored saves as a clean state that reloads to itself.
        const auto saved = save (processor);
        processor.setStateInformation (saved.getData(), (int) saved.getSize());
        // Saving what was restored, reloading it and saving again must give identical bytes.
        ASSERT_EQ (save (processor), saved) << "round " << round;

        for (auto* param : processor.getParameters())
        {
            // Converts the normalised value back into its range to check the real value is finite
            // and within start and end.
            auto* ranged = static_cast<juce::RangedAudioParameter*> (param);
            const float value = ranged->convertFrom0to1 (ranged->getValue());
            ASSERT_TRUE (std::isfinite (value)) << "round " << round << " " << ranged->paramID;
            ASSERT_GE (value, ranged->getNormalisableRange().start);
            ASSERT_LE (value, ranged->getNormalisableRange().end);
        }
    }
}

namespace
{
/** Hand-made bytes in the framework's value-tree encoding, for blocks that
    the framework's own writer would never produce. */
struct Blob
{
    // A node here is its type text, a property count, each property as name text plus value, then
    // a child count followed by the children.
    std::string bytes;

    // Names and node types are written as text followed by a NUL.
    Blob& text (const std::string& s)
    {
        bytes += s;
        bytes += '\0';
        return *this;
    }

    // One length byte of 4, with 0x80 set for a negative count, then n in four bytes, lowest
    // first; count (2) writes 04 02 00 00 00.
    Blob& count (juce::uint32 n, bool negative = false)
    {
        bytes += (char) (4 | (negative ? 0x80 : 0));
        for (int i = 0; i < 4; ++i)
            bytes += (char) ((n >> (8 * i)) & 0xff);
        return *this;
    }

    // The size 9 covers one type byte plus the eight bytes of the double, which are copied in host
    // byte order.
    Blob& doubleValue (double v)
    {
        count (9);
        bytes += (char) 4;
        bytes.append (reinterpret_cast<const char*> (&v), sizeof (v));
        return *this;
    }

    Blob& stringValue (const std::string& s)
    {
        // The size covers a type byte, the text and its NUL: "morph" gives 7.
        count ((juce::uint32) s.size() + 2);
        bytes += (char) 5;
        return text (s);
    }

    /** A "PARAM" child with an id and a value. */
    Blob& param (const std::string& id, double value)
    {
        // Two properties, id then value, and count (0) at the end closes the node with no
        // children.
        text ("PARAM").count (2);
        text ("id").stringValue (id);
        text ("value").doubleValue (value);
        return count (0);
    }
};
} // namespace

TEST (ZephProcessorState, HostileBlocksAreRefusedAtOnceAndChangeNothing)
{
    // Each of these made the framework's reader run for minutes, grow past
    // gigabytes or overflow the stack. They must come back at once (a hang
    // here is a ctest timeout) and leave every value as it was.
    std::string deepNesting = Blob().text ("PARAMETERS").count (0).count (1).bytes;
    for (int level = 0; level < 100000; ++level)
        deepNesting += Blob().text ("A").count (0).count (1).bytes;

    // PARAM, A and B sit three levels under the root, B ending with no children.
    const Blob paramsWithSubtree = Blob().text ("PARAMETERS").count (0).count (1).text ("PARAM").count (0).count (1).text ("A").count (0).count (1).text ("B").count (0).count (0);

    struct Case
    {
        const char* what;
        std::string bytes;
    };

    // Every case leads the reader to a count or length it cannot honour; the last is well formed,
    // yet morph must not become 0.1, so its length alone refuses it.
    const Case cases[] = {
        { "2^31 properties in 16 bytes", Blob().text ("PARAMETERS").count (0x7fffffff).bytes },
        { "an array claiming 2^31 elements",
          Blob().text ("PARAMETERS").count (1).text ("x").count (6).bytes + std::string (1, (char) 7) + Blob().count (0x7fffffff).count (0).bytes },
        { "2^31 children", Blob().text ("PARAMETERS").count (0).count (0x7fffffff).bytes },
        { "a negative count", Blob().text ("PARAMETERS").count (3, true).bytes },
        { "100,000 nested children", deepNesting },
        { "nesting below the parameters", paramsWithSubtree.bytes },
        { "a value longer than the block", Blob().text ("PARAMETERS").count (0).count (1).text ("PARAM").count (1).text ("id").count (5000).bytes },
        { "a string without its end", Blob().text ("PARAMETERS").count (0).count (1).bytes + "PARAM" },
        { "far larger than any state", Blob().text ("PARAMETERS").count (0).count (1).param ("morph", 0.1).bytes + std::string (70000, '\0') },
    };

    // One processor serves every case, so each refusal must leave the same snapshot.
    ZephProcessor processor;
    setChanged (processor);
    const auto before = snapshot (processor);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor.setStateInformation (c.bytes.data(), (int) c.bytes.size());
        EXPECT_EQ (snapshot (processor), before);
    }
}

TEST (ZephProcessorState, NestingBelowAParameterIsBoundedAndRefusesTheWholeBlock)
{
    // A parameter's own children are stepped over, one level deep; a block
    // nested deeper is not a state of ours and is refused whole, though the
    // parameter in it reads well. The blocks are small, so the size bound
    // plays no part.
    const auto paramWithNesting = [] (int levels)
    {
        Blob blob;
        // The root holds one child, the PARAM with morph set to 0.25.
        blob.text ("PARAMETERS").count (0).count (1);
        blob.text ("PARAM").count (2).text ("id").stringValue ("morph").text ("value").doubleValue (0.25);
        for (int level = 0; level < levels; ++level)
            blob.count (1).text ("A").count (0);
        blob.count (0);
        return blob.bytes;
    };

    // Pairs of nesting depth and whether morph restores: one level below the parameter is stepped
    // over, two or more refuse the block.
    const std::pair<int, bool> cases[] = { { 0, true }, { 1, true }, { 2, false }, { 4000, false } };

    for (const auto& [levels, restores] : cases)
    {
        SCOPED_TRACE (testing::Message() << levels << " levels below the parameter");
        const auto bytes = paramWithNesting (levels);
        // Small enough that only the nesting can cause a refusal.
        ASSERT_LT (bytes.size(), StateDecoder::maxBlockSize);

        ZephProcessor processor;
        setChanged (processor);
        auto expected = snapshot (processor);
        if (restores)
            expected[0] = 0.25f;

        processor.setStateInformation (bytes.data(), (int) bytes.size());
        EXPECT_EQ (snapshot (processor), expected);
    }
}

TEST (ZephProcessorState, JunkInAStateIsLeftBehindAndNeverSavedAgain)
{
    // A state that decodes, with things no state of ours holds: other node
    // types, a child nested in a parameter, a property name that is not
    // UTF-8, a second child for one parameter. The values come back; the next
    // save is a clean state that reloads to the same values and bytes.
    Blob blob;
    // The root carries a property with a non-UTF-8 string and declares six children.
    blob.text ("PARAMETERS").count (1).text ("junk").stringValue ("\xff\xfe").count (6);
    blob.param ("volume", -9.0);
    // Another node type, with a property name that is not UTF-8, restores nothing.
    blob.text ("OTHER").count (1).text ("\xc3\x28").doubleValue (1.0).count (0);
    // The extra property between id and value does not stop cutoff from reading 2500.
    blob.text ("PARAM").count (3).text ("id").stringValue ("cutoff").text ("\xff").doubleValue (5.0).text ("value").doubleValue (2500.0);
    // Closes cutoff's PARAM with one nested child; the morph inside it is not restored.
    blob.count (1).param ("morph", 0.9);
    blob.param ("reso", 0.25);
    // Volume arrives twice: -9 first, then -12.
    blob.param ("volume", -12.0);                                              // the later child wins, as with the framework's own restore
    blob.text ("PARAM").count (1).text ("id").stringValue ("drive").count (0); // no value: the default

    ZephProcessor processor;
    setChanged (processor);
    processor.setStateInformation (blob.bytes.data(), (int) blob.bytes.size());

    EXPECT_EQ (getParam (processor, "volume"), -12.0f);
    EXPECT_EQ (getParam (processor, "cutoff"), 2500.0f);
    EXPECT_NEAR (getParam (processor, "reso"), 0.25f, 1.0e-6f);
    // 0.15 is drive's default, taken because its PARAM has no value.
    EXPECT_NEAR (getParam (processor, "drive"), 0.15f, 1.0e-6f);
    EXPECT_NEAR (getParam (processor, "morph"), changedValues[0], 1.0e-6f); // only inside junk: not restored

    const auto saved = save (processor);
    const auto tree = juce::ValueTree::readFromData (saved.getData(), saved.getSize());
    // The next save holds exactly thirteen PARAM children, each with only id and value and no
    // children.
    ASSERT_EQ (tree.getNumChildren(), 13);
    for (const auto& child : tree)
    {
        EXPECT_TRUE (child.hasType ("PARAM"));
        EXPECT_EQ (child.getNumProperties(), 2);
        EXPECT_EQ (child.getNumChildren(), 0);
    }

    ZephProcessor reopened;
    reopened.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (snapshot (reopened), snapshot (processor));
    EXPECT_EQ (save (reopened), saved);
}

// The program index returns from the state, but the preset is not re-applied over it: cutoff keeps
// the edit of 777 rather than Wobble's 2500.
TEST (ZephProcessorState, TheProgramComesBackWithTheValuesWithoutItsPreset)
{
    ZephProcessor original;
    original.setCurrentProgram (3);
    setParam (original, "cutoff", 777.0f); // an edit on top of "Wobble"
    const auto saved = save (original);

    ZephProcessor other;
    other.setCurrentProgram (5);
    other.setStateInformation (saved.getData(), (int) saved.getSize());

    EXPECT_EQ (other.getCurrentProgram(), 3);
    EXPECT_EQ (snapshot (other), snapshot (original));
    EXPECT_NEAR (getParam (other, "cutoff"), 777.0f, 0.01f);
}

namespace
{
/** What a format wrapper hears of the processor's own changes. */
struct ChangeRecorder final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    // Counts only notifications flagged as program changes; parameter changes are ignored.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.programChanged)
            ++programChanges;
    }

    int programChanges = 0;
};
} // namespace

TEST (ZephProcessorPrograms, TheHostHearsOfAProgramChangeOnlyAfterItsCallHasReturned)
{
    // Hosts hold locks around their calls into the instrument that their
    // handling of the news takes again: news from inside the call freezes them.
    ZephProcessor original;
    original.setCurrentProgram (3);
    const auto saved = save (original);

    const std::pair<const char*, std::function<void (ZephProcessor&)>> hostCalls[] = {
        { "setCurrentProgram", [] (ZephProcessor& p)
          { p.setCurrentProgram (5); } },
        { "setStateInformation", [&] (ZephProcessor& p)
          { p.setStateInformation (saved.getData(), (int) saved.getSize()); } },
    };

    for (const auto& [name, call] : hostCalls)
    {
        ZephProcessor processor;
        ChangeRecorder wrapper;
        processor.addListener (&wrapper);

        call (processor);
        // Nothing may reach the listener while the host's call is still on the stack.
        EXPECT_EQ (wrapper.programChanges, 0) << name << " told the host from inside the call";

        // After kolt::pumpMessagesFor the notification must have arrived exactly once.
        kolt::pumpMessagesFor (50);
        EXPECT_EQ (wrapper.programChanges, 1) << name << " never told the host";
        processor.removeListener (&wrapper);
    }
}

TEST (ZephProcessorPrograms, SevenNamedFactoryPrograms)
{
    ZephProcessor processor;
    const char* const names[] = { "Moving Saw", "Glass Morph", "Square Bite", "Wobble", "Vox Morph", "Deep Table", "Air Sine" };

    ASSERT_EQ (processor.getNumPrograms(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (processor.getProgramName (i), names[i]);
    // Indexes outside 0 to 6 give an empty name.
    EXPECT_EQ (processor.getProgramName (-1), "");
    EXPECT_EQ (processor.getProgramName (7), "");

    // Renaming is ignored: factory names stay fixed.
    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getProgramName (0), "Moving Saw");
}

TEST (ZephProcessorPrograms, AFreshInstanceReportsProgramZeroAtDefaults)
{
    ZephProcessor processor;
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // Program 0 is reported, yet morph sits at 0.6 while Moving Saw names 0.66, so construction
    // does not apply that preset.
    EXPECT_NEAR (getParam (processor, "morph"), 0.6f, 1.0e-4f);
}

TEST (ZephProcessorPrograms, OutOfRangeIndexesChangeNothing)
{
    ZephProcessor processor;
    processor.setCurrentProgram (2);
    const auto before = snapshot (processor);

    // All three indexes leave both the program and every value as program 2 set them.
    for (int index : { -1, 7, 1000 })
        processor.setCurrentProgram (index);

    EXPECT_EQ (processor.getCurrentProgram(), 2);
    EXPECT_EQ (snapshot (processor), before);
}

TEST (ZephProcessorPrograms, EachProgramWritesExactlyItsValues)
{
    struct Row
    {
        const char* name;
        std::map<juce::String, float> values;
    };

    const Row table[] = {
        { "Moving Saw", { { "morph", 0.66f }, { "lfoamt", 0.25f }, { "lforate", 0.5f }, { "detune", 0.35f } } },
        { "Glass Morph", { { "morph", 0.2f }, { "lfoamt", 0.6f }, { "lforate", 0.15f }, { "attack", 0.4f }, { "release", 1.2f } } },
        { "Square Bite", { { "morph", 1.0f }, { "lfoamt", 0.1f }, { "cutoff", 4000.0f }, { "envamt", 0.6f }, { "drive", 0.3f } } },
        { "Wobble", { { "morph", 0.5f }, { "lfoamt", 0.9f }, { "lforate", 5.0f }, { "cutoff", 2500.0f }, { "reso", 0.4f } } },
        { "Vox Morph", { { "morph", 0.35f }, { "lfoamt", 0.4f }, { "lforate", 0.8f }, { "cutoff", 3500.0f }, { "reso", 0.5f }, { "detune", 0.2f } } },
        { "Deep Table", { { "morph", 0.8f }, { "lfoamt", 0.15f }, { "cutoff", 1200.0f }, { "envamt", 0.5f }, { "drive", 0.35f } } },
        { "Air Sine", { { "morph", 0.05f }, { "lfoamt", 0.3f }, { "lforate", 0.2f }, { "attack", 0.6f }, { "release", 2.0f } } },
    };

    for (int program = 0; program < 7; ++program)
    {
        const auto& row = table[program];
        SCOPED_TRACE (row.name);
        ZephProcessor processor;
        // Values a preset does not name stay at changedValues, proving presets write nothing else.
        setChanged (processor);
        EXPECT_EQ (processor.getProgramName (program), row.name);

        processor.setCurrentProgram (program);
        for (size_t i = 0; i < 13; ++i)
        {
            const auto named = row.values.find (allIds[i]);
            const float expected = named != row.values.end() ? named->second : changedValues[i];
            EXPECT_NEAR (getParam (processor, allIds[i]), expected, 1.0e-4f * std::max (1.0f, std::abs (expected))) << allIds[i];
        }
    }
}

TEST (ZephProcessorPrograms, PresetsWriteOnlyTheValuesTheyName)
{
    ZephProcessor processor;
    processor.setCurrentProgram (2); // Square Bite
    processor.setCurrentProgram (3); // Wobble

    EXPECT_EQ (processor.getCurrentProgram(), 3);
    // Square Bite's envamt and drive survive Wobble, which names neither.
    EXPECT_NEAR (getParam (processor, "envamt"), 0.6f, 1.0e-4f); // from Square Bite, untouched by Wobble
    EXPECT_NEAR (getParam (processor, "drive"), 0.3f, 1.0e-4f);
    EXPECT_NEAR (getParam (processor, "cutoff"), 2500.0f, 1.0e-3f);
    EXPECT_NEAR (getParam (processor, "lforate"), 5.0f, 1.0e-4f);
    // decay 0.4 and volume -9 are the untouched defaults.
    EXPECT_NEAR (getParam (processor, "decay"), 0.4f, 1.0e-4f); // no preset names decay, sustain or volume
    EXPECT_NEAR (getParam (processor, "volume"), -9.0f, 1.0e-4f);
}

TEST (ZephProcessorPrograms, ChoosingTheCurrentProgramAgainReappliesIt)
{
    ZephProcessor processor;
    processor.setCurrentProgram (0);
    setParam (processor, "morph", 0.1f);
    // Choosing program 0 again writes its morph of 0.66 over the edit.
    processor.setCurrentProgram (0);
    EXPECT_NEAR (getParam (processor, "morph"), 0.66f, 1.0e-4f);
}
