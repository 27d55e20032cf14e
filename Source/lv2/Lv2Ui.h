#pragma once

#include <lv2/ui/ui.h>

namespace zeph::lv2
{
/** The editor as an LV2 UI embedded in the host's window (X11). */
const LV2UI_Descriptor& uiDescriptor() noexcept;
} // namespace zeph::lv2
