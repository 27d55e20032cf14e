/*
 * Draws and erases a one-line render progress report on standard error: describe() builds the
 * text, update() redraws it at most every redrawSeconds, and clear() erases it only if something
 * was drawn, which the destructor also does.
 */
#include "ProgressLine.h"

#include <iostream>

namespace ZephRender
{
namespace
{
    double nowSeconds()
    {
        return juce::Time::getMillisecondCounterHiRes() / 1000.0;
    }

    juce::String minutesAndSeconds (double seconds)
    {
        // Truncates to whole seconds: 125.9 s gives "2:05".
        const auto whole = (int) seconds;
        return juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2);
    }

    // Back to the start of the line and erase it: every terminal since the VT100 knows this.
    constexpr const char* eraseLine = "\r\x1b[K";
} // namespace

ProgressLine::ProgressLine (bool shouldDraw, juce::String labelToShow, juce::int64 samplesInPerformance)
    : enabled (shouldDraw),
      label (std::move (labelToShow)),
      performanceSamples (samplesInPerformance),
      startSeconds (nowSeconds())
{
}

ProgressLine::~ProgressLine()
{
    clear();
}

juce::String ProgressLine::describe (const juce::String& label, juce::int64 samplesDone,
                                     juce::int64 performanceSamples, double elapsedSeconds)
{
    // Past the last event, the tail's length is unknown, so no estimate is given.
    if (samplesDone >= performanceSamples)
        return label + "  100%  " + minutesAndSeconds (elapsedSeconds) + " elapsed, letting the sound die away";

    const auto fraction = (double) samplesDone / (double) juce::jmax ((juce::int64) 1, performanceSamples);
    const auto percent = juce::String ((int) (fraction * 100.0)) + "%";

    // With nothing done yet, fraction is zero and the estimate below would divide by it.
    if (samplesDone <= 0)
        return label + "  " + percent + "  " + minutesAndSeconds (elapsedSeconds) + " elapsed";

    // Assumes a steady rate: 30 s elapsed at 25% leaves 30 × 0.75 / 0.25 = 90 s.
    const auto remainingSeconds = elapsedSeconds * (1.0 - fraction) / fraction;
    return label + "  " + percent + "  " + minutesAndSeconds (elapsedSeconds) + " elapsed, about "
           + minutesAndSeconds (remainingSeconds + 0.5) + " left";
}

void ProgressLine::update (juce::int64 samplesDone)
{
    if (! enabled)
        return;

    const auto now = nowSeconds();
    // Counting from startSeconds too means nothing is drawn in the first quarter second, so a
    // quick render leaves no line.
    if (now - juce::jmax (startSeconds, lastDrawSeconds) < redrawSeconds)
        return;

    lastDrawSeconds = now;
    drawn = true;
    std::cerr << eraseLine << describe (label, samplesDone, performanceSamples, now - startSeconds) << std::flush;
}

void ProgressLine::clear()
{
    if (! drawn)
        return;

    drawn = false;
    std::cerr << eraseLine << std::flush;
}
} // namespace ZephRender
