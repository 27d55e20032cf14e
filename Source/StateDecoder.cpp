/*
 * Walks a saved-state block as the framework's binary value tree and pulls out the root's program
 * and each PARAM child's id and value. A Reader cursor bounds every read by the bytes left, and
 * readCount rejects counts larger than what remains. readValue decodes one variant and classifies
 * it as a finite number or not. decode reads the root's properties, then each child through
 * readParamChild, while deeper nodes go through skipTree, which stops at maxDepth. Any failure
 * along the way discards the whole block.
 */
#include "StateDecoder.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace StateDecoder
{
namespace
{
    // Type markers of the framework's variant encoding.
    enum Marker : std::uint8_t
    {
        markerInt = 1,
        markerBoolTrue = 2,
        markerBoolFalse = 3,
        markerDouble = 4,
        markerString = 5,
        markerInt64 = 6,
    };

    // Root, "PARAM" children, and one more level that is skipped.
    constexpr int maxDepth = 2;

    /** A cursor over the block that refuses to step past its end. */
    class Reader
    {
    public:
        Reader (const std::uint8_t* start, std::size_t size) noexcept
            : next (start), end (start + size) {}

        // Never negative: next only moves forward, and every step is checked against end first.
        std::size_t bytesLeft() const noexcept { return (std::size_t) (end - next); }

        bool readByte (std::uint8_t& out) noexcept
        {
            // On an empty remainder the output is left untouched, and false tells the caller to
            // give up.
            if (next == end)
                return false;
            out = *next++;
            return true;
        }

        bool skip (std::size_t numBytes) noexcept
        {
            if (numBytes > bytesLeft())
                return false;
            next += numBytes;
            return true;
        }

        /** A zero-terminated string; the terminator must be there. */
        bool readString (std::string_view& out) noexcept
        {
            // memchr with a zero length finds nothing, so an exhausted reader fails here instead
            // of reading past end.
            const auto* terminator = static_cast<const std::uint8_t*> (std::memchr (next, 0, bytesLeft()));
            if (terminator == nullptr)
                return false;
            out = { reinterpret_cast<const char*> (next), (std::size_t) (terminator - next) };
            // Steps over the terminator so that the next read starts at the following field.
            next = terminator + 1;
            return true;
        }

        /** The framework's compressed integer: a size byte (bit 7 the sign,
            bits 0-6 the count of little-endian bytes, at most 4), then the bytes. */
        bool readCompressedInt (int& out) noexcept
        {
            std::uint8_t sizeByte = 0;
            if (! readByte (sizeByte))
                return false;

            // Example: a size byte of 0x82 means two bytes follow and the result is negated; bytes
            // 0x10 0x01 give 0x0110 = 272, so the result is -272. A size byte of zero reads no
            // bytes and yields 0.
            const int numBytes = sizeByte & 0x7f;
            // More than four bytes cannot fit an int, and a count beyond the block means the block
            // is truncated.
            if (numBytes > 4 || (std::size_t) numBytes > bytesLeft())
                return false;

            std::uint32_t magnitude = 0;
            for (int i = 0; i < numBytes; ++i)
                magnitude |= (std::uint32_t) *next++ << (8 * i);

            out = (sizeByte & 0x80) != 0 ? -(int) magnitude : (int) magnitude;
            return true;
        }

        /** A count that cannot exceed what the remaining bytes could hold. */
        bool readCount (int& out) noexcept
        {
            // Every counted item takes at least one byte, so a larger count cannot be true. With 5
            // bytes left, a claimed count of 2^31 fails at once instead of looping.
            return readCompressedInt (out) && out >= 0 && (std::size_t) out <= bytesLeft();
        }

        template <typename T>
        bool readLittleEndian (T& out) noexcept
        {
            static_assert (sizeof (T) == 4 || sizeof (T) == 8);
            if (bytesLeft() < sizeof (T))
                return false;

            std::uint64_t bits = 0;
            for (std::size_t i = 0; i < sizeof (T); ++i)
                bits |= (std::uint64_t) *next++ << (8 * i);

            // The bytes are assembled little-endian whatever the host's byte order, then copied
            // bitwise into T, so a double keeps its exact bit pattern, NaN included.
            if constexpr (sizeof (T) == 4)
            {
                const auto narrow = (std::uint32_t) bits;
                std::memcpy (&out, &narrow, sizeof (T));
            }
            else
            {
                std::memcpy (&out, &bits, sizeof (T));
            }
            return true;
        }

    private:
        const std::uint8_t* next;
        const std::uint8_t* const end;
    };

    struct DecodedValue
    {
        // Defaults to notANumber, so voids, strings and skipped types count as non-numbers unless
        // a numeric case overwrites kind.
        ParamEntry::Value kind = ParamEntry::Value::notANumber;
        double number = 0.0;
        std::string_view text; // for strings, without the terminator
        bool isString = false;
    };

    /** One encoded variant: a byte count, a type marker and its payload. */
    bool readValue (Reader& reader, DecodedValue& out)
    {
        int numBytes = 0;
        if (! reader.readCount (numBytes))
            return false;

        // Reset first, so nothing from a previous property carries into this one.
        out = {};
        // A zero byte count carries no marker at all.
        if (numBytes == 0)
            return true; // a void value

        std::uint8_t marker = 0;
        if (! reader.readByte (marker))
            return false;

        // numBytes is at least 1 here because the marker is part of the count, so the subtraction
        // cannot wrap.
        const auto payloadSize = (std::size_t) numBytes - 1;
        // Each fixed-width type must claim exactly its width; for example, an int whose count says
        // 6 is rejected rather than half-read.
        const auto fixedSize = [&] (std::size_t expected) { return payloadSize == expected; };

        switch (marker)
        {
            case markerInt:
            {
                std::int32_t v = 0;
                if (! fixedSize (4) || ! reader.readLittleEndian (v))
                    return false;
                out.number = v;
                break;
            }
            case markerInt64:
            {
                std::int64_t v = 0;
                if (! fixedSize (8) || ! reader.readLittleEndian (v))
                    return false;
                out.number = (double) v;
                break;
            }
            case markerDouble:
            {
                double v = 0.0;
                if (! fixedSize (8) || ! reader.readLittleEndian (v))
                    return false;
                out.number = v;
                break;
            }
            case markerBoolTrue:
            case markerBoolFalse:
                if (! fixedSize (0))
                    return false;
                out.number = marker == markerBoolTrue ? 1.0 : 0.0;
                break;

            case markerString:
            {
                std::string_view text;
                // A copy of the cursor reads the text while the original skips the whole payload,
                // so the stream stays aligned even when the text lacks its terminator.
                Reader payload = reader;
                if (! reader.skip (payloadSize))
                    return false;
                // The payload is the UTF-8 text and its terminator.
                if (payloadSize > 0 && payload.readString (text) && text.size() < payloadSize)
                {
                    out.text = text;
                    out.isString = true;
                }
                // Returns before the finiteness check, so a string keeps kind notANumber.
                return true;
            }

            default:
                // Arrays, binary data and markers we do not know: their byte
                // count covers them whole, so they are stepped over unread.
                return reader.skip (payloadSize);
        }

        // Booleans become 1 or 0 and integers widen to double; only a NaN or infinite double ends
        // up notANumber.
        out.kind = std::isfinite (out.number) ? ParamEntry::Value::number : ParamEntry::Value::notANumber;
        return true;
    }

    // Declared ahead because skipChildren and skipTree call each other.
    bool skipTree (Reader& reader, int depth);

    bool skipProperties (Reader& reader)
    {
        int numProperties = 0;
        if (! reader.readCount (numProperties))
            return false;

        for (int i = 0; i < numProperties; ++i)
        {
            std::string_view name;
            DecodedValue value;
            // Properties of skipped nodes are still fully decoded so that the cursor lands after
            // them. An empty name makes the block malformed.
            if (! reader.readString (name) || name.empty() || ! readValue (reader, value))
                return false;
        }
        return true;
    }

    bool skipChildren (Reader& reader, int depth)
    {
        int numChildren = 0;
        if (! reader.readCount (numChildren))
            return false;

        for (int i = 0; i < numChildren; ++i)
            if (! skipTree (reader, depth))
                return false;
        return true;
    }

    bool skipTree (Reader& reader, int depth)
    {
        std::string_view type;
        // The root is depth 0 and readParamChild passes 2 for a PARAM's children. A node below
        // those arrives at 3 and fails the decode, which bounds the recursion.
        if (depth > maxDepth || ! reader.readString (type) || type.empty())
            return false;

        return skipProperties (reader) && skipChildren (reader, depth + 1);
    }

    /** One child of the root; adds an entry when it is a "PARAM" with a string "id". */
    bool readParamChild (Reader& reader, std::vector<ParamEntry>& entries)
    {
        std::string_view type;
        if (! reader.readString (type) || type.empty())
            return false;

        int numProperties = 0;
        if (! reader.readCount (numProperties))
            return false;

        ParamEntry entry;
        bool hasId = false;

        for (int i = 0; i < numProperties; ++i)
        {
            std::string_view name;
            DecodedValue value;
            if (! reader.readString (name) || name.empty() || ! readValue (reader, value))
                return false;

            if (name == "id")
            {
                // A later id property overrides an earlier one, and a non-string id clears hasId,
                // so the last id property decides.
                hasId = value.isString;
                if (hasId)
                    entry.id.assign (value.text);
            }
            else if (name == "value")
            {
                // The last value property wins; a void value sets notANumber, not missing.
                entry.value = value.kind;
                entry.number = value.number;
            }
        }

        // Children are consumed even for ignored nodes; otherwise the next sibling would be read
        // from the middle of this one.
        if (! skipChildren (reader, 2))
            return false;

        // Nodes of other types are consumed but add nothing.
        if (type == "PARAM" && hasId)
            entries.push_back (entry);

        return true;
    }
} // namespace

std::optional<DecodedState> decode (const void* data, std::size_t size)
{
    // The size cap bounds the whole walk, since every count is checked against the bytes that
    // remain.
    if (data == nullptr || size == 0 || size > maxBlockSize)
        return std::nullopt;

    Reader reader (static_cast<const std::uint8_t*> (data), size);

    std::string_view rootType;
    if (! reader.readString (rootType) || rootType != "PARAMETERS")
        return std::nullopt;

    DecodedState state;

    int numProperties = 0;
    if (! reader.readCount (numProperties))
        return std::nullopt;

    for (int i = 0; i < numProperties; ++i)
    {
        std::string_view name;
        DecodedValue value;
        if (! reader.readString (name) || name.empty() || ! readValue (reader, value))
            return std::nullopt;

        // A later program property replaces an earlier one, and a non-numeric one clears it.
        if (name == "program")
            state.program = value.kind == ParamEntry::Value::number ? std::optional<double> (value.number) : std::nullopt;
    }

    int numChildren = 0;
    if (! reader.readCount (numChildren))
        return std::nullopt;

    // Entries keep block order, duplicates included; the caller decides which one wins.
    for (int i = 0; i < numChildren; ++i)
        if (! readParamChild (reader, state.params))
            return std::nullopt;

    // Bytes after the tree are left alone, as the framework's reader does.
    return state;
}
} // namespace StateDecoder
