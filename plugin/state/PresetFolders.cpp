#include "PresetFolders.h"

#include "PlatformFiles.h"

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <cstdio>
 #include <unistd.h>
#endif

namespace kv::state
{
namespace
{
constexpr const char* kVendorFolder = "Norrvale DSP";
constexpr const char* kProductFolder = "PULSKAR-16";

// ----- platform-specific: moves that never replace ---------------------------------------------
// A file moved to a name nothing holds yet, within one file system. A hard link fails when the
// target exists, so a file that appeared there meanwhile is never replaced.
bool moveFileWithoutReplacing (const juce::File& from, const juce::File& to)
{
   #if JUCE_WINDOWS
    return ! to.exists() && from.moveFileTo (to);
   #else
    if (::link (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) != 0)
        return false;
    if (::unlink (from.getFullPathName().toRawUTF8()) != 0)
    {
        // Both names hold the file now: give up the new one, the original stays as it was.
        ::unlink (to.getFullPathName().toRawUTF8());
        return false;
    }
    return true;
   #endif
}

// A whole folder renamed in one step; fails across file systems and when the target exists
// (rename would replace an empty folder, so that case is checked first).
bool renameFolder (const juce::File& from, const juce::File& to)
{
    if (to.exists())
        return false;
   #if JUCE_WINDOWS
    return from.moveFileTo (to);
   #else
    return std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
   #endif
}

// ----- portable ----------------------------------------------------------------------------------
bool sameBytes (const juce::File& a, const juce::File& b)
{
    if (a.getSize() != b.getSize())
        return false;
    juce::MemoryBlock x, y;
    return a.loadFileAsData (x) && b.loadFileAsData (y) && x == y;
}

// A copy of one file's bytes that counts only once the copy reads back the same.
bool copyVerified (const juce::File& from, const juce::File& to)
{
    juce::MemoryBlock bytes, copied;
    return from.loadFileAsData (bytes) && writeFileSafely (to, bytes.getData(), bytes.getSize())
           && to.loadFileAsData (copied) && copied == bytes;
}

// A copy that replaces nothing and is read back before the original goes.
bool copyThenRemove (const juce::File& from, const juce::File& to)
{
    if (to.exists())
        return false;
    if (! copyVerified (from, to))
    {
        to.deleteFile();
        return false;
    }
    return from.deleteFile();
}

bool moveFile (const juce::File& from, const juce::File& to)
{
    return moveFileWithoutReplacing (from, to) || copyThenRemove (from, to);
}

// "Kick.pk16" -> "Kick (moved).pk16", "Kick (moved 2).pk16", ...
juce::File freeNameFor (const juce::File& wanted)
{
    const auto folder = wanted.getParentDirectory();
    for (int n = 1; n < 1000; ++n)
    {
        const auto suffix = n == 1 ? juce::String (" (moved)") : " (moved " + juce::String (n) + ")";
        const auto candidate = folder.getChildFile (wanted.getFileNameWithoutExtension() + suffix + wanted.getFileExtension());
        if (! candidate.exists())
            return candidate;
    }
    return {};
}

void removeEmptyFolders (const juce::File& folder)
{
    for (const auto& child : folder.findChildFiles (juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::no))
        removeEmptyFolders (child);
    if (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*") == 0)
        folder.deleteFile();
}

// Copies the whole tree into a hidden sibling of `to` and renames it into place only when every
// file arrived with its bytes; the original is removed last. On any failure the copy goes and
// the original stays untouched.
bool copyFolderInto (const juce::File& from, const juce::File& to)
{
    const auto staging = to.getSiblingFile ("." + to.getFileName() + ".moving");
    staging.deleteRecursively();
    bool ok = staging.createDirectory().wasOk();

    for (const auto& file : from.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
    {
        if (! ok)
            break;
        const auto target = staging.getChildFile (file.getRelativePathFrom (from));
        ok = target.getParentDirectory().createDirectory().wasOk() && copyVerified (file, target);
    }

    if (! ok || ! renameFolder (staging, to))
    {
        staging.deleteRecursively();
        return false;
    }
    from.deleteRecursively();
    return true;
}
} // namespace

juce::File getProductDataFolder()
{
   #if JUCE_MAC
    const auto base = getApplicationDataFolder().getChildFile ("Application Support");
   #else
    const auto base = getApplicationDataFolder();
   #endif
    return base.getChildFile (kVendorFolder).getChildFile (kProductFolder);
}

juce::File getEarlierProductDataFolder()
{
   #if JUCE_LINUX || JUCE_BSD
    return getApplicationDataFolder().getChildFile ("Application Support").getChildFile (kVendorFolder).getChildFile (kProductFolder);
   #else
    return {};
   #endif
}

FolderMove moveProductDataFolder (const juce::File& from, const juce::File& to)
{
    if (from == juce::File() || ! from.isDirectory() || from == to)
        return FolderMove::nothingToMove;

    FolderMove result = FolderMove::merged;
    if (! to.exists())
    {
        if (! to.getParentDirectory().createDirectory().wasOk())
            return FolderMove::incomplete;
        if (! renameFolder (from, to) && ! copyFolderInto (from, to))
            return FolderMove::incomplete;
        result = FolderMove::moved;
    }
    else
    {
        // The factory presets are installed afresh into the new folder; the old copies go.
        from.getChildFile ("Presets").getChildFile ("Factory").deleteRecursively();

        for (const auto& file : from.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
        {
            auto target = to.getChildFile (file.getRelativePathFrom (from));
            if (target.existsAsFile() && sameBytes (file, target))
            {
                file.deleteFile();
                continue;
            }
            if (target.exists())
                target = freeNameFor (target);
            if (target == juce::File() || ! target.getParentDirectory().createDirectory().wasOk() || ! moveFile (file, target))
                result = FolderMove::incomplete;
        }
        removeEmptyFolders (from);
    }

    // The vendor and "Application Support" folders go too when nothing else lives there.
    for (auto parent = from.getParentDirectory(); parent.isDirectory() && parent != getApplicationDataFolder();
         parent = parent.getParentDirectory())
    {
        if (parent.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*") != 0 || ! parent.deleteFile())
            break;
    }
    return result;
}

FolderMove moveEarlierProductDataFolder()
{
    return moveProductDataFolder (getEarlierProductDataFolder(), getProductDataFolder());
}
} // namespace kv::state
