#pragma once

#include <juce_core/juce_core.h>

/** A fresh folder under the system temp directory, removed with everything in it. */
struct ScratchFolder
{
    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }

    /** Every entry, hidden ones included, sorted by name. */
    juce::StringArray listing() const
    {
        juce::StringArray names;
        for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (entry.getFileName());
        names.sort (false);
        return names;
    }

    juce::File operator/ (const char* name) const { return folder.getChildFile (juce::String::fromUTF8 (name)); }

    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getNonexistentChildFile ("zeph-test", {}, false);
};
