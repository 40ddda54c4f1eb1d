// The audio thread never allocates and never takes a lock: processBlock, and the host automation
// that reaches the instrument on the same thread, run under hooks that count every call of the
// heap (the malloc family and every form of new and delete), mutex acquisitions and the
// acquisitions that had to wait, made by that thread, while the sequencer runs, notes and
// controllers arrive, every parameter is automated, another thread keeps loading presets and host
// states and, in one case, the editor is open with the message loop running.

#include "PluginProcessor.h"
#include "MessageLoop.h"
#include "TestSupport.h"
#include "editor/PluginEditor.h"
#include "state/PresetAudition.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <functional>
#include <malloc.h>
#include <mutex>
#include <new>
#include <pthread.h>
#include <thread>

// The sanitizers bring their own heap and wrap the mutex functions: in such a build the hooks
// stay out, the load still runs for the sanitizer to watch, and the counting tests say skipped.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
 #define PULSKAR_SANITIZER_BUILD 1
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
  #define PULSKAR_SANITIZER_BUILD 1
 #endif
#endif
#if ! PULSKAR_SANITIZER_BUILD && defined(__GLIBC__)
 #define PULSKAR_COUNTING_HOOKS 1
#endif

namespace
{
// What one thread did inside a counted stretch.
struct Counts
{
    std::atomic<long> heapCalls { 0 }, lockCalls { 0 }, lockWaits { 0 };
};

// Where the calling thread's heap and lock calls are counted; none outside a counted stretch.
thread_local Counts* counting = nullptr;

struct Watch
{
    explicit Watch (Counts& counts) { counting = &counts; }
    ~Watch() { counting = nullptr; }
    Watch (const Watch&) = delete;
    Watch& operator= (const Watch&) = delete;
};

const char* whyNotCounted()
{
#if PULSKAR_COUNTING_HOOKS
    return nullptr;
#elif PULSKAR_SANITIZER_BUILD
    return "sanitizer build: the sanitizer owns the heap and the mutex functions, so nothing is counted";
#else
    return "the counting hooks need the GNU C library's heap";
#endif
}
} // namespace

#if PULSKAR_COUNTING_HOOKS
// ---- heap hooks (the whole test program) --------------------------------------------------------
// Everything reaches the C library's own allocator through its __libc_ entry points, so a hook
// never calls itself; the framework's HeapBlock (Array, MidiBuffer, MemoryBlock, AudioBuffer)
// calls malloc and realloc directly and is counted here as well as every new.
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void __libc_free (void*);
void* __libc_memalign (size_t, size_t);
}

namespace
{
inline void noteHeapCall()
{
    if (counting != nullptr)
        counting->heapCalls.fetch_add (1, std::memory_order_relaxed);
}

void* alignedAllocation (size_t alignment, size_t size)
{
    noteHeapCall();
    return __libc_memalign (alignment, size);
}

void* newAllocation (size_t size)
{
    noteHeapCall();
    return __libc_malloc (size == 0 ? 1 : size);
}

void* newAlignedAllocation (size_t size, std::align_val_t alignment)
{
    noteHeapCall();
    return __libc_memalign ((size_t) alignment, size == 0 ? 1 : size);
}

void release (void* p)
{
    if (p != nullptr)
        noteHeapCall();
    __libc_free (p);
}
} // namespace

extern "C"
{
void* malloc (size_t size) noexcept
{
    noteHeapCall();
    return __libc_malloc (size);
}
void* calloc (size_t count, size_t size) noexcept
{
    noteHeapCall();
    return __libc_calloc (count, size);
}
void* realloc (void* p, size_t size) noexcept
{
    noteHeapCall();
    return __libc_realloc (p, size);
}
void free (void* p) noexcept { release (p); }
void* memalign (size_t alignment, size_t size) noexcept { return alignedAllocation (alignment, size); }
void* aligned_alloc (size_t alignment, size_t size) noexcept { return alignedAllocation (alignment, size); }
int posix_memalign (void** result, size_t alignment, size_t size) noexcept
{
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* p = alignedAllocation (alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *result = p;
    return 0;
}
}

void* operator new (std::size_t size)
{
    if (void* p = newAllocation (size))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t size) { return operator new (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return newAllocation (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return newAllocation (size); }
void* operator new (std::size_t size, std::align_val_t alignment)
{
    if (void* p = newAlignedAllocation (size, alignment))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t size, std::align_val_t alignment) { return operator new (size, alignment); }
void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return newAlignedAllocation (size, alignment);
}
void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return newAlignedAllocation (size, alignment);
}
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }

