#pragma once

// Disks that refuse to take a whole file, for the tests of saving: a limit on the size of the
// files this process writes (any user, any POSIX system), and a real file system that is nearly
// full (a small RAM disk mounted over a folder, where the tests may mount: root on Linux).
// Both make write() store what fits and return a short count, as a full disk does.

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>
#include <cstdio>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <vector>
#include <sys/resource.h>
#include <unistd.h>
#if defined(__linux__)
 #include <sys/mount.h>
#endif

namespace test
{
class RefusingDisk
{
public:
    virtual ~RefusingDisk() = default;
    // False when this machine cannot make this kind of disk (the test says so and skips it).
    virtual bool available() const = 0;
    // From now on a file written to the folder gets at most `freeBytes` onto the disk.
    virtual void fillLeaving (size_t freeBytes) = 0;
    // Room again.
    virtual void makeRoom() = 0;
};

// A limit on the size of every file this process writes, with the signal it raises ignored.
class FileSizeLimit : public RefusingDisk
{
public:
    FileSizeLimit() { ::getrlimit (RLIMIT_FSIZE, &previous); }
    ~FileSizeLimit() override { makeRoom(); }

    bool available() const override { return true; }

    void fillLeaving (size_t freeBytes) override
    {
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        const rlimit limit { (rlim_t) freeBytes, previous.rlim_max };
        limited = ::setrlimit (RLIMIT_FSIZE, &limit) == 0;
    }

    void makeRoom() override
    {
        if (! limited)
            return;
        ::setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
        limited = false;
    }

private:
    rlimit previous {};
    void (*previousHandler) (int) = SIG_DFL;
    bool limited = false;
};

// A RAM disk of `size` bytes mounted over `folder` (which is created) for the life of the object;
// filling it writes a file that takes all but the bytes left free.
class NearlyFullRamDisk : public RefusingDisk
{
public:
    explicit NearlyFullRamDisk (const juce::File& folderToCover, size_t size = 256 * 1024, bool readOnly = false)
        : folder (folderToCover)
    {
       #if defined(__linux__)
        folder.createDirectory();
        const auto options = "size=" + juce::String ((juce::int64) size);
        mounted = ::mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", readOnly ? MS_RDONLY : 0,
                           options.toRawUTF8())
                  == 0;
       #else
        juce::ignoreUnused (size, readOnly);
       #endif
    }

    ~NearlyFullRamDisk() override
    {
       #if defined(__linux__)
        if (mounted)
            ::umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);
       #endif
    }

    bool available() const override { return mounted; }

    void fillLeaving (size_t freeBytes) override
    {
        const auto path = filler().getFullPathName();
        const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            return;
        char page[4096] = {};
        off_t size = 0;
        for (;;)
        {
            const auto written = ::write (fd, page, sizeof (page));
            if (written <= 0)
                break;
            size += written;
        }
        // Give back what should stay free, rounded up to whole pages.
        const auto back = (off_t) ((freeBytes + sizeof (page) - 1) / sizeof (page) * sizeof (page));
        [[maybe_unused]] const int truncated = ::ftruncate (fd, size > back ? size - back : 0);
        ::close (fd);
    }

    void makeRoom() override { filler().deleteFile(); }

private:
    juce::File filler() const { return folder.getChildFile ("filler.bin"); }

    juce::File folder;
    bool mounted = false;
};

// The ways this machine can refuse to take more bytes, one maker each; a test runs its case once
// per kind and skips the kinds the machine cannot make.
struct RefusingDiskKind
{
    const char* name;
    std::function<std::unique_ptr<RefusingDisk>()> make;
};

inline std::vector<RefusingDiskKind> refusingDiskKinds (const juce::File& folder, size_t ramDiskBytes)
{
    return { { "file size limit", [] { return std::make_unique<FileSizeLimit>(); } },
             { "nearly full RAM disk", [folder, ramDiskBytes] { return std::make_unique<NearlyFullRamDisk> (folder, ramDiskBytes); } } };
}

// Runs `body` once with each kind of refusing disk this machine can make for `folder` (under the
// kind's name as the trace), and empties the folder after each; says which kinds it had to skip.
// The RAM disk holds `ramDiskBytes` in all: room for what the case writes before it fills it.
template <typename Body>
void forEachRefusingDisk (const juce::File& folder, Body&& body, size_t ramDiskBytes = 256 * 1024)
{
    for (const auto& kind : refusingDiskKinds (folder, ramDiskBytes))
    {
        SCOPED_TRACE (kind.name);
        auto disk = kind.make();
        if (! disk->available())
        {
            std::printf ("[ skipped  ] %s: this machine cannot make one here\n", kind.name);
            continue;
        }
        body (*disk);
        disk.reset();
        folder.deleteRecursively();
    }
}
} // namespace test
