// A small VST3 host of our own, written against the SDK's interface headers,
// that watches for the one thing a host cannot survive: the plug-in calling
// back into it (restartComponent, performEdit, setDirty...) from inside a call
// the host is making into the plug-in, on the same thread. Hosts such as
// Ardour hold a lock around their own calls that their callbacks take again.
//
// The host's main thread is its GUI thread. With the editor open it hands the
// plug-in a run loop, which makes it the plug-in's message thread too; with
// the editor closed the plug-in runs a message thread of its own.

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "public.sdk/source/common/memorystream.h"

#include <gtest/gtest.h>

#include "support/WindowManagerAtoms.h"

#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Steinberg;

namespace Steinberg::Linux
{
DEF_CLASS_IID (IRunLoop)
DEF_CLASS_IID (IEventHandler)
DEF_CLASS_IID (ITimerHandler)
} // namespace Steinberg::Linux

namespace Steinberg
{
DEF_CLASS_IID (IPlugView)
DEF_CLASS_IID (IPlugFrame)
} // namespace Steinberg

namespace
{
std::string vst3Bundle;

// How deep the current thread is inside the host's own calls into the plug-in.
thread_local int hostCallDepth = 0;

/** Marks the host's own calls into the plug-in. */
template <typename Call>
auto hostCall (Call&& call)
{
    ++hostCallDepth;
    struct Leave
    {
        ~Leave() { --hostCallDepth; }
    } leave;
    return call();
}

/** Reference counting and queryInterface for the host's objects, which live
    on the test's stack and are never deleted through release(). */
template <typename... Interfaces>
class HostObject : public Interfaces...
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        *obj = nullptr;
        if (FUnknownPrivate::iidEqual (iid, FUnknown::iid))
            *obj = static_cast<FUnknown*> (static_cast<std::tuple_element_t<0, std::tuple<Interfaces...>>*> (this));
        (tryInterface<Interfaces> (iid, obj), ...);
        if (*obj == nullptr)
            return kNoInterface;
        addRef();
        return kResultOk;
    }

    uint32 PLUGIN_API addRef() override { return ++refCount; }
    uint32 PLUGIN_API release() override { return --refCount; }

private:
    template <typename Interface>
    void tryInterface (const TUID iid, void** obj)
    {
        if (*obj == nullptr && FUnknownPrivate::iidEqual (iid, Interface::iid))
            *obj = static_cast<Interface*> (this);
    }

    std::atomic<uint32> refCount { 1 };
};

class HostApplication final : public HostObject<Vst::IHostApplication>
{
public:
    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const char16_t hostName[] = u"zeph polite host";
        std::memcpy (name, hostName, sizeof (hostName));
        return kResultOk;
    }

    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kNotImplemented;
    }
};

/** The host's record of what the plug-in told it: the parameter values it
    shows, and every callback that arrived while it was inside a call. */
class ComponentHandler final : public HostObject<Vst::IComponentHandler, Vst::IComponentHandler2>
{
public:
    Vst::IEditController* controller = nullptr;

    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return note ("beginEdit"); }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return note ("endEdit"); }

    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue value) override
    {
        note ("performEdit");
        const std::lock_guard<std::mutex> lock (mutex);
        shownValues[id] = value;
        return kResultOk;
    }

    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        note ("restartComponent");
        // Like any host, this one reads the values back on its GUI thread.
        if ((flags & Vst::kParamValuesChanged) != 0)
        {
            if (std::this_thread::get_id() == guiThread)
                readAllValues();
            else
                readBackRequested = true;
        }
        return kResultOk;
    }

    /** The host's GUI loop reads back what the plug-in asked for from another thread. */
    void readBackIfRequested()
    {
        if (readBackRequested.exchange (false))
            readAllValues();
    }

    tresult PLUGIN_API setDirty (TBool) override { return note ("setDirty"); }
    tresult PLUGIN_API requestOpenEditor (FIDString) override { return note ("requestOpenEditor"); }
    tresult PLUGIN_API startGroupEdit() override { return note ("startGroupEdit"); }
    tresult PLUGIN_API finishGroupEdit() override { return note ("finishGroupEdit"); }

    /** What a host does after creating the controller, and on kParamValuesChanged. */
    void readAllValues()
    {
        std::map<Vst::ParamID, double> values;
        hostCall ([&]
                  {
                      for (int32 i = 0; i < controller->getParameterCount(); ++i)
                      {
                          Vst::ParameterInfo info {};
                          controller->getParameterInfo (i, info);
                          if ((info.flags & (Vst::ParameterInfo::kCanAutomate | Vst::ParameterInfo::kIsProgramChange)) != 0)
                              values[info.id] = controller->getParamNormalized (info.id);
                      }
                      return 0; });

        const std::lock_guard<std::mutex> lock (mutex);
        shownValues = values;
    }

    std::map<Vst::ParamID, double> shown()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return shownValues;
    }

    std::vector<std::string> reentrant()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return reentrantCallbacks;
    }

    void forgetReentrant()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        reentrantCallbacks.clear();
    }

    /** A host keeps what it set itself. */
    void hostSet (Vst::ParamID id, double value)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        shownValues[id] = value;
    }

