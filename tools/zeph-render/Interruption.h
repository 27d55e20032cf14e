#pragma once

namespace ZephRender
{
/** Ctrl-C, SIGTERM, a closed terminal (SIGHUP) and Ctrl-\ (SIGQUIT) as a
    render sees them. The handlers only note the
    signal (nothing else is safe inside one); the render loop and every
    blocking write look at the note and stop, and the normal clean-up removes
    the temporary file on the way out. */
namespace Interruption
{
    /** Catches SIGINT, SIGTERM, SIGHUP and SIGQUIT (unless inherited as ignored, as by a
        shell's background job), without restarting interrupted calls, so
        that a write blocked on a pipe returns; ignores SIGPIPE, so that a
        reader that goes away is a failed write with a message rather than a
        silent death. */
    void install();

    /** The signal that asked the render to stop, or 0. */
    [[nodiscard]] int pendingSignal() noexcept;

    /** The conventional exit status for a run ended by signalNumber (128 + signalNumber). */
    [[nodiscard]] constexpr int exitStatusFor (int signalNumber) noexcept { return 128 + signalNumber; }
} // namespace Interruption
} // namespace ZephRender
