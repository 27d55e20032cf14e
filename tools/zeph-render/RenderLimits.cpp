#include "RenderLimits.h"

#include "OfflineRenderer.h"
#include "Params.h"
#include "WavFileWriter.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace ZephRender
{
namespace
{
    /** "1 hour", "30 minute", "90 second": the limit as an adjective ("the 1 hour limit"). */
    juce::String describeLimit (double seconds)
    {
        if (std::fmod (seconds, 3600.0) == 0.0)
            return juce::String ((juce::int64) (seconds / 3600.0)) + " hour";

        if (std::fmod (seconds, 60.0) == 0.0)
            return juce::String ((juce::int64) (seconds / 60.0)) + " minute";

        return juce::String (seconds, 3).trimCharactersAtEnd ("0").trimCharactersAtEnd (".") + " second";
    }

    /** The shortest whole number of hours, minutes or seconds covering seconds. */
    juce::String maxLengthCovering (double seconds)
    {
        if (seconds > 3600.0)
            return juce::String ((juce::int64) std::ceil (seconds / 3600.0)) + "h";

        if (seconds > 60.0)
            return juce::String ((juce::int64) std::ceil (seconds / 60.0)) + "m";

        return juce::String ((juce::int64) std::ceil (seconds)) + "s";
    }
} // namespace

std::optional<double> parseMaxLength (const juce::String& text)
{
    const auto compact = text.removeCharacters (" \t").toLowerCase();

    // The units --set knows are read by its own rule; minutes and hours are
    // that rule's seconds, scaled.
    struct Unit
    {
        const char* suffix;
        double seconds;
    };
    const Unit scaled[] = { { "min", 60.0 }, { "m", 60.0 }, { "h", 3600.0 } };

    auto timeText = compact;
    double scale = 1.0;
    for (const auto& unit : scaled)
    {
        if (compact.endsWith (unit.suffix))
        {
            // "5mh" must not pass as 5 ms times 3600.
            const auto number = compact.dropLastCharacters ((int) std::strlen (unit.suffix));
            if (juce::CharacterFunctions::isLetter (number.getLastCharacter()))
                return std::nullopt;

            timeText = number + "s";
            scale = unit.seconds;
            break;
        }
    }

    if (! juce::CharacterFunctions::isLetter (timeText.getLastCharacter()))
        return std::nullopt;

    const auto value = Params::valueFromText (Params::Unit::time, timeText);
    if (! value.has_value())
        return std::nullopt;

    // The text was read in single precision: "0.1h" comes back 5 microseconds over.
    const double seconds = std::round ((double) *value * scale * 1000.0) / 1000.0;
    if (! (seconds > 0.0 && seconds <= longestMaxLengthSeconds))
        return std::nullopt;

    return seconds;
}

juce::String formatClock (double seconds)
{
    if (! std::isfinite (seconds))
        return "?";

    const auto whole = (juce::int64) std::ceil (juce::jmax (0.0, seconds));
    const auto twoDigits = [] (juce::int64 value)
    { return juce::String (value).paddedLeft ('0', 2); };

    if (whole < 3600)
        return juce::String (whole / 60) + ":" + twoDigits (whole % 60);

    return juce::String (whole / 3600) + ":" + twoDigits (whole / 60 % 60) + ":" + twoDigits (whole % 60);
}

juce::String formatBytes (juce::int64 bytes)
{
    const char* const units[] = { "kB", "MB", "GB", "TB", "PB" };

    if (bytes < 1000)
        return juce::String (bytes) + " bytes";

    double value = (double) bytes / 1000.0;
    int unit = 0;
    while (value >= 999.95 && unit + 1 < (int) std::size (units))
    {
        value /= 1000.0;
        ++unit;
    }

    return juce::String (value, 1) + " " + units[unit];
}

juce::Result checkPerformanceLength (const juce::String& pieceName, double performanceSeconds, double maxSeconds)
{
    // Written so that a length that is not a number is refused too.
    if (performanceSeconds <= maxSeconds)
        return juce::Result::ok();

    const auto length = pieceName + " lasts " + formatClock (performanceSeconds) + ", longer than the "
                        + describeLimit (maxSeconds) + " limit";

    if (! (performanceSeconds <= longestMaxLengthSeconds))
        return juce::Result::fail (length + ", and --max-length allows at most "
                                   + describeLimit (longestMaxLengthSeconds) + "s (is the file damaged?)");

    return juce::Result::fail (length + "; --max-length " + maxLengthCovering (performanceSeconds) + " allows it");
}

RenderExtent estimateExtent (double performanceSeconds, double tailSeconds, double sampleRate, SampleFormat format)
{
    jassert (performanceSeconds <= longestMaxLengthSeconds);

    RenderExtent extent;
    extent.frames = longestRenderSamples (performanceSeconds, tailSeconds, sampleRate);
    extent.seconds = (double) extent.frames / sampleRate;
    extent.fileBytes = WavFileWriter::fileBytes (extent.frames, sampleRate, format);
    return extent;
}

juce::Result checkRoom (const juce::String& what, int numFiles, const RenderExtent& extent,
                        juce::int64 bytesFree, const juce::String& folder)
{
    const auto bytesNeeded = extent.fileBytes * numFiles;
    if (bytesNeeded <= bytesFree)
        return juce::Result::ok();

    const auto size = numFiles == 1 ? "a file of up to " + formatBytes (extent.fileBytes)
                                    : juce::String (numFiles) + " files of up to " + formatBytes (extent.fileBytes)
                                          + " each, " + formatBytes (bytesNeeded) + " in all";

    return juce::Result::fail ("cannot write " + what + ": up to " + formatClock (extent.seconds) + " of audio makes "
                               + size + ", but only " + formatBytes (bytesFree) + " is free in " + folder);
}

std::optional<FreeSpace> freeSpaceFor (const juce::String& folder)
{
    // A folder about to be made (the default out/, an --all-programs folder)
    // will be on its nearest existing parent's file system.
    auto measured = juce::File (folder);
    while (! measured.isDirectory() && measured.getParentDirectory() != measured)
        measured = measured.getParentDirectory();

    struct statvfs space = {};
    struct stat info = {};
    const auto path = measured.getFullPathName();
    if (::statvfs (path.toRawUTF8(), &space) != 0 || ::stat (path.toRawUTF8(), &info) != 0)
        return std::nullopt;

    // Some file systems (network shares through FUSE among them) report no
    // size at all; their free space is unknown rather than nothing.
    if (space.f_blocks == 0)
        return std::nullopt;

    // f_bavail leaves out the blocks kept for root, which a render cannot use.
    const auto blockSize = space.f_frsize != 0 ? space.f_frsize : space.f_bsize;
    const auto bytes = (juce::uint64) space.f_bavail * (juce::uint64) blockSize;
    return FreeSpace { (juce::uint64) info.st_dev, (juce::int64) juce::jmin (bytes, (juce::uint64) std::numeric_limits<juce::int64>::max()), path };
}
} // namespace ZephRender
