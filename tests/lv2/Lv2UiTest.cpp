// The editor as an LV2 UI, instantiated as a host does: inside a window of
// the host's, reaching the plug-in through instance-access, told the ports'
// values and writing the values the host has not got.

#include "Presets.h"
#include "lv2/Lv2Plugin.h"
#include "lv2/Lv2Ports.h"
#include "lv2/Lv2TestHost.h"

#include <gtest/gtest.h>

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <map>

namespace zeph::lv2::test
{
namespace
{
    struct Host
    {
        std::vector<std::pair<uint32_t, float>> writes;
        std::vector<std::string> events; ///< writes and touches, in order
        int width = 0, height = 0;
    };

    /** The real value a parameter holds after being set to this one. */
    float asStored (const juce::String& id, float value)
    {
        ZephProcessor processor;
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        return processor.apvts.getRawParameterValue (id)->load();
    }
} // namespace

TEST (Lv2Ui, EmbedsTheEditorAndWritesTheHostOnlyWhatItHasNotGot)
{
    World w;
    Instance plugin (w, 48000.0, 256);
    ASSERT_NE (plugin.instance, nullptr);
    plugin.run (64);

    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr) << "the UI test needs an X display";
    const Window parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 800, 600, 0, 0, 0);
    XMapWindow (display, parent);
    XSync (display, False);

    auto* binary = dlopen ((Paths::bundle() + "/zeph.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE (binary, nullptr) << "the plug-in's binary is not loaded";
    const auto uiDescriptorFunction = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (binary, "lv2ui_descriptor"));
    ASSERT_NE (uiDescriptorFunction, nullptr);
    const auto* descriptor = uiDescriptorFunction (0);
    ASSERT_NE (descriptor, nullptr);
    EXPECT_STREQ (descriptor->URI, uiUri);

    Host host;
    LV2UI_Resize resize { &host, [] (LV2UI_Feature_Handle h, int width, int height)
                          {
                              static_cast<Host*> (h)->width = width;
                              static_cast<Host*> (h)->height = height;
                              return 0;
                          } };
    LV2_Feature instanceAccess { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (plugin.instance) };
    LV2_Feature parentFeature { LV2_UI__parent, reinterpret_cast<void*> (parent) };
    LV2UI_Touch touch { &host, [] (LV2UI_Feature_Handle h, uint32_t port, bool grabbed)
                        { static_cast<Host*> (h)->events.push_back ((grabbed ? "grab " : "release ") + std::to_string (port)); } };
    LV2_Feature resizeFeature { LV2_UI__resize, &resize };
    LV2_Feature touchFeature { LV2_UI__touch, &touch };
    LV2_Feature mapFeature { LV2_URID__map, &w.urids.mapFeature };
    const LV2_Feature* features[] { &instanceAccess, &parentFeature, &resizeFeature, &touchFeature, &mapFeature, nullptr };

    LV2UI_Widget widget = nullptr;
    auto* ui = descriptor->instantiate (
        descriptor, pluginUri, Paths::bundle().c_str(),
        [] (LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
        {
            ASSERT_EQ (size, sizeof (float));
            ASSERT_EQ (protocol, 0u);
            float value;
            std::memcpy (&value, buffer, sizeof value);
            static_cast<Host*> (controller)->writes.emplace_back (port, value);
            static_cast<Host*> (controller)->events.push_back ("write " + std::to_string (port));
        },
        &host, &widget, features);
    ASSERT_NE (ui, nullptr);

    // The editor's window is a child of the host's, at the editor's size.
    ASSERT_NE (widget, nullptr);
    Window root = 0, windowParent = 0, *children = nullptr;
    unsigned int numChildren = 0;
    XSync (display, False);
    ASSERT_TRUE (XQueryTree (display, (Window) reinterpret_cast<uintptr_t> (widget), &root, &windowParent, &children, &numChildren));
    if (children != nullptr)
        XFree (children);
    EXPECT_EQ (windowParent, parent);
    EXPECT_EQ (host.width, 720);
    EXPECT_EQ (host.height, 400);

    const auto* idle = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
    ASSERT_NE (idle, nullptr);

    // The host tells the UI every port's value; they are the plug-in's, so
    // nothing is written back.
    const auto tellUi = [&] (const char* symbol)
    {
        const auto port = firstControlPort + (uint32_t) std::distance (std::begin (Params::specs),
                                                                         std::find_if (std::begin (Params::specs), std::end (Params::specs),
                                                                                       [&] (const auto& s) { return juce::String (s.id) == symbol; }));
        descriptor->port_event (ui, port, sizeof (float), 0, &plugin.control (symbol));
    };
    for (const auto& spec : Params::specs)
        tellUi (spec.id);
    idle->idle (ui);
    EXPECT_TRUE (host.writes.empty()) << host.writes.size() << " writes, the first to port " << host.writes.front().first;

    // The host's own change is not echoed, neither before the plug-in has
    // taken it (the old value written back would undo it) nor after.
    plugin.control ("cutoff") = 3000.0f;
    tellUi ("cutoff");
    idle->idle (ui);
    plugin.run (64);
    idle->idle (ui);
    EXPECT_TRUE (host.writes.empty());

    // A program chosen in the editor: every port whose value it changes is
    // written, with the value the parameter now holds.
    auto* instance = static_cast<Plugin*> (lilv_instance_get_handle (plugin.instance));
    instance->getProcessor().setCurrentProgram (1);
    idle->idle (ui);

    std::map<uint32_t, float> expected;
    for (const auto& [id, value] : Presets::getFactoryPresets()[1].values)
        for (int i = 0; i < Params::numParameters; ++i)
            if (id == Params::specs[i].id)
                expected[firstControlPort + (uint32_t) i] = asStored (id, value);
    const std::map<uint32_t, float> written (host.writes.begin(), host.writes.end());
    EXPECT_EQ (written, expected);
    EXPECT_EQ (host.writes.size(), expected.size());

    // The host takes the writes into its ports: nothing more goes either way.
    for (const auto& [port, value] : host.writes)
    {
        const auto* symbol = Params::specs[port - firstControlPort].id;
        plugin.control (symbol) = value;
        tellUi (symbol);
    }
    host.writes.clear();
    plugin.run (64);
    idle->idle (ui);
    plugin.run (64);
    idle->idle (ui);
    EXPECT_TRUE (host.writes.empty());

    // A knob dragged in the editor while the host is slow to hand back what
    // the UI wrote: the value that comes back late must not drag the knob
    // back, and a change the host makes afterwards (an undo) still counts.
    auto& cutoff = instance->getParameter (4);
    ASSERT_EQ (cutoff.paramID, "cutoff");
    const auto cutoffPort = firstControlPort + 4;
    const auto setInEditor = [&] (float value) { cutoff.setValueNotifyingHost (cutoff.convertTo0to1 (value)); };

    setInEditor (1000.0f);
    idle->idle (ui);
    ASSERT_EQ (host.writes.size(), 1u);
    const float firstWrite = host.writes.back().second;
    setInEditor (2000.0f);
    plugin.control ("cutoff") = firstWrite;
    tellUi ("cutoff");
    plugin.run (64);
    EXPECT_EQ (cutoff.get(), asStored ("cutoff", 2000.0f)) << "the knob was dragged back to the value written before";

    idle->idle (ui);
    ASSERT_EQ (host.writes.size(), 2u);
    EXPECT_EQ (host.writes.back(), std::make_pair (cutoffPort, asStored ("cutoff", 2000.0f)));
    plugin.control ("cutoff") = host.writes.back().second;
    tellUi ("cutoff");
    plugin.run (64);

    plugin.control ("cutoff") = firstWrite;
    tellUi ("cutoff");
    plugin.run (64);
    EXPECT_EQ (cutoff.get(), firstWrite) << "the host's own change was taken for an echo";
    idle->idle (ui);

    // Holding a knob is touching its control; the host gets the last value
    // before the release.
    host.events.clear();
    cutoff.beginChangeGesture();
    setInEditor (600.0f);
    cutoff.endChangeGesture();
    const auto port = std::to_string (cutoffPort);
    EXPECT_EQ (host.events, (std::vector<std::string> { "grab " + port, "write " + port, "release " + port }));

    descriptor->cleanup (ui);
    XDestroyWindow (display, parent);
    XCloseDisplay (display);
}
} // namespace zeph::lv2::test
