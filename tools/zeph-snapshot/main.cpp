// Writes the instrument's editor, at its default state, to a PNG file without
// a display: the README's screenshot and a quick visual check of the layout.

#include "PluginProcessor.h"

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

/** Writes the image beside the target and renames it into place, so a failed
    run never leaves a truncated PNG. */
bool writePng (const juce::Image& image, const juce::File& target, juce::String& error)
{
    if (! target.getParentDirectory().createDirectory())
    {
        error = "cannot create folder " + target.getParentDirectory().getFullPathName();
        return false;
    }

    const auto temp = target.getSiblingFile ("." + target.getFileName() + ".part");
    {
        juce::FileOutputStream stream (temp);
        if (! stream.openedOk() || ! stream.setPosition (0) || ! stream.truncate().wasOk())
        {
            error = "cannot write " + target.getFullPathName();
            return false;
        }

        juce::PNGImageFormat png;
        if (! png.writeImageToStream (image, stream))
        {
            stream.flush();
            temp.deleteFile();
            error = "cannot encode PNG";
            return false;
        }
    }

    if (! temp.moveFileTo (target))
    {
        temp.deleteFile();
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
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150);

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    editor.reset();

    juce::String error;
    if (! writePng (image, target, error))
        return fail (error);

    std::cout << target.getFullPathName() << "  " << image.getWidth() << " x " << image.getHeight() << std::endl;
    return 0;
}
