// Writes the instrument's editor, at its default state, to a PNG file without
// a display: the README's screenshot and a quick visual check of the layout.

#include "PluginProcessor.h"
#include "common/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <memory>

namespace
{
int fail (const juce::String& message)
{
    std::cerr << "zeph-snapshot: " << message << std::endl;
    return 1;
}

/** Writes through a hidden temporary file beside the target, moved into place
    only when complete, so a failed run never leaves a truncated PNG. */
bool writePng (const juce::Image& image, const juce::File& target, juce::String& error)
{
    if (! target.getParentDirectory().createDirectory())
    {
        error = "cannot create folder " + target.getParentDirectory().getFullPathName();
        return false;
    }

    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream stream (temporary.getFile());
        juce::PNGImageFormat png;
        if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
        {
            error = "cannot write " + target.getFullPathName();
            return false;
        }
    }

    if (! temporary.overwriteTargetFileWithTemporary())
    {
        error = "cannot move the image to " + target.getFullPathName();
        return false;
    }
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    if (args.size() != 2 || args[0] != "-o")
        return fail ("usage: zeph-snapshot -o FILE.png");

    juce::ScopedJuceInitialiser_GUI juce;
    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (args[1]);

    ZephProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());

    // Let the attachments and the meter's first ticks settle before the picture.
    kolt::pumpMessagesFor (150);

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    editor.reset();

    juce::String error;
    if (! writePng (image, target, error))
        return fail (error);

    std::cout << target.getFullPathName() << "  " << image.getWidth() << " x " << image.getHeight() << std::endl;
    return 0;
}
