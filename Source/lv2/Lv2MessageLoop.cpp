// The framework's Linux message-thread helpers need its X11 declarations.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

#include "lv2/Lv2MessageLoop.h"

namespace zeph::lv2
{
struct PluginMessageThread::Impl
{
    // A SharedResourcePointer shares one MessageThread among all live instances; it is created
    // with the first and destroyed with the last.
    juce::SharedResourcePointer<juce::MessageThread> thread;
};

PluginMessageThread::PluginMessageThread() : impl (std::make_unique<Impl>()) {}
PluginMessageThread::~PluginMessageThread() = default;

struct HostDrivenMessageLoop::Impl
{
    juce::SharedResourcePointer<juce::HostDrivenEventLoop> loop;
};

HostDrivenMessageLoop::HostDrivenMessageLoop() : impl (std::make_unique<Impl>()) {}
HostDrivenMessageLoop::~HostDrivenMessageLoop() = default;

void HostDrivenMessageLoop::dispatchPendingMessages()
{
    // Runs the events queued for the loop on the calling thread, the host's UI thread.
    impl->loop->processPendingEvents();
}
} // namespace zeph::lv2
