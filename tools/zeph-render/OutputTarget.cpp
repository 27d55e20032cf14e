/*
 * Opens an output path in one of three ways, then either finishes it with commit() or discards it
 * with abandon(). A regular file, existing or not, is written through a hidden temporary file
 * beside it, which commit renames over the target. A device, FIFO, socket or "-" (standard output)
 * gets a descriptor instead; the bytes are spooled in memory and written out at commit.
 * findDestination decides which case applies, following links so that the file replaced is the one
 * the links lead to, and check and folderOfTemporaryFile repeat that decision without creating
 * anything. The calls go open, createStream, then commit; the destructor abandons whatever is
 * left, and a pending interruption stops blocking opens, writes and commit.
 */
#include "OutputTarget.h"

#include "Interruption.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace ZephRender
{
namespace
{
    juce::String errorText (int error)
    {
        // strerror gives the system's text for an errno value, such as ENOENT.
        return juce::String::fromUTF8 (std::strerror (error));
    }

    juce::String folderOf (const juce::String& path)
    {
        const auto folder = path.upToLastOccurrenceOf ("/", false, false);
        // A file at the root, "/out.wav", gives an empty folder; it is reported as "/" instead.
        return path.startsWith ("/") && folder.isEmpty() ? juce::String ("/") : folder;
    }

    /** The name a chain of symbolic links finally points at, which need not
        exist yet (a dangling link names the file to create). */
    juce::Result followLinks (juce::String& path)
    {
        constexpr int maxLinks = 40; // the kernel's own limit for one lookup

        for (int hop = 0; hop < maxLinks; ++hop)
        {
            struct stat info = {};
            // The walk ends at the first name that is missing or not a link; path then names the
            // file to create.
            if (::lstat (path.toRawUTF8(), &info) != 0 || ! S_ISLNK (info.st_mode))
                return juce::Result::ok();

            // readlink does not add a terminator, so the text is built from the returned length
            // only.
            std::vector<char> linkText ((size_t) PATH_MAX + 1);
            const auto length = ::readlink (path.toRawUTF8(), linkText.data(), linkText.size());
            if (length < 0)
                return juce::Result::fail (errorText (errno));

            auto next = juce::String::fromUTF8 (linkText.data(), (int) length);
            // A relative link is read against the folder of the link itself: "/a/out.wav" pointing
            // to "../b/x.wav" becomes "/a/../b/x.wav".
            path = next.startsWith ("/") ? next : folderOf (path) + "/" + next;
        }

        // Still a link after 40 hops: reported as a loop, with the same text the kernel gives.
        return juce::Result::fail (errorText (ELOOP));
    }

    /** What open() does with a path other than "-". */
    struct Destination
    {
        enum Kind
        {
            replaced, ///< path: the regular file, existing or not, renamed over on commit()
            written,  ///< a device or FIFO, written into
            socket,   ///< connected to and written into
        };

        Kind kind = replaced;
        juce::String path;
    };

    juce::Result findDestination (const juce::String& path, Destination& destination)
    {
        // stat() follows links, so /dev/stdout and a link to a FIFO count as
        // what they lead to.
        struct stat info = {};
        if (::stat (path.toRawUTF8(), &info) == 0)
        {
            if (S_ISDIR (info.st_mode))
                return juce::Result::fail ("it is a directory");

            if (! S_ISREG (info.st_mode))
            {
                // A socket needs connect() rather than open(); character devices and FIFOs are
                // opened and written into.
                destination = { S_ISSOCK (info.st_mode) ? Destination::socket : Destination::written, path };
                return juce::Result::ok();
            }

            // Every part of the path exists: the kernel resolves the links.
            char resolved[PATH_MAX];
            // An absolute path with every link resolved, so the rename replaces the real file and
            // leaves the link in place.
            if (::realpath (path.toRawUTF8(), resolved) == nullptr)
                return juce::Result::fail (errorText (errno));

            destination = { Destination::replaced, juce::String::fromUTF8 (resolved) };
            return juce::Result::ok();
        }

        // Errors other than a missing name (no permission, a path part that is not a folder) fail
        // here.
        if (errno != ENOENT)
            return juce::Result::fail (errorText (errno));

        // Missing, or a link to a missing file: the file is created where the links lead.
        auto meant = path;
        if (const auto followed = followLinks (meant); followed.failed())
            return followed;

        // The chain of links is kept intact: the new file appears where the last link points.
        destination = { Destination::replaced, meant };
        return juce::Result::ok();
    }

    int connectToSocket (const juce::String& path)
    {
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const auto* utf8 = path.toRawUTF8();

        // sun_path is a fixed array and needs room for the terminating zero.
        if (std::strlen (utf8) >= sizeof (address.sun_path))
        {
            errno = ENAMETOOLONG;
            return -1;
        }

        std::strcpy (address.sun_path, utf8);
        const int descriptor = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (descriptor < 0)
            return -1;

        // errno is saved around close so that the caller sees why connect failed.
        if (::connect (descriptor, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0)
        {
            const int error = errno;
            ::close (descriptor);
            errno = error;
            return -1;
        }

        return descriptor;
    }
} // namespace

OutputTarget::~OutputTarget()
{
    // Removes any unfinished temporary file and closes an owned descriptor.
    abandon();
}

juce::Result OutputTarget::fail (const juce::String& reason) const
{
    return juce::Result::fail ("cannot write " + displayName + ": " + reason);
}

juce::Result OutputTarget::open (const juce::String& path)
{
    // Clears whatever an earlier open left, so one object can be reused.
    abandon();
    displayName = path;

    if (path == "-")
    {
        // Standard output is written to but not owned, so abandon() never closes it.
        directDescriptor = STDOUT_FILENO;
        ownsDescriptor = false;
        return juce::Result::ok();
    }

    Destination destination;
    if (const auto found = findDestination (path, destination); found.failed())
        return fail (found.getErrorMessage());

    if (destination.kind == Destination::replaced)
        return openReplacement (destination.path);

    // Opens the path as given, not the resolved one, so /dev/stdout and links to FIFOs work as
    // written.
    return openDirect (path, destination.kind == Destination::socket);
}

juce::Result OutputTarget::check (const juce::String& path)
{
    // Names path directly, because check does not set displayName.
    const auto fail = [&path] (const juce::String& reason)
    { return juce::Result::fail ("cannot write " + path + ": " + reason); };

    if (path == "-")
        return juce::Result::ok();

    Destination destination;
    if (const auto found = findDestination (path, destination); found.failed())
        return fail (found.getErrorMessage());

    // Nothing is created for a device, FIFO or socket, so write permission on the node is all it
    // takes.
    if (destination.kind != Destination::replaced)
        return ::access (path.toRawUTF8(), W_OK) == 0 ? juce::Result::ok() : fail (errorText (errno));

    // The same tests, in the same order, as openReplacement() makes.
    const auto folder = folderOf (destination.path);
    struct stat folderInfo = {};
    if (::stat (folder.toRawUTF8(), &folderInfo) != 0 || ! S_ISDIR (folderInfo.st_mode))
        return fail ("the folder " + folder + " does not exist");

    // An existing file must be writable; a missing one passes this test.
    if (::access (destination.path.toRawUTF8(), F_OK) == 0 && ::access (destination.path.toRawUTF8(), W_OK) != 0)
        return fail ("the file is read-only");

    // The temporary file is created in the folder, which takes write and search permission there.
    if (::access (folder.toRawUTF8(), W_OK | X_OK) != 0)
        return fail ("the folder " + folder + " is not writable");

    return juce::Result::ok();
}

std::optional<juce::String> OutputTarget::folderOfTemporaryFile (const juce::String& path)
{
    Destination destination;
    // Standard output and direct destinations have no temporary file.
    if (path == "-" || findDestination (path, destination).failed() || destination.kind != Destination::replaced)
        return std::nullopt;

    return folderOf (destination.path);
}

juce::Result OutputTarget::openDirect (const juce::String& path, bool isSocket)
{
    int descriptor = -1;

    if (isSocket)
    {
        descriptor = connectToSocket (path);
    }
    else
    {
        // No O_CREAT and no O_TRUNC: the node is written into as it is.
        do
            descriptor = ::open (path.toRawUTF8(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        while (descriptor < 0 && errno == EINTR && Interruption::pendingSignal() == 0);
    }

    // After the retry loop, EINTR means a signal was noted, so the failure reads "interrupted".
    if (descriptor < 0)
        return fail (errno == EINTR ? juce::String ("interrupted") : errorText (errno));

    directDescriptor = descriptor;
    // Owned, so abandon() closes it.
    ownsDescriptor = true;
    return juce::Result::ok();
}

juce::Result OutputTarget::openReplacement (const juce::String& path)
{
    const auto folder = folderOf (path);
    struct stat folderInfo = {};
    if (::stat (folder.toRawUTF8(), &folderInfo) != 0 || ! S_ISDIR (folderInfo.st_mode))
        return fail ("the folder " + folder + " does not exist");

    struct stat existing = {};
    const bool exists = ::stat (path.toRawUTF8(), &existing) == 0;
    // Refused before any temporary file exists, so nothing is left behind.
    if (exists && ::access (path.toRawUTF8(), W_OK) != 0)
        return fail ("the file is read-only");

    // Hidden, beside the target: the final rename stays on one file system.
    auto pattern = (folder + "/." + path.fromLastOccurrenceOf ("/", false, false) + ".part-XXXXXX").toStdString();
    // mkostemp fills in the XXXXXX in pattern and creates the file exclusively. Example:
    // "/music/song.wav" gives "/music/.song.wav.part-" plus six characters.
    const int descriptor = ::mkostemp (pattern.data(), O_CLOEXEC);
    if (descriptor < 0)
        return fail (errorText (errno));

    // Read back from pattern, which now holds the real name.
    temporaryPath = juce::String::fromUTF8 (pattern.c_str());
    finalPath = path;

    // The replacement gets the permissions of the file it replaces, or those
    // of any new file (mkostemp makes it private).
    mode_t mode = 0;
    if (exists)
    {
        // 07777 keeps the permission bits together with setuid, setgid and sticky.
        mode = existing.st_mode & 07777;
    }
    else
    {
        // umask can only be read by setting it, so it is set and then restored at once; a mask of
        // 022 gives 0644.
        const mode_t mask = ::umask (0);
        ::umask (mask);
        mode = 0666 & ~mask;
    }

    const bool modeSet = ::fchmod (descriptor, mode) == 0;
    // Saved before close can change errno.
    const int error = errno;
    ::close (descriptor);

    if (! modeSet)
    {
        // Deletes the temporary file just created.
        abandon();
        return fail (errorText (error));
    }

    return juce::Result::ok();
}

std::unique_ptr<juce::OutputStream> OutputTarget::createStream()
{
    if (temporaryPath.isNotEmpty())
    {
        // mkostemp left the file empty, so the stream's bytes make up the whole file.
        auto fileStream = std::make_unique<juce::FileOutputStream> (juce::File (temporaryPath));
        if (fileStream->failedToOpen())
            return nullptr;

        return fileStream;
    }

    if (directDescriptor >= 0)
    {
        // Each new stream starts with an empty spool; nothing reaches the descriptor until
        // commit().
        spooled.reset();
        return std::make_unique<juce::MemoryOutputStream> (spooled, false);
    }

    return nullptr;
}

std::unique_ptr<juce::InputStream> OutputTarget::createReaderOfWrittenBytes()
{
    // Reads back what the stream wrote, from the temporary file or the spool, before anything is
    // committed.
    if (temporaryPath.isNotEmpty())
        return juce::File (temporaryPath).createInputStream();

    if (directDescriptor >= 0)
        return std::make_unique<juce::MemoryInputStream> (spooled, false);

    return nullptr;
}

juce::Result OutputTarget::commit()
{
    // A signal noted at any point discards the output instead of finishing it.
    if (Interruption::pendingSignal() != 0)
    {
        abandon();
        return fail ("interrupted");
    }

    if (temporaryPath.isNotEmpty())
    {
        // rename() replaces finalPath in one step on the same file system, so readers see either
        // the old file or the whole new one.
        if (::rename (temporaryPath.toRawUTF8(), finalPath.toRawUTF8()) != 0)
        {
            const int error = errno;
            abandon();
            return fail ("the finished file could not be moved into place: " + errorText (error));
        }

        // Cleared so that abandon() does not try to unlink the name after the rename.
        temporaryPath.clear();
        return juce::Result::ok();
    }

    if (directDescriptor < 0)
        return fail ("it was never opened");

    const auto* bytes = static_cast<const char*> (spooled.getData());
    size_t remaining = spooled.getSize();

    // write() may take fewer bytes than asked for; the loop resumes from where it stopped.
    while (remaining > 0)
    {
        const auto written = ::write (directDescriptor, bytes, remaining);

        if (written < 0)
        {
            const int error = errno;
            // A call interrupted by a signal that was not noted is retried; a noted one ends the
            // commit.
            if (error == EINTR && Interruption::pendingSignal() == 0)
                continue;

            abandon();
            return fail (error == EINTR ? juce::String ("interrupted") : errorText (error));
        }

        bytes += written;
        remaining -= (size_t) written;
    }

    // On success this only closes an owned descriptor and frees the spool.
    abandon();
    return juce::Result::ok();
}

void OutputTarget::abandon()
{
    // abandon() can be called repeatedly: every field is reset, so a second call does nothing.
    if (temporaryPath.isNotEmpty())
        ::unlink (temporaryPath.toRawUTF8());

    if (ownsDescriptor && directDescriptor >= 0)
        ::close (directDescriptor);

    temporaryPath.clear();
    finalPath.clear();
    directDescriptor = -1;
    ownsDescriptor = false;
    spooled.reset();
}
} // namespace ZephRender
