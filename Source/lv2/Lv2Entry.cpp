// The two functions an LV2 host looks up in the plug-in's binary.
#include "lv2/Lv2Plugin.h"
#include "lv2/Lv2Ui.h"

extern "C"
{
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return index == 0 ? &zeph::lv2::Plugin::descriptor() : nullptr;
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    return index == 0 ? &zeph::lv2::uiDescriptor() : nullptr;
}
}