private:
    tresult note (const char* callback)
    {
        ++callbacks;
        if (hostCallDepth > 0)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            reentrantCallbacks.push_back (callback);
        }
        return kResultOk;
    }

    const std::thread::id guiThread = std::this_thread::get_id();
    std::atomic<bool> readBackRequested { false };

public:
    /** Every callback so far, from any thread. */
    std::atomic<int> callbacks { 0 };

private:
    std::mutex mutex;
    std::map<Vst::ParamID, double> shownValues;
    std::vector<std::string> reentrantCallbacks;
};

/** The editor's frame and the host's run loop, which services the plug-in's
    file descriptors and timers on the host's GUI thread when pumped. */
class PlugFrame final : public HostObject<IPlugFrame, Linux::IRunLoop>
{
public:
    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* rect) override
    {
        return hostCall ([&]
                         { return view->onSize (rect); });
    }

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        handlers.push_back ({ handler, fd });
        return kResultOk;
    }

    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        handlers.erase (std::remove_if (handlers.begin(), handlers.end(), [&] (auto& h)
                                        { return h.first == handler; }),
                        handlers.end());
        return kResultOk;
    }

    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval ms) override
    {
        timers.push_back ({ handler, ms, std::chrono::steady_clock::now() });
        return kResultOk;
    }

    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        timers.erase (std::remove_if (timers.begin(), timers.end(), [&] (auto& t)
                                      { return t.handler == handler; }),
                      timers.end());
        return kResultOk;
    }

    /** One turn of the host's GUI loop: whatever the plug-in's descriptors and
        timers have waiting. These are the plug-in's own turns, not calls the
        host makes on its behalf, so callbacks from here are welcome. */
    void pump (int timeoutMs)
    {
        std::vector<pollfd> fds;
        for (auto& [handler, fd] : handlers)
            fds.push_back ({ fd, POLLIN, 0 });

        if (! fds.empty())
            ::poll (fds.data(), fds.size(), timeoutMs);
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (timeoutMs));

        // The plug-in may register or drop handlers from inside these calls.
        const auto polled = handlers;
        for (size_t i = 0; i < fds.size(); ++i)
            if ((fds[i].revents & POLLIN) != 0)
                polled[i].first->onFDIsSet (polled[i].second);

        const auto now = std::chrono::steady_clock::now();
        std::vector<Linux::ITimerHandler*> due;
        for (auto& timer : timers)
            if (now - timer.last >= std::chrono::milliseconds (timer.intervalMs))
            {
                timer.last = now;
                due.push_back (timer.handler);
            }
        for (auto* handler : due)
            if (std::any_of (timers.begin(), timers.end(), [&] (auto& t)
                             { return t.handler == handler; }))
                handler->onTimer();
    }

private:
    struct Timer
    {
        Linux::ITimerHandler* handler;
        Linux::TimerInterval intervalMs;
        std::chrono::steady_clock::time_point last;
    };

    std::vector<std::pair<Linux::IEventHandler*, Linux::FileDescriptor>> handlers;
    std::vector<Timer> timers;
};

class Module
{
public:
    explicit Module (const std::string& bundle)
    {
        const auto binary = bundle + "/Contents/x86_64-linux/" + bundle.substr (bundle.find_last_of ('/') + 1, bundle.size() - bundle.find_last_of ('/') - 6) + ".so";
        handle = ::dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            throw std::runtime_error (std::string ("cannot load ") + binary + ": " + ::dlerror());

        using Entry = bool (*) (void*);
        using GetFactory = IPluginFactory* (*) ();
        reinterpret_cast<Entry> (::dlsym (handle, "ModuleEntry")) (handle);
        factory = reinterpret_cast<GetFactory> (::dlsym (handle, "GetPluginFactory"))();
    }

    ~Module()
    {
        factory->release();
        using Exit = bool (*)();
        reinterpret_cast<Exit> (::dlsym (handle, "ModuleExit"))();
        // The plug-in's threads and statics stay, as in a host that keeps modules loaded.
    }

    IPluginFactory* factory = nullptr;

private:
    void* handle = nullptr;
};

