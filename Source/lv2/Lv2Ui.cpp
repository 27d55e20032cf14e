#include "lv2/Lv2Ui.h"

#include "lv2/Lv2MessageLoop.h"
#include "lv2/Lv2Plugin.h"
#include "lv2/Lv2Support.h"

#include <lv2/instance-access/instance-access.h>

#include <cmath>
#include <cstring>

namespace zeph::lv2
{
namespace
{
    /** The component the host's window holds: the editor, at its own size. */
    class EmbeddedWindow final : public juce::Component
    {
    public:
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    };

    /** The editor inside the host's window, reaching the processor directly.

        Every value a parameter takes inside the plug-in (an edit in the
        editor, a program chosen there, a restored state) is written to the
        host as its port's value, so that the host's controls, automation and
        undo follow. The host's own port changes are remembered and never
        written back: they reach the parameters in the plug-in's next run,
        and the value a parameter then takes is the host's already. */
    class Ui final : private juce::AudioProcessorParameter::Listener
    {
    public:
        Ui (Plugin& pluginToShow, LV2UI_Write_Function writeFunction, LV2UI_Controller controllerToWriteTo,
            LV2UI_Widget parent, const LV2UI_Resize* resize, const LV2UI_Touch* touchFeature)
            : plugin (pluginToShow), write (writeFunction), controller (controllerToWriteTo), touch (touchFeature)
        {
            // A knob held in the editor is a control the user is touching:
            // hosts record automation in their touch modes, and do not play
            // theirs back into it, only while they are told so.
            if (touch != nullptr && touch->touch != nullptr)
                for (int i = 0; i < Params::numParameters; ++i)
                    plugin.getParameter (i).addListener (this);

            editor.reset (plugin.getProcessor().createEditorIfNeeded());
            jassert (editor != nullptr);

            window.setOpaque (true);
            window.addAndMakeVisible (*editor);
            window.setSize (editor->getWidth(), editor->getHeight());
            window.addToDesktop (0, parent);
            window.setVisible (true);

            if (resize != nullptr && resize->ui_resize != nullptr)
                resize->ui_resize (resize->handle, window.getWidth(), window.getHeight());
        }

        ~Ui() override
        {
            if (touch != nullptr && touch->touch != nullptr)
                for (int i = 0; i < Params::numParameters; ++i)
                    plugin.getParameter (i).removeListener (this);

            plugin.getProcessor().editorBeingDeleted (editor.get());
            editor.reset();
        }

        LV2UI_Widget widget() { return window.getWindowHandle(); }

        void portEvent (uint32_t port, uint32_t size, uint32_t format, const void* buffer)
        {
            if (format != 0 || size != sizeof (float) || buffer == nullptr || ! isControlPort (port))
                return;

            const auto index = (size_t) (port - firstControlPort);
            std::memcpy (&hostValues[index], buffer, sizeof (float));
            hostKnowsValue[index] = true;
        }

        void idle()
        {
            messageLoop.dispatchPendingMessages();
            reportValuesTheHostHasNotGot();
        }

    private:
        // Values move on any thread (the host's ports move them in run); only
        // what the editor does on this thread matters here.
        void parameterValueChanged (int, float) override {}

        void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override
        {
            const auto index = indexOfParameter (parameterIndex);
            if (index < 0)
                return;

            const auto port = firstControlPort + (uint32_t) index;
            if (gestureIsStarting)
            {
                touch->touch (touch->handle, port, true);
                return;
            }

            // The host hears the knob's last value before it lets go of it.
            reportValueTheHostHasNotGot ((size_t) index);
            touch->touch (touch->handle, port, false);
        }

        int indexOfParameter (int parameterIndex) const
        {
            for (int i = 0; i < Params::numParameters; ++i)
                if (plugin.getParameter (i).getParameterIndex() == parameterIndex)
                    return i;
            return -1;
        }

        void reportValuesTheHostHasNotGot()
        {
            for (size_t i = 0; i < hostValues.size(); ++i)
                reportValueTheHostHasNotGot (i);
        }

        void reportValueTheHostHasNotGot (size_t i)
        {
            auto& parameter = plugin.getParameter ((int) i);
            const float value = parameter.get();
            const auto bits = bitsOf (value);

            if (valueSeen[i] && bits == lastValueBits[i])
                return;

            valueSeen[i] = true;
            lastValueBits[i] = bits;

            // The host's value counts as this one when the plug-in would
            // take it to the same setting: a default of 0.4 is held as
            // 0.40000004, and writing that back would be an edit nobody made.
            if (hostKnowsValue[i] && std::isfinite (hostValues[i])
                && parameter.convertTo0to1 (hostValues[i]) == static_cast<const juce::AudioProcessorParameter&> (parameter).getValue())
                return;

            hostValues[i] = value;
            hostKnowsValue[i] = true;
            plugin.expectPortEcho ((int) i, value);
            write (controller, firstControlPort + (uint32_t) i, sizeof (float), 0, &value);
        }

        // Made first and gone last: the editor's windows belong to the
        // message thread that this makes of the host's UI thread.
        HostDrivenMessageLoop messageLoop;

        Plugin& plugin;
        const LV2UI_Write_Function write;
        const LV2UI_Controller controller;
        const LV2UI_Touch* const touch;

        EmbeddedWindow window;
        std::unique_ptr<juce::AudioProcessorEditor> editor;

        std::array<float, (size_t) Params::numParameters> hostValues {};
        std::array<bool, (size_t) Params::numParameters> hostKnowsValue {};
        std::array<uint32_t, (size_t) Params::numParameters> lastValueBits {};
        std::array<bool, (size_t) Params::numParameters> valueSeen {};
    };
} // namespace

const LV2UI_Descriptor& uiDescriptor() noexcept
{
    static const LV2UI_Idle_Interface idleInterface {
        [] (LV2UI_Handle ui)
        {
            static_cast<Ui*> (ui)->idle();
            return 0;
        }
    };

    static const LV2UI_Descriptor descriptor {
        uiUri,
        [] (const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write, LV2UI_Controller controller,
            LV2UI_Widget* widget, const LV2_Feature* const* features) -> LV2UI_Handle
        {
            auto* plugin = featureData<Plugin*> (features, LV2_INSTANCE_ACCESS_URI);
            auto* parent = featureData<LV2UI_Widget> (features, LV2_UI__parent);
            if (plugin == nullptr || parent == nullptr || write == nullptr || widget == nullptr)
                return nullptr;

            try
            {
                auto* ui = new Ui (*plugin, write, controller, parent, featureData<const LV2UI_Resize*> (features, LV2_UI__resize),
                                   featureData<const LV2UI_Touch*> (features, LV2_UI__touch));
                *widget = ui->widget();
                return ui;
            }
            catch (...)
            {
                return nullptr;
            }
        },
        [] (LV2UI_Handle ui) { delete static_cast<Ui*> (ui); },
        [] (LV2UI_Handle ui, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
        { static_cast<Ui*> (ui)->portEvent (port, size, format, buffer); },
        [] (const char* uri) -> const void*
        {
            return std::strcmp (uri, LV2_UI__idleInterface) == 0 ? &idleInterface : nullptr;
        }
    };

    return descriptor;
}
} // namespace zeph::lv2
