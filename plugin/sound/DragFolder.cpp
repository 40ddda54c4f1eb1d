/*
 * Finds, fills and prunes the drag folder. newFile creates the folder when needed and returns an
 * unused name in it, and cleanUpOnce deletes, once per process, the files last modified more than
 * an hour before the call.
 */
#include "DragFolder.h"

#include <mutex>

namespace kv::dragfolder
{
namespace
{
constexpr juce::int64 kKeepMilliseconds = 60 * 60 * 1000;
}

juce::File location()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("PULSKAR-16 Drag");
}

int removeFilesOlderThan (juce::Time cutoff)
{
    const auto folder = location();
    if (! folder.isDirectory())
        return 0;

    int removed = 0;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
        if (file.getLastModificationTime() < cutoff && file.deleteFile())
            ++removed;
    return removed;
}

int cleanUpOnce()
{
    static std::once_flag once;
    int removed = 0;
    std::call_once (once, [&removed] {
        // Only the first caller in the process runs this, so every later call returns 0.
        removed = removeFilesOlderThan (juce::Time::getCurrentTime() - juce::RelativeTime::milliseconds (kKeepMilliseconds));
    });
    return removed;
}

juce::File newFile (const juce::String& name, const juce::String& extension)
{
    const auto folder = location();
    if (! folder.createDirectory().wasOk() || ! folder.isDirectory())
        return {};

    auto base = juce::File::createLegalFileName (name.trim()).trim();
    // An empty or dot-leading name gets the prefix, so an empty name with ".wav" becomes
    // "PULSKAR-16.wav".
    if (base.isEmpty() || base.startsWithChar ('.'))
        base = "PULSKAR-16" + base;
    return folder.getChildFile (base + extension).getNonexistentSibling (true);
}
} // namespace kv::dragfolder