// ---- lock hook: every acquisition is counted; one that cannot succeed at once is a wait ----------
using LockFunction = int (*) (pthread_mutex_t*);

LockFunction realMutexFunction (const char* name)
{
    return reinterpret_cast<LockFunction> (dlsym (RTLD_NEXT, name));
}

extern "C" int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    static LockFunction realTryLock = realMutexFunction ("pthread_mutex_trylock");
    if (counting != nullptr)
        counting->lockCalls.fetch_add (1, std::memory_order_relaxed);
    return realTryLock (mutex);
}

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    static LockFunction realLock = realMutexFunction ("pthread_mutex_lock");
    static LockFunction realTryLock = realMutexFunction ("pthread_mutex_trylock");
    if (auto* counts = counting)
    {
        counts->lockCalls.fetch_add (1, std::memory_order_relaxed);
        if (realTryLock (mutex) == 0)
            return 0;
        counts->lockWaits.fetch_add (1, std::memory_order_relaxed);
    }
    return realLock (mutex);
}
#endif

// ---- the hooks themselves: each kind of call made on purpose inside a counted stretch is seen ----
TEST (RealtimeSafety, TheHooksSeeEveryHeapCallAndEveryLock)
{
    if (const auto* reason = whyNotCounted())
        GTEST_SKIP() << reason;

    static void* volatile kept = nullptr; // keeps the compiler from leaving an allocation out
    struct alignas (64) Wide
    {
        float values[16];
    };
    struct HeapCase
    {
        const char* name;
        long calls; // at least this many heap calls
        std::function<void()> run;
    };
    const HeapCase heapCases[] {
        { "malloc, free", 2, [] { kept = std::malloc (24); std::free (kept); } },
        { "calloc, free", 2, [] { kept = std::calloc (3, 8); std::free (kept); } },
        { "realloc from nothing, growing, free", 3, [] { kept = std::realloc (nullptr, 8); kept = std::realloc (kept, 4096); std::free (kept); } },
        { "posix_memalign, free", 2, [] { void* p = nullptr; EXPECT_EQ (posix_memalign (&p, 64, 100), 0); kept = p; std::free (kept); } },
        { "aligned_alloc, free", 2, [] { kept = aligned_alloc (64, 128); std::free (kept); } },
        { "memalign, free", 2, [] { kept = memalign (32, 100); std::free (kept); } },
        { "new, delete", 2, [] { auto* p = new int (3); kept = p; delete p; } },
        { "new[], delete[]", 2, [] { auto* p = new int[5]; kept = p; delete[] p; } },
        { "nothrow new, delete", 2, [] { auto* p = new (std::nothrow) double (1.0); kept = p; delete p; } },
        { "aligned new, delete", 2, [] { auto* p = new Wide(); kept = p; delete p; } },
        { "aligned new[], delete[]", 2, [] { auto* p = new Wide[3]; kept = p; delete[] p; } },
        { "HeapBlock", 2, [] { juce::HeapBlock<float> block; block.malloc (1000); kept = block.get(); } },
        { "Array growing", 1, [] { juce::Array<int> a; for (int i = 0; i < 100; ++i) a.add (i); kept = a.data(); } },
        { "MidiBuffer growing", 1, [] { juce::MidiBuffer m; m.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0); kept = &m; } },
        { "AudioBuffer", 1, [] { juce::AudioBuffer<float> b (2, 512); kept = b.getWritePointer (0); } },
        { "MemoryBlock", 1, [] { juce::MemoryBlock b (300, true); kept = b.getData(); } },
    };
    for (const auto& c : heapCases)
    {
        Counts counts;
        {
            const Watch watch (counts);
            c.run();
        }
        EXPECT_GE (counts.heapCalls.load(), c.calls) << c.name;
        EXPECT_EQ (counts.lockCalls.load(), 0) << c.name;
    }

    // A free lock is a call; one another thread holds is a call and a wait.
    std::mutex mutex;
    juce::CriticalSection section;
    {
        Counts counts;
        {
            const Watch watch (counts);
            { const std::lock_guard<std::mutex> held (mutex); }
            { const juce::ScopedLock held (section); }
        }
        EXPECT_EQ (counts.lockCalls.load(), 2);
        EXPECT_EQ (counts.lockWaits.load(), 0);
        EXPECT_EQ (counts.heapCalls.load(), 0);
    }
    {
        Counts counts;
        std::atomic<bool> held { false };
        std::thread holder ([&] {
            mutex.lock();
            held = true;
            while (counts.lockWaits.load() == 0) // until the counted thread is seen waiting
                std::this_thread::yield();
            mutex.unlock();
        });
        while (! held.load())
            std::this_thread::yield();
        {
            const Watch watch (counts);
            const std::lock_guard<std::mutex> waited (mutex);
        }
        holder.join();
        EXPECT_EQ (counts.lockCalls.load(), 1);
        EXPECT_EQ (counts.lockWaits.load(), 1);
    }
}

