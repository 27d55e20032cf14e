#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

namespace ZephRender
{
/** Where the bytes of one output go, so that nothing but the named output changes.

    - A regular file, or a name not yet taken, is written as a hidden
      temporary file in the same folder and renamed over the name on commit():
      a failed or interrupted run leaves any earlier file as it was.
    - A symbolic link is followed to its final target, which is replaced as
      above; the link stays a link.
    - Anything else that exists (a character or block device, a FIFO, a
      socket) and standard output ("-") are written straight into, never
      removed or replaced. Such outputs cannot be rewound to fill in a
      header's lengths, so the bytes are assembled in memory and written in
      one go by commit().

    Destroyed without a successful commit(), the target removes its temporary
    file. */
class OutputTarget
{
public:
    OutputTarget() = default;
    ~OutputTarget();

    /** Prepares target for writing; "-" as the path means standard output.
        A FIFO's open waits for its reader, as a shell redirection does. */
    [[nodiscard]] juce::Result open (const juce::String& path);

    /** What open (path) would refuse, found without creating or opening
        anything: a directory, a missing or unwritable folder, a read-only
        file. A device or FIFO is only checked for write permission, since
        opening a FIFO waits for its reader. So that every output of a run
        can be checked before the first one is written. */
    [[nodiscard]] static juce::Result check (const juce::String& path);

    /** The stream to write to, seekable; call once after a successful open().
        It must be destroyed before commit(). Nothing on failure. */
    [[nodiscard]] std::unique_ptr<juce::OutputStream> createStream();

    /** The bytes written so far, for reading them back before commit(). */
    [[nodiscard]] std::unique_ptr<juce::InputStream> createReaderOfWrittenBytes();

    /** Puts the bytes in place: renames the temporary file over the target,
        or writes what was assembled into the direct output. */
    [[nodiscard]] juce::Result commit();

    /** Closes and removes whatever was written; any earlier target stays. */
    void abandon();

    /** The folder open (path) would write its temporary file in, which may
        not exist yet; nothing for an output written into directly (standard
        output, a device, a FIFO, a socket) or a path open() would refuse. */
    [[nodiscard]] static std::optional<juce::String> folderOfTemporaryFile (const juce::String& path);

    /** The target as named on the command line, for messages. */
    [[nodiscard]] const juce::String& getDisplayName() const noexcept { return displayName; }

private:
    juce::Result fail (const juce::String& reason) const;
    juce::Result openReplacement (const juce::String& finalPath);
    juce::Result openDirect (const juce::String& path, bool isSocket);

    juce::String displayName;
    juce::String finalPath;     ///< the file renamed over, after following links
    juce::String temporaryPath; ///< empty unless writing through a temporary file
    int directDescriptor = -1;  ///< the device, FIFO, socket or standard output
    bool ownsDescriptor = false;
    juce::MemoryBlock spooled; ///< what goes into a direct output on commit()

    JUCE_DECLARE_NON_COPYABLE (OutputTarget)
};
} // namespace ZephRender
