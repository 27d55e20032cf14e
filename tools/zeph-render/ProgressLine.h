#pragma once

#include <juce_core/juce_core.h>

namespace ZephRender
{
/** A line on standard error that shows how far a render has come: the
    percentage of the performance, the time taken and an estimate of the
    time left, redrawn in place a few times a second and cleared at the end.
    It draws nothing unless enabled (the caller enables it only when standard
    error is a terminal), and nothing for a render over in a moment. */
class ProgressLine
{
public:
    /** performanceSamples: where the last event falls; the tail after it has no known length. */
    ProgressLine (bool enabled, juce::String label, juce::int64 performanceSamples);
    ~ProgressLine();

    /** Called after each block with the number of samples rendered so far. */
    void update (juce::int64 samplesDone);

    /** Removes the line, so that whatever is printed next starts on a clean line. */
    void clear();

    /** The text drawn for a render this far along after elapsedSeconds. */
    [[nodiscard]] static juce::String describe (const juce::String& label, juce::int64 samplesDone,
                                                juce::int64 performanceSamples, double elapsedSeconds);

private:
    static constexpr double redrawSeconds = 0.25;

    const bool enabled;
    const juce::String label;
    const juce::int64 performanceSamples;
    const double startSeconds;
    double lastDrawSeconds = 0.0;
    bool drawn = false;
};
} // namespace ZephRender