/** An X11 window for the editor to be embedded in. */
class HostWindow
{
public:
    HostWindow()
    {
        display = XOpenDisplay (nullptr);
        if (display != nullptr)
        {
            window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 720, 400, 0, 0, 0);
            XMapWindow (display, window);
            XFlush (display);
        }
    }

    ~HostWindow()
    {
        if (display != nullptr)
        {
            XDestroyWindow (display, window);
            XCloseDisplay (display);
        }
    }

    Display* display = nullptr;
    Window window = 0;
};

struct Instance
{
    explicit Instance (Module& module)
    {
        PClassInfo info {};
        for (int32 i = 0; i < module.factory->countClasses(); ++i)
            if (module.factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                break;

        hostCall ([&]
                  {
                      module.factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component));
                      component->initialize (&hostApplication);

                      TUID controllerId;
                      component->getControllerClassId (controllerId);
                      module.factory->createInstance (controllerId, Vst::IEditController::iid, reinterpret_cast<void**> (&controller));
                      controller->initialize (&hostApplication);

                      component->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&componentPoint));
                      controller->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&controllerPoint));
                      componentPoint->connect (controllerPoint);
                      controllerPoint->connect (componentPoint);

                      controller->setComponentHandler (&handler);
                      return 0; });

        handler.controller = controller;

        // The controller learns the component's state as a host sets them up.
        syncControllerFromComponent();
        handler.readAllValues();

        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            controller->getParameterInfo (i, info);
            if ((info.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
            {
                programParameter = info.id;
                programSteps = info.stepCount;
            }
            else if ((info.flags & Vst::ParameterInfo::kCanAutomate) != 0 && (info.flags & Vst::ParameterInfo::kIsBypass) == 0)
                ordinaryParameters.push_back (info.id);
        }
    }

    ~Instance()
    {
        closeEditor();
        hostCall ([&]
                  {
                      controller->setComponentHandler (nullptr);
                      componentPoint->disconnect (controllerPoint);
                      controllerPoint->disconnect (componentPoint);
                      componentPoint->release();
                      controllerPoint->release();
                      controller->terminate();
                      component->terminate();
                      controller->release();
                      component->release();
                      return 0; });
    }

    void openEditor()
    {
        ASSERT_NE (window.display, nullptr) << "no X display (run under xvfb-run)";
        hostCall ([&]
                  {
                      view = controller->createView (Vst::ViewType::kEditor);
                      view->setFrame (&frame);
                      return view->attached (reinterpret_cast<void*> (window.window), kPlatformTypeX11EmbedWindowID); });
        runMessageThread();
    }

    void closeEditor()
    {
        if (view == nullptr)
            return;

        hostCall ([&]
                  {
                      view->removed();
                      view->setFrame (nullptr);
                      view->release();
                      return 0; });
        view = nullptr;
    }

    std::vector<char> saveState()
    {
        MemoryStream stream;
        hostCall ([&]
                  { return component->getState (&stream); });
        return { stream.getData(), stream.getData() + stream.getSize() };
    }

    void restoreState (const std::vector<char>& state)
    {
        MemoryStream forComponent, forController;
        forComponent.write (const_cast<char*> (state.data()), (int32) state.size(), nullptr);
        forController.write (const_cast<char*> (state.data()), (int32) state.size(), nullptr);
        forComponent.seek (0, IBStream::kIBSeekSet, nullptr);
        forController.seek (0, IBStream::kIBSeekSet, nullptr);
        hostCall ([&]
                  { return component->setState (&forComponent); });
        hostCall ([&]
                  { return controller->setComponentState (&forController); });
    }

    /** What a host does to show a parameter's new value: set it on the controller. */
    void hostSets (Vst::ParamID id, double value)
    {
        hostCall ([&]
                  { return controller->setParamNormalized (id, value); });
        handler.hostSet (id, value);
    }

    void chooseProgram (int program)
    {
        hostSets (programParameter, (double) program / (double) programSteps);
    }

    /** Lets the plug-in's message thread deliver what it has waiting (the
        host's loop when the editor is open, the plug-in's own thread else),
        until nothing has arrived for 300 ms, or 10 s have gone by on a
        machine too busy for that. */
    void runMessageThread()
    {
        using namespace std::chrono;
        const auto start = steady_clock::now();
        auto quietSince = start;
        auto seen = handler.callbacks.load();
        while (steady_clock::now() - quietSince < milliseconds (300) && steady_clock::now() - start < seconds (10))
        {
            frame.pump (10);
            handler.readBackIfRequested();
            if (const auto now = handler.callbacks.load(); now != seen)
            {
                seen = now;
                quietSince = steady_clock::now();
            }
        }
    }

    /** The plug-in's true values, read the way a host does after a load:
        the component's state handed to a controller that is brought in line. */
    std::map<Vst::ParamID, double> trueValues()
    {
        syncControllerFromComponent();
        std::map<Vst::ParamID, double> values;
        for (auto id : ordinaryParameters)
            values[id] = controller->getParamNormalized (id);
        values[programParameter] = controller->getParamNormalized (programParameter);
        return values;
    }

    std::map<Vst::ParamID, double> shownValues()
    {
        auto all = handler.shown();
        std::map<Vst::ParamID, double> values;
        for (auto id : ordinaryParameters)
            values[id] = all[id];
        values[programParameter] = all[programParameter];
        return values;
    }

    void syncControllerFromComponent()
    {
        MemoryStream stream;
        hostCall ([&]
                  { return component->getState (&stream); });
        stream.seek (0, IBStream::kIBSeekSet, nullptr);
        hostCall ([&]
                  { return controller->setComponentState (&stream); });
    }

    HostApplication hostApplication;
    ComponentHandler handler;
    PlugFrame frame;
    HostWindow window;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    IPlugView* view = nullptr;

    Vst::ParamID programParameter = Vst::kNoParamId;
    int32 programSteps = 0;
    std::vector<Vst::ParamID> ordinaryParameters;
};

