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

    // A random name: test processes run side by side must not share one.
    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile ("zeph-test-" + juce::Uuid().toString());
};
