// Writes the LV2 bundle's description (manifest.ttl, zeph.ttl, presets.ttl)
// into a bundle folder, from the instrument's own parameter table and
// programs. Run by the build after each link of the plug-in's binary.
//
//   zeph-lv2-ttl BUNDLE_FOLDER BINARY_FILE_NAME

#include "lv2/Lv2Description.h"

#include <iostream>

int main (int argc, char* argv[])
{
    if (argc != 3)
    {
        std::cerr << "usage: zeph-lv2-ttl BUNDLE_FOLDER BINARY_FILE_NAME\n";
        return 2;
    }

    const juce::File bundle (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));
    const auto binary = juce::String::fromUTF8 (argv[2]);

    if (! bundle.isDirectory())
    {
        std::cerr << "zeph-lv2-ttl: " << bundle.getFullPathName() << " is not a folder\n";
        return 1;
    }

    const std::pair<const char*, juce::String> files[] = {
        { "manifest.ttl", zeph::lv2::manifestTtl (binary) },
        { "zeph.ttl", zeph::lv2::pluginTtl() },
        { "presets.ttl", zeph::lv2::presetsTtl() },
    };

    for (const auto& [name, text] : files)
    {
        const auto file = bundle.getChildFile (name);
        if (! file.replaceWithText (text, false, false, "\n"))
        {
            std::cerr << "zeph-lv2-ttl: cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
    }

    return 0;
}
