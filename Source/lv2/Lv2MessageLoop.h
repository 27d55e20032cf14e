#pragma once

#include <memory>

/** Who runs the framework's message loop inside an LV2 host.

    A plug-in instance keeps the loop going on a thread of its own, shared by
    all instances in the process. While a UI is open the host's UI thread
    becomes the message thread instead (the editor's windows belong to it),
    and the UI pumps the loop from the host's idle calls; the shared thread
    pauses until the last UI closes. The framework's own Linux helpers do the
    work; only this file includes them. */
namespace zeph::lv2
{
class PluginMessageThread final
{
public:
    PluginMessageThread();
    ~PluginMessageThread();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

class HostDrivenMessageLoop final
{
public:
    HostDrivenMessageLoop();
    ~HostDrivenMessageLoop();

    /** Delivers every message waiting; called from the host's UI idle. */
    void dispatchPendingMessages();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
} // namespace zeph::lv2
