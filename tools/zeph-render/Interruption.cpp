#include "Interruption.h"

#include <csignal>

namespace ZephRender::Interruption
{
namespace
{
    volatile std::sig_atomic_t caughtSignal = 0;

    void noteSignal (int signalNumber)
    {
        caughtSignal = signalNumber;
    }
} // namespace

void install()
{
    struct sigaction action = {};
    action.sa_handler = noteSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a blocked write or open returns EINTR

    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);

    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset (&ignore.sa_mask);
    sigaction (SIGPIPE, &ignore, nullptr);
}

int pendingSignal() noexcept
{
    return (int) caughtSignal;
}
} // namespace ZephRender::Interruption