namespace
{
struct AudioThreadCounts
{
    Counts processing; // inside processBlock
    Counts automation; // the host's parameter changes, delivered on the audio thread
    long automatedChanges = 0; // how many changes the host delivered

    double automationLocksPerChange() const
    {
        return automatedChanges > 0 ? (double) automation.lockCalls.load() / (double) automatedChanges : 0.0;
    }
};

// Renders under load on an audio thread of its own and counts what that thread did inside
// processBlock and while it delivered the host's automation. With the editor open, this thread
// runs the message loop meanwhile, as a host's message thread does: the editor's timer, its
// controls following the parameters and the reports of what the audio thread changed.
void renderUnderLoad (AudioThreadCounts& counts, bool withControllers, bool withEditor = false)
{
    KVProcessor p;
    p.setRandomSeed (11);
    test::Host host (p, 48000.0, 512);
    host.playHead.playing = false;
    host.block (64); // first block: the transport is stopped
    host.playHead.playing = true;

    test::setParameter (p, "lfoDest", 1.0f);
    test::setParameter (p, "modADest", 6.0f);
    test::setParameter (p, "noiseLevel", 0.5f);
    test::setParameter (p, "clickLevel", 0.7f);

    const auto& parameters = p.getParameters();
    std::atomic<bool> stop { false };
    std::atomic<int> restores { 0 };

    // Another thread keeps replacing the whole sound, as a host or the preset browser would.
    juce::MemoryBlock state;
    p.getStateInformation (state);
    std::thread loader ([&] {
        auto entries = p.presetLibrary.getPresetEntries();
        int i = 0;
        while (! stop.load())
        {
            if (! entries.empty() && (i % 2) == 0)
                p.presetLibrary.loadPreset (entries[(size_t) i % entries.size()]);
            else
                p.setStateInformation (state.getData(), (int) state.getSize());
            ++i;
            restores.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    std::unique_ptr<KVEditor> editor;
    if (withEditor)
        editor.reset (dynamic_cast<KVEditor*> (p.createEditorIfNeeded()));

    std::atomic<bool> audioDone { false };
    long blocks = 0;
    std::thread audio ([&] {
        juce::Random random (5);
        juce::AudioBuffer<float> buffer (2, 1024);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        const auto started = juce::Time::getMillisecondCounterHiRes();
        while (blocks < 3000 || restores.load() < 20)
        {
            const int n = 1 + random.nextInt (1024);
            buffer.setSize (2, n, false, false, true);
            midi.clear();
            for (int e = 0; e < 8; ++e)
            {
                const int offset = random.nextInt (n);
                if (! withControllers || random.nextBool())
                    midi.addEvent (juce::MidiMessage::noteOn (1 + random.nextInt (16), 30 + random.nextInt (60),
                                                              (juce::uint8) (1 + random.nextInt (127))), offset);
                else
                    midi.addEvent (juce::MidiMessage::controllerEvent (1, 20 + random.nextInt (100), random.nextInt (128)), offset);
            }

            // Host automation of every parameter (including the run switch) arrives with the block,
            // on the audio thread, just before the host calls processBlock (a VST3 host delivers it
            // inside its process call).
            int automated[6];
            float automatedValues[6];
            for (int k = 0; k < 6; ++k)
            {
                automated[k] = random.nextInt (parameters.size());
                automatedValues[k] = random.nextFloat();
            }
            {
                const Watch watch (counts.automation);
                for (int k = 0; k < 6; ++k)
                    parameters[automated[k]]->setValueNotifyingHost (automatedValues[k]);
            }
            counts.automatedChanges += 6;
            {
                const Watch watch (counts.processing);
                p.processBlock (buffer, midi);
            }

            host.playHead.ppq += n * 120.0 / (60.0 * 48000.0);
            ++blocks;
            if (juce::Time::getMillisecondCounterHiRes() - started > 60000.0)
                break;
        }
        audioDone = true;
    });

    if (withEditor)
        test::pumpMessagesUntil ([&] { return audioDone.load(); });
    audio.join();
    stop = true;
    loader.join();
    editor.reset();

    EXPECT_GE (restores.load(), 20);
    std::printf ("%ld blocks, %d restores%s: inside processBlock %ld heap calls, %ld lock calls, %ld lock waits; "
                 "host automation %ld heap calls, %ld lock calls (%.3f a change), %ld lock waits\n",
                 blocks, restores.load(), withEditor ? ", editor open" : "", counts.processing.heapCalls.load(),
                 counts.processing.lockCalls.load(), counts.processing.lockWaits.load(), counts.automation.heapCalls.load(),
                 counts.automation.lockCalls.load(), counts.automationLocksPerChange(), counts.automation.lockWaits.load());
}

// Inside processBlock: no heap call and no lock at all. Delivering the host's automation takes
// the framework's own locks (each parameter's listener lock, and the parameter tree's), which
// another thread setting the same parameter may hold for a moment: those are counted and
// printed; a heap call there is the instrument's (its listeners) and must not happen.
void expectNeitherHeapNorLocks (const AudioThreadCounts& counts)
{
    if (const auto* reason = whyNotCounted())
        GTEST_SKIP() << reason;
    EXPECT_EQ (counts.processing.heapCalls.load(), 0);
    EXPECT_EQ (counts.processing.lockCalls.load(), 0);
    EXPECT_EQ (counts.processing.lockWaits.load(), 0);
#if JUCE_MAJOR_VERSION >= 8
    // JUCE 8's listener lists keep a vector of the iterations running over them, which grows the
    // first time a list is called and again when more threads iterate it at once: a few heap calls
    // per parameter in a run, the framework's own (README). Beyond that bound, none.
    EXPECT_LE (counts.automation.heapCalls.load(), 3 * kv::kNumParameters);
#else
    EXPECT_EQ (counts.automation.heapCalls.load(), 0);
#endif
}
} // namespace

TEST (RealtimeSafety, ProcessBlockNeitherAllocatesNorLocksUnderLoad)
{
    AudioThreadCounts counts;
    renderUnderLoad (counts, false);
    expectNeitherHeapNorLocks (counts);
}

// Controllers move their parameters on the audio thread; the host hears of it from the message
// thread, so a preset loading on another thread at that very moment costs the audio thread nothing.
TEST (RealtimeSafety, ControllerFloodsNeitherAllocateNorLock)
{
    AudioThreadCounts counts;
    renderUnderLoad (counts, true);
    expectNeitherHeapNorLocks (counts);
}

// With the editor open every parameter has controls listening to it; telling them from the audio
// thread would post to the message queue (a lock, and with the loop busy, a wait). The host's own
// automation reaches those controls too, on the audio thread, and posts nothing either: the
// controls show it at the panel's next tick.
TEST (RealtimeSafety, ControllersWithTheEditorOpenTakeNoLock)
{
    AudioThreadCounts counts;
    renderUnderLoad (counts, true, true);
    expectNeitherHeapNorLocks (counts);
    if (whyNotCounted() != nullptr)
        return; // skipped above: nothing was counted

    // The host's automation takes the framework's locks with the panel open no more often than
    // with it closed (the same run without the panel, measured here): a control that posted to
    // the message queue from the audio thread would add the queue's lock to nearly every change.
    AudioThreadCounts closed;
    renderUnderLoad (closed, true, false);
    std::printf ("host automation: %.3f lock calls a change with the panel open, %.3f with it closed\n",
                 counts.automationLocksPerChange(), closed.automationLocksPerChange());
    ASSERT_GT (closed.automatedChanges, 0);
    EXPECT_LE (counts.automationLocksPerChange(), closed.automationLocksPerChange() + 0.05)
        << "delivering automation with the panel open takes more locks than with it closed";
}

// A sound tried in the preset browser is loaded on the message thread and asks for its hit
// through a flag; the audio thread's next block plays it, taking no lock and allocating nothing,
// however often the sounds change while it runs.
TEST (RealtimeSafety, ATriedSoundsHitArrivesInTheNextBlockWithoutWaiting)
{
    KVProcessor p;
    test::Host host (p, 48000.0, 512);
    host.playHead.playing = false;
    const auto entries = p.presetLibrary.getPresetEntries();
    ASSERT_GE (entries.size(), 2u);
    KVPresetAudition audition (p);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    const auto ringOut = [&]
    {
        for (int i = 0; i < 1000; ++i) // ten seconds at most
        {
            p.processBlock (buffer, midi);
            if (buffer.getMagnitude (0, 0, buffer.getNumSamples()) < 1.0e-5f)
                return true;
        }
        return false;
    };

    Counts counts;
    int heard = 0;
    for (size_t i = 0; i < 6; ++i)
    {
        ASSERT_TRUE (ringOut());
        ASSERT_TRUE (audition.tryPreset (entries[i % entries.size()], true));
        {
            Watch watch (counts);
            p.processBlock (buffer, midi);
        }
        heard += buffer.getMagnitude (0, 0, buffer.getNumSamples()) > 1.0e-3f ? 1 : 0;
        EXPECT_FALSE (p.engine.presetHitRequest.load());
    }
    EXPECT_EQ (heard, 6) << "every hit starts in the first block after its request";

    // An audio thread of its own renders while the message thread keeps trying sounds.
    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> threadBuffer (2, 256);
        juce::MidiBuffer threadMidi;
        while (! stop.load())
        {
            {
                Watch watch (counts);
                p.processBlock (threadBuffer, threadMidi);
            }
            blocks.fetch_add (1);
        }
    });
    for (size_t i = 0; i < 200; ++i)
    {
        audition.tryPreset (entries[i % entries.size()], true);
        const auto before = blocks.load();
        while (blocks.load() < before + 2)
            std::this_thread::yield();
        EXPECT_FALSE (p.engine.presetHitRequest.load());
    }
    stop = true;
    audio.join();
    audition.cancel();

    if (const auto* reason = whyNotCounted())
        GTEST_SKIP() << reason;
    EXPECT_EQ (counts.heapCalls.load(), 0);
    EXPECT_EQ (counts.lockCalls.load(), 0);
    EXPECT_EQ (counts.lockWaits.load(), 0);
}

// What a controller (or the run switch) changes on the audio thread is heard in the next block;
// the host and the listeners are told later, from another thread: the message thread's timer
// (flush is what it calls), a state being written, or the end of a bulk change.
namespace
{
// The values a parameter reported to its listeners.
struct Counter : juce::AudioProcessorParameter::Listener
{
    std::vector<float> values;
    void parameterValueChanged (int, float value) override { values.push_back (value); }
    void parameterGestureChanged (int, bool) override {}
};
} // namespace

TEST (RealtimeSafety, AudioThreadChangesAreReportedLaterFromAnotherThread)
{
    KVProcessor p;
    test::Host host (p, 48000.0, 256);
    auto* cutoff = p.treeState.getParameter ("cutoff");
    auto* seqRun = p.treeState.getParameter ("seqRun");
    Counter cutoffReports, runReports;
    cutoff->addListener (&cutoffReports);
    seqRun->addListener (&runReports);

    auto controller = [&] (int number, int value) {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, number, value), 3);
        host.block (256, midi);
    };

    controller (25, 0);
    EXPECT_EQ (cutoff->getValue(), 0.0f);
    EXPECT_NEAR (kv::plainValueOf (cutoff)->load(), 20.0f, 1.0e-3);
    EXPECT_TRUE (cutoffReports.values.empty());
    EXPECT_TRUE (p.parameterNotifier.hasPending());
    p.parameterNotifier.flush();
    EXPECT_FALSE (p.parameterNotifier.hasPending());
    ASSERT_EQ (cutoffReports.values.size(), 1u);
    EXPECT_EQ (cutoffReports.values[0], 0.0f);

    {
        const kv::ParameterNotifier::BulkChange loading (p.parameterNotifier);
        controller (25, 127);
        controller (119, 0);
        EXPECT_EQ (cutoff->getValue(), 1.0f);
        EXPECT_NEAR (kv::plainValueOf (cutoff)->load(), 20000.0f, 1.0e-1);
        EXPECT_EQ (seqRun->getValue(), 0.0f);
        EXPECT_TRUE (p.engine.sequencer.getStatus().switchedOut);
        EXPECT_EQ (cutoffReports.values.size(), 1u);
        EXPECT_TRUE (runReports.values.empty());
        EXPECT_TRUE (p.parameterNotifier.hasPending());
    }
    EXPECT_FALSE (p.parameterNotifier.hasPending());
    ASSERT_EQ (cutoffReports.values.size(), 2u);
    EXPECT_EQ (cutoffReports.values[1], 1.0f);
    ASSERT_EQ (runReports.values.size(), 1u);
    EXPECT_EQ (runReports.values[0], 0.0f);

    // A state written while a report is still pending holds the new value.
    controller (25, 0);
    {
        const auto document = p.stateDocument.createStateXml();
        const auto* child = document->getChildByAttribute ("id", "cutoff");
        ASSERT_NE (child, nullptr);
        EXPECT_NEAR (child->getDoubleAttribute ("value"), 20.0, 1.0e-3);
    }
    EXPECT_EQ (cutoffReports.values.back(), 0.0f);

    // A VST3 host sends every reported value back as a parameter change, a block or two later. One
    // that comes back after a newer controller value neither stays in the parameter nor becomes the
    // value reported for that controller.
    controller (25, 64);
    const float sixtyFour = cutoff->getValue();
    cutoff->setValueNotifyingHost (0.0f); // the earlier report (0) coming back
    host.block (256);
    EXPECT_EQ (cutoff->getValue(), sixtyFour);
    cutoff->setValueNotifyingHost (0.0f);
    p.parameterNotifier.flush();
    EXPECT_EQ (cutoffReports.values.back(), sixtyFour);

    // The echo of the report before the last, landing after the newer value's own report went out
    // (the message thread reported it before the host handed the older one back): a state written
    // before the next block holds the controller's value, and so does the next block.
    controller (25, 0);
    p.parameterNotifier.flush();
    controller (25, 64);
    p.parameterNotifier.flush();
    cutoff->setValueNotifyingHost (0.0f);
    {
        const auto document = p.stateDocument.createStateXml();
        const auto* child = document->getChildByAttribute ("id", "cutoff");
        ASSERT_NE (child, nullptr);
        EXPECT_NEAR (child->getDoubleAttribute ("value"), 829.156, 1.0e-2);
    }
    EXPECT_EQ (cutoffReports.values.back(), sixtyFour);
    cutoff->setValueNotifyingHost (0.0f);
    host.block (256);
    EXPECT_EQ (cutoff->getValue(), sixtyFour);

    // The same for the run switch; the sequencer stays with the controller too.
    controller (119, 127);
    p.parameterNotifier.flush();
    controller (119, 0);
    seqRun->setValueNotifyingHost (1.0f);
    host.block (256);
    EXPECT_EQ (seqRun->getValue(), 0.0f);
    EXPECT_TRUE (p.engine.sequencer.getStatus().switchedOut);
    p.parameterNotifier.flush();
    EXPECT_EQ (runReports.values.back(), 0.0f);

    // A load that begins after a controller keeps its own value, even the one reported before.
    controller (25, 127);
    p.parameterNotifier.flush();
    controller (25, 0);
    {
        const kv::ParameterNotifier::BulkChange loading (p.parameterNotifier);
        cutoff->setValueNotifyingHost (1.0f);
    }
    host.block (256);
    EXPECT_EQ (cutoff->getValue(), 1.0f);
    p.parameterNotifier.flush();
    EXPECT_EQ (cutoffReports.values.back(), 1.0f);

    // A value set by someone else after the controller (automation, a state load) wins.
    controller (25, 100);
    cutoff->setValueNotifyingHost (0.25f);
    const auto before = cutoffReports.values.size();
    p.parameterNotifier.flush();
    ASSERT_GT (cutoffReports.values.size(), before);
    EXPECT_NEAR (cutoffReports.values.back(), 0.25f, 1.0e-6);
    EXPECT_NEAR (cutoff->getValue(), 0.25f, 1.0e-6);

    cutoff->removeListener (&cutoffReports);
    seqRun->removeListener (&runReports);
}

