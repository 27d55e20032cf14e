#include "Interruption.h"

#include <csignal>
#include <initializer_list>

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

    // A signal ignored from the start stays ignored: a shell starts
    // background jobs with SIGINT ignored so that Ctrl-C meant for the
    // foreground leaves them running.
    // A closed terminal (SIGHUP) and Ctrl-\ (SIGQUIT) end a render too, and
    // must not leave its temporary files behind either.
    for (const int signalNumber : { SIGINT, SIGTERM, SIGHUP, SIGQUIT })
    {
        struct sigaction inherited = {};
        if (sigaction (signalNumber, nullptr, &inherited) == 0 && inherited.sa_handler != SIG_IGN)
            sigaction (signalNumber, &action, nullptr);
    }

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
