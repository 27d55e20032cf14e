#pragma once

#include "SampleFormat.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace ZephRender
{
/** A damaged delta time can put the last event of a short piece days away; a
    performance longer than this is refused unless --max-length allows it. */
constexpr double defaultMaxLengthSeconds = 3600.0;

/** The most --max-length accepts: 1000 hours, already terabytes of audio. */
constexpr double longestMaxLengthSeconds = 1000.0 * 3600.0;

/** Reads a --max-length value: a positive number and its unit, the time units
    --set reads (ms, s, sec) and also m or min and h, in any case and with or
    without spaces ("350ms", "2.5 s", "20min", "79h"). A bare number, which
    --set would take as milliseconds, is refused: no one means a limit that
    short. Whole milliseconds; nothing if the text is not such a time or lies
    beyond longestMaxLengthSeconds. */
[[nodiscard]] std::optional<double> parseMaxLength (const juce::String& text);

/** "1:35" or "77:40:21": a length rounded up to the whole second. */
[[nodiscard]] juce::String formatClock (double seconds);

/** "154.6 MB": decimal units, as disk sizes are sold. */
[[nodiscard]] juce::String formatBytes (juce::int64 bytes);

/** Fine when the performance ends no later than maxSeconds; otherwise one
    line naming the piece, its length, the limit and a --max-length value
    that would allow it. */
[[nodiscard]] juce::Result checkPerformanceLength (const juce::String& pieceName, double performanceSeconds, double maxSeconds);

/** The most one render writes: known before rendering from where the last
    event lies and the instrument's tail. */
struct RenderExtent
{
    double seconds = 0.0;
    juce::int64 frames = 0;
    juce::int64 fileBytes = 0; ///< the WAV file's size, header included
};

[[nodiscard]] RenderExtent estimateExtent (double performanceSeconds, double tailSeconds, double sampleRate, SampleFormat format);

/** Fine when numFiles files of extent's size fit in bytesFree; otherwise one
    line naming what is written, the length, the size and the free space in
    folder. */
[[nodiscard]] juce::Result checkRoom (const juce::String& what, int numFiles, const RenderExtent& extent,
                                      juce::int64 bytesFree, const juce::String& folder);

/** The space an unprivileged user may fill on one file system. */
struct FreeSpace
{
    juce::uint64 fileSystem = 0; ///< the same number for two folders on one file system
    juce::int64 bytes = 0;
    juce::String folder; ///< where it was measured: the folder asked about or its nearest existing parent
};

/** Measures the file system holding folder, which need not exist yet (its
    nearest existing parent is measured); nothing if none can be. */
[[nodiscard]] std::optional<FreeSpace> freeSpaceFor (const juce::String& folder);
} // namespace ZephRender