TEST (RealtimeSafety, AReleasedInstanceLeavesItsReportsUntilItIsPreparedAgain)
{
    // A host releases an instance's resources before it takes the instance apart, from its own
    // thread; the message thread's timer must not report to the host's listeners meanwhile. The
    // report is kept, and goes out once the instance is prepared again.
    KVProcessor p;
    test::Host host (p, 48000.0, 256);
    auto* cutoff = p.treeState.getParameter ("cutoff");
    Counter reports;
    cutoff->addListener (&reports);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 25, 0), 3);
    host.block (256, midi);
    p.releaseResources();
    EXPECT_FALSE (test::pumpMessagesUntil ([&] { return ! reports.values.empty(); }, 200));
    EXPECT_TRUE (p.parameterNotifier.hasPending());

    p.prepareToPlay (48000.0, 256);
    EXPECT_TRUE (test::pumpMessagesUntil ([&] { return ! reports.values.empty(); }, 2000));
    ASSERT_EQ (reports.values.size(), 1u);
    EXPECT_EQ (reports.values[0], 0.0f);
    cutoff->removeListener (&reports);
}

TEST (RealtimeSafety, AStateReadOnTheHostsThreadWaitsForTheReportUnderWay)
{
    // The message thread's timer has taken a controller's mark and is still telling the listeners
    // (a slow one first, the parameter tree after it) when the host reads the state from its own
    // thread: the state holds the controller's value.
    KVProcessor p;
    test::Host host (p, 48000.0, 256);
    auto* cutoff = p.treeState.getParameter ("cutoff");

    struct SlowListener : juce::AudioProcessorParameter::Listener
    {
        std::atomic<bool> entered { false };
        void parameterValueChanged (int, float) override
        {
            entered = true;
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }
        void parameterGestureChanged (int, bool) override {}
    } slow;
    cutoff->addListener (&slow);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 25, 127), 3);
    host.block (256, midi);

    double saved = -1.0;
    std::thread hostThread ([&] {
        for (int waited = 0; ! slow.entered && waited < 5000; ++waited)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        const auto document = p.stateDocument.createStateXml();
        if (const auto* child = document->getChildByAttribute ("id", "cutoff"))
            saved = child->getDoubleAttribute ("value");
    });
    EXPECT_TRUE (test::pumpMessagesUntil ([&] { return slow.entered.load(); }, 5000));
    hostThread.join();
    EXPECT_NEAR (saved, 20000.0, 1.0);
    cutoff->removeListener (&slow);
}
