#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

/** Reads the parameter entries out of a saved-state block without trusting it.

    The block is the framework's binary value-tree encoding of the "PARAMETERS"
    tree. The framework's own reader believes every count it meets: a few bytes
    claiming 2^31 properties, a huge array or deep nesting make it run for
    minutes, exhaust memory or overflow the stack. This walk checks every count
    against the bytes that are left, bounds the nesting, skips what it does not
    need and decodes only the "id" and "value" of each "PARAM" child.
*/
namespace StateDecoder
{
/** The real state is about half a kilobyte; anything far larger is not ours. */
inline constexpr std::size_t maxBlockSize = 64 * 1024;

struct ParamEntry
{
    enum class Value
    {
        missing,    ///< the child has no "value"
        number,     ///< a finite number, in `number`
        notANumber, ///< NaN, an infinity, a string or anything else
    };

    std::string id; ///< the bytes as stored; compared, never displayed
    Value value = Value::missing;
    double number = 0.0;
};

struct DecodedState
{
    /** The "PARAM" children that carry a string "id", in block order. */
    std::vector<ParamEntry> params;

    /** The root's "program" when it is a finite number; blocks saved before
        the program was stored have none. */
    std::optional<double> program;
};

/** Nothing when the block is empty, too large, malformed, truncated, nested
    too deeply or not a "PARAMETERS" tree. Of two properties of one name in a
    node the later one counts, as in the framework's reader. */
std::optional<DecodedState> decode (const void* data, std::size_t size);
} // namespace StateDecoder
