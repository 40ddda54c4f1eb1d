// The only platform-specific code of the preset library: where the preset folders live, what
// counts as a regular file, how a finished file replaces its target in one step, and which
// characters count as letters and digits in a preset name.

#include "PlatformFiles.h"

#include <cstring>
#include <limits>

#if ! JUCE_WINDOWS
 #include <cstdio>
 #include <fcntl.h>
 #include <locale.h>
 #include <sys/stat.h>
 #include <unistd.h>
 #include <wchar.h>
 #include <wctype.h>
 #if JUCE_MAC || JUCE_IOS
  #include <xlocale.h>
 #endif
#else
 #include <cwctype>
#endif

namespace kv::state
{
// ===== platform-specific ========================================================================
juce::File getApplicationDataFolder()
{
   #if JUCE_MAC
    // ~/Library
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
   #elif JUCE_LINUX || JUCE_BSD
    // The XDG data folder: $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    if (xdg.isNotEmpty() && juce::File::isAbsolutePath (xdg))
        return juce::File (xdg);
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
   #else
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
   #endif
}

bool isRegularFile (const juce::File& file)
{
   #if JUCE_WINDOWS
    return file.existsAsFile();
   #else
    struct stat info {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return false;
    return S_ISREG (info.st_mode);
   #endif
}

bool regularFileStamp (const juce::File& file, FileStamp& stamp)
{
   #if JUCE_WINDOWS
    if (! file.existsAsFile())
        return false;
    stamp = { file.getSize(), file.getLastModificationTime().toMilliseconds(), 0 };
    return true;
   #else
    struct stat info {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return false;
    #if JUCE_MAC || JUCE_IOS
    const auto nanoseconds = (juce::int64) info.st_mtimespec.tv_nsec;
    #else
    const auto nanoseconds = (juce::int64) info.st_mtim.tv_nsec;
    #endif
    stamp = { (juce::int64) info.st_size, (juce::int64) info.st_mtime * 1000000000 + nanoseconds,
              (juce::int64) info.st_ino ^ ((juce::int64) info.st_dev << 40) };
    return true;
   #endif
}

bool replaceFileAtomically (const juce::File& source, const juce::File& target)
{
    if (target.isDirectory() || ! isRegularFile (source))
        return false;

   #if JUCE_WINDOWS
    return source.moveFileTo (target);
   #else
    // rename() replaces an existing target atomically; syncing the folder afterwards puts the
    // new name on the disk too, so a power cut cannot bring the old file back.
    if (std::rename (source.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return false;

    const int folder = ::open (target.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY);
    if (folder >= 0)
    {
        ::fsync (folder);
        ::close (folder);
    }
    return true;
   #endif
}

namespace
{
#if ! JUCE_WINDOWS
// The character classes of a UTF-8 locale of our own, whatever locale the host process runs in;
// nullptr on a system without one.
locale_t unicodeLocale()
{
    static const locale_t unicode = []
    {
        for (auto* name : { "C.UTF-8", "C.utf8", "UTF-8", "en_US.UTF-8" })
            if (auto l = ::newlocale (LC_CTYPE_MASK, name, (locale_t) nullptr))
                return l;
        return (locale_t) nullptr;
    }();
    return unicode;
}
#endif
} // namespace

bool isNameLetterOrDigit (juce::juce_wchar c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');

   #if JUCE_WINDOWS
    // The wide-character classes are Unicode on Windows; beyond 16 bits they cannot be asked.
    return c > 0xffff ? true : iswalnum ((wint_t) c) != 0;
   #else
    if (auto unicode = unicodeLocale())
        return ::iswalnum_l ((wint_t) c, unicode) != 0;

    // No Unicode locale on this system: everything beyond the control characters.
    return c >= 0xa0;
   #endif
}

bool isNameCombiningMark (juce::juce_wchar c)
{
    // Invisible format characters (zero-width spaces and joiners, direction overrides, the byte
    // order mark, tags) have no width either, but they only hide what a name says.
    const auto isFormat = [c]
    {
        return c == 0xad || c == 0x61c || c == 0x180e || (c >= 0x200b && c <= 0x200f) || (c >= 0x202a && c <= 0x202e)
               || (c >= 0x2060 && c <= 0x206f) || c == 0xfeff || (c >= 0xfff9 && c <= 0xfffb)
               || (c >= 0xe0000 && c <= 0xe007f);
    };
    if (c < 0x300 || isFormat())
        return false;

   #if JUCE_WINDOWS
    return (c >= 0x300 && c <= 0x36f) || (c >= 0x1ab0 && c <= 0x1aff) || (c >= 0x1dc0 && c <= 0x1dff)
           || (c >= 0x20d0 && c <= 0x20ff) || (c >= 0xfe20 && c <= 0xfe2f);
   #else
    // A printable character of no width is a mark that combines with the one before it.
    auto unicode = unicodeLocale();
    if (unicode == nullptr || ! ::iswprint_l ((wint_t) c, unicode))
        return false;
    const auto previous = ::uselocale (unicode);
    const int width = ::wcwidth ((wchar_t) c);
    ::uselocale (previous);
    return width == 0;
   #endif
}
// ===== end of platform-specific code ============================================================

namespace
{
bool holdsExactly (const juce::File& file, const void* data, size_t numBytes)
{
    if (! isRegularFile (file) || file.getSize() != (juce::int64) numBytes)
        return false;

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;

    juce::HeapBlock<char> readBack (juce::jmax ((size_t) 1, numBytes));
    return in.read (readBack.get(), (int) numBytes) == (int) numBytes
           && std::memcmp (readBack.get(), data, numBytes) == 0;
}
} // namespace

bool writeFileThrough (const juce::File& temporary, const juce::File& target, const void* data, size_t numBytes)
{
    if (numBytes > (size_t) std::numeric_limits<int>::max())
        return false;

    temporary.deleteFile();

    bool written = false;
    {
        // The stream appends to a file that exists; another process writing the same temporary
        // file at this moment may just have made one, so start from empty. Its flush writes once
        // and ignores a short write (a full disk), and syncs the file to the disk.
        juce::FileOutputStream out (temporary);
        if (out.openedOk() && out.setPosition (0) && out.truncate().wasOk() && out.write (data, numBytes))
        {
            out.flush();
            written = out.getStatus().wasOk();
        }
    }

    // Only bytes that can be read back as they were written count as saved.
    if (written && holdsExactly (temporary, data, numBytes) && replaceFileAtomically (temporary, target))
        return true;

    temporary.deleteFile();
    return false;
}

bool writeFileSafely (const juce::File& target, const void* data, size_t numBytes)
{
    // The temporary name does not depend on the target's, so a name that just fits the file
    // system's limit can still be saved.
    juce::Random random;
    const auto temporary = target.getSiblingFile (".saving-" + juce::String::toHexString (random.nextInt64()) + ".tmp");
    return writeFileThrough (temporary, target, data, numBytes);
}
} // namespace kv::state
