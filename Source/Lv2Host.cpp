/*
 * Re-announces every parameter's current value to its listeners, but only when running under the
 * LV2 wrapper.
 */
#include "Lv2Host.h"

namespace Lv2Host
{
void resendParameterValues (juce::AudioProcessor& processor)
{
    if (processor.wrapperType != juce::AudioProcessor::wrapperType_LV2)
        return;

    for (auto* parameter : processor.getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}
} // namespace Lv2Host