Module& module()
{
    static Module loaded (vst3Bundle);
    return loaded;
}

enum class Editor
{
    closed,
    open
};

class PoliteVst3 : public testing::TestWithParam<Editor>
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE (vst3Bundle.empty()) << "pass --vst3=<bundle>";
        instance = std::make_unique<Instance> (module());
        ASSERT_NE (instance->programParameter, Vst::kNoParamId);
        ASSERT_EQ (instance->ordinaryParameters.size(), 13u);
        if (GetParam() == Editor::open)
            instance->openEditor();
    }

    void TearDown() override { instance.reset(); }

    /** The values the host shows against the plug-in's own. A value the host
        set itself is a double, the plug-in keeps a float. */
    testing::AssertionResult hostShowsTrueValues()
    {
        const auto shown = instance->shownValues();
        const auto truth = instance->trueValues();
        for (const auto& [id, value] : truth)
            if (std::abs (shown.at (id) - value) > 1.0e-6)
                return testing::AssertionFailure() << "parameter " << id << ": the host shows " << shown.at (id) << ", the plug-in has " << value;
        return testing::AssertionSuccess();
    }

    /** Does what the host does, and says which callbacks arrived inside it. */
    template <typename HostAction>
    std::string reentrantCallbacksOf (HostAction&& action)
    {
        instance->handler.forgetReentrant();
        action();
        std::string names;
        for (auto& name : instance->handler.reentrant())
            names += (names.empty() ? "" : ", ") + name;
        return names;
    }

    std::unique_ptr<Instance> instance;
};

TEST_P (PoliteVst3, ProgramsChosenByTheHostCallNothingBackInsideTheHostsCallAndTheHostEndsUpWithTheirValues)
{
    for (int program : { 3, 2, 6, 0 })
    {
        EXPECT_EQ (reentrantCallbacksOf ([&]
                                         { instance->chooseProgram (program); }),
                   "")
            << "program " << program;

        instance->runMessageThread();
        EXPECT_TRUE (hostShowsTrueValues()) << "after program " << program;
    }
}

TEST_P (PoliteVst3, RestoringAStateCallsNothingBackInsideTheHostsCallsAndTheHostEndsUpWithItsValues)
{
    instance->chooseProgram (4);
    instance->runMessageThread();
    instance->hostSets (instance->ordinaryParameters[4], 0.25);
    const auto saved = instance->saveState();
    const auto savedValues = instance->trueValues();

    instance->chooseProgram (1);
    instance->runMessageThread();
    ASSERT_NE (instance->trueValues(), savedValues);

    EXPECT_EQ (reentrantCallbacksOf ([&]
                                     { instance->restoreState (saved); }),
               "");

    instance->runMessageThread();
    EXPECT_EQ (instance->trueValues(), savedValues);
    EXPECT_TRUE (hostShowsTrueValues());
}

TEST_P (PoliteVst3, OrdinaryEditsByTheHostCallNothingBack)
{
    EXPECT_EQ (reentrantCallbacksOf ([&]
                                     {
                                         instance->hostSets (instance->ordinaryParameters[0], 0.1);
                                         instance->hostSets (instance->ordinaryParameters[4], 0.9); }),
               "");
    instance->runMessageThread();
    EXPECT_TRUE (hostShowsTrueValues());
}

INSTANTIATE_TEST_SUITE_P (Editor, PoliteVst3, testing::Values (Editor::closed, Editor::open),
                          [] (const auto& info)
                          { return info.param == Editor::open ? std::string ("Open") : std::string ("Closed"); });

} // namespace

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp (argv[i], "--vst3=", 7) == 0)
            vst3Bundle = argv[i] + 7;

    WindowManagerAtoms atoms;
    return RUN_ALL_TESTS();
}
