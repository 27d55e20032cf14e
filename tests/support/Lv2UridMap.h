#pragma once

#include <lv2/urid/urid.h>

#include <string>
#include <vector>

/** The URI map an LV2 host hands its plug-ins, for the test hosts: each URI
    gets the next number the first time it is asked for. Not thread-safe: the
    tests map from one thread at a time. */
class Lv2UridMap
{
public:
    Lv2UridMap()
    {
        mapFeature = { this, [] (LV2_URID_Map_Handle handle, const char* uri)
                       { return static_cast<Lv2UridMap*> (handle)->map (uri); } };
        unmapFeature = { this, [] (LV2_URID_Unmap_Handle handle, LV2_URID id)
                         { return static_cast<Lv2UridMap*> (handle)->unmap (id); } };
    }

    Lv2UridMap (const Lv2UridMap&) = delete;
    Lv2UridMap& operator= (const Lv2UridMap&) = delete;

    LV2_URID map (const char* uri)
    {
        for (size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return (LV2_URID) i + 1;
        uris.emplace_back (uri);
        return (LV2_URID) uris.size();
    }

    const char* unmap (LV2_URID id) const
    {
        return id > 0 && id <= uris.size() ? uris[id - 1].c_str() : nullptr;
    }

    LV2_URID_Map mapFeature {};
    LV2_URID_Unmap unmapFeature {};

private:
    std::vector<std::string> uris;
};
