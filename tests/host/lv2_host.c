/* A minimal LV2 host on lilv: loads the bundle and instantiates the instrument by its URI, once per stage.
 *   1. It plays MIDI notes through the atom input; the audio outputs must sound and stay finite.
 *   2. It starts its transport the way LV2 hosts do, with one time:Position at the start and none
 *      after it while the position moves on as predicted; the sequencer must keep playing its
 *      sixteenths on the host's grid.
 *   3. It floods blocks with 10,000 MIDI events each (notes, note-offs, controllers); the output must
 *      stay finite and bounded and the instrument must still play afterwards. The thread CPU time of
 *      a flooded block is printed next to that of an empty block (medians).
 *   4. It sends patch:Set messages with NaN values; every sample stays finite and a note sounds.
 *   5. It moves a controller and expects its patch:Set in the same block's output, then frees the
 *      instance at once.
 *   6. It counts what the process does inside run(), on the audio thread, in the default patch, the
 *      busiest one and at rest: no call of the heap, and one mutex lock per block, the framework
 *      wrapper's callback lock around processBlock (uncontended: the instrument never takes it).
 * Before the first instance, a user preset lies in the folder earlier versions used (an
 * "Application Support" folder below the XDG data folder); the first instance must have moved it to
 * the instrument's folder.
 * The instrument runs with a private HOME, so its preset folders are made in a temporary folder.
 *
 *   pulskar_lv2_host <bundle-folder> <plugin-uri>
 *
 * Exit code 0 on success; a message on stderr and a non-zero code otherwise. */

#define _GNU_SOURCE

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>
#include <errno.h>
#include <ftw.h>
#include <math.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

/* ---- counting hooks: the heap and the mutex functions of the whole process ------------------------
 * The plug-in's calls reach these definitions (the program exports them); they count on the thread
 * that runs the counted stretch and hand on to the C library. A sanitizer build keeps its own heap
 * and mutex wrappers, and the counting stage says it was skipped. */
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define COUNTING_HOOKS 0
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define COUNTING_HOOKS 0
 #endif
#endif
#if ! defined(COUNTING_HOOKS)
 #if defined(__GLIBC__)
  #define COUNTING_HOOKS 1
 #else
  #define COUNTING_HOOKS 0
 #endif
#endif

static _Thread_local int counting = 0;
static long heapCalls = 0, lockCalls = 0;

#if COUNTING_HOOKS
extern void* __libc_malloc (size_t);
extern void* __libc_calloc (size_t, size_t);
extern void* __libc_realloc (void*, size_t);
extern void __libc_free (void*);
extern void* __libc_memalign (size_t, size_t);

static void noteHeapCall (void)
{
    if (counting)
        ++heapCalls;
}

void* malloc (size_t size)
{
    noteHeapCall();
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    noteHeapCall();
    return __libc_calloc (count, size);
}

void* realloc (void* p, size_t size)
{
    noteHeapCall();
    return __libc_realloc (p, size);
}

void free (void* p)
{
    if (p != NULL)
        noteHeapCall();
    __libc_free (p);
}

void* memalign (size_t alignment, size_t size)
{
    noteHeapCall();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size)
{
    noteHeapCall();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, size_t alignment, size_t size)
{
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    noteHeapCall();
    void* p = __libc_memalign (alignment, size);
    if (p == NULL)
        return ENOMEM;
    *result = p;
    return 0;
}

typedef int (*MutexFunction) (pthread_mutex_t*);

int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    static MutexFunction real = NULL;
    if (real == NULL)
        real = (MutexFunction) dlsym (RTLD_NEXT, "pthread_mutex_lock");
    if (counting)
        ++lockCalls;
    return real (mutex);
}

int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    static MutexFunction real = NULL;
    if (real == NULL)
        real = (MutexFunction) dlsym (RTLD_NEXT, "pthread_mutex_trylock");
    if (counting)
        ++lockCalls;
    return real (mutex);
}
#endif

#define MAX_URIS 256
#define BLOCK 256
#define RATE 48000.0
#define ATOM_CAPACITY (1 << 18) /* room for 10,000 MIDI events of 24 bytes */

static char* uris[MAX_URIS];
static uint32_t numUris = 0;

static LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri)
{
    (void) handle;
    for (uint32_t i = 0; i < numUris; ++i)
        if (strcmp (uris[i], uri) == 0)
            return i + 1;
    if (numUris == MAX_URIS)
        return 0;
    uris[numUris] = strdup (uri);
    return ++numUris;
}

static const char* unmapUri (LV2_URID_Unmap_Handle handle, LV2_URID urid)
{
    (void) handle;
    return (urid >= 1 && urid <= numUris) ? uris[urid - 1] : NULL;
}

typedef struct
{
    LV2_Atom_Sequence sequence;
    uint8_t space[ATOM_CAPACITY];
} AtomBuffer;

static void clearInput (AtomBuffer* b, LV2_URID sequenceType)
{
    b->sequence.atom.size = sizeof (LV2_Atom_Sequence_Body);
    b->sequence.atom.type = sequenceType;
    b->sequence.body.unit = 0;
    b->sequence.body.pad = 0;
}

static void prepareOutput (AtomBuffer* b, LV2_URID chunkType)
{
    b->sequence.atom.size = ATOM_CAPACITY;
    b->sequence.atom.type = chunkType;
}

static void addMidi (AtomBuffer* b, LV2_URID midiType, int64_t frame, uint8_t s, uint8_t d1, uint8_t d2)
{
    struct
    {
        LV2_Atom_Event event;
        uint8_t bytes[3];
    } e;
    e.event.time.frames = frame;
    e.event.body.type = midiType;
    e.event.body.size = 3;
    e.bytes[0] = s;
    e.bytes[1] = d1;
    e.bytes[2] = d2;
    lv2_atom_sequence_append_event (&b->sequence, ATOM_CAPACITY, &e.event);
}

typedef struct
{
    LilvInstance* instance;
    float* audio[16];
    int numAudioOutputs;
    float* controls;
    AtomBuffer* atomInput;
    AtomBuffer* atomOutputs[8];
    int numAtomOutputs;
} Host;

static LV2_URID atomSequence, atomChunk, midiEvent;

/* Instantiates the plug-in and connects every port; 0 on success. */
static int openHost (Host* host, LilvWorld* world, const LilvPlugin* plugin, const LV2_Feature* const* features)
{
    memset (host, 0, sizeof (*host));
    host->instance = lilv_plugin_instantiate (plugin, RATE, features);
    if (host->instance == NULL)
    {
        fprintf (stderr, "lilv could not instantiate the plug-in\n");
        return 1;
    }

    LilvNode* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
    LilvNode* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
    LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);

    const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
    host->controls = calloc (numPorts, sizeof (float));
    float* defaults = calloc (numPorts, sizeof (float));
    lilv_plugin_get_port_ranges_float (plugin, NULL, NULL, defaults);

    int status = 0;
    for (uint32_t i = 0; i < numPorts && status == 0; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
        const int isInput = lilv_port_is_a (plugin, port, inputClass);
        if (lilv_port_is_a (plugin, port, audioClass))
        {
            if (isInput || host->numAudioOutputs == 16)
            {
                fprintf (stderr, "unexpected audio port %u\n", i);
                status = 1;
                break;
            }
            float* buffer = calloc (BLOCK, sizeof (float));
            host->audio[host->numAudioOutputs++] = buffer;
            lilv_instance_connect_port (host->instance, i, buffer);
        }
        else if (lilv_port_is_a (plugin, port, controlClass))
        {
            host->controls[i] = isnan (defaults[i]) ? 0.0f : defaults[i];
            lilv_instance_connect_port (host->instance, i, &host->controls[i]);
        }
        else if (lilv_port_is_a (plugin, port, atomClass))
        {
            AtomBuffer* b = calloc (1, sizeof (AtomBuffer));
            if (isInput && host->atomInput == NULL)
                host->atomInput = b;
            else if (! isInput && host->numAtomOutputs < 8)
                host->atomOutputs[host->numAtomOutputs++] = b;
            else
            {
                free (b);
                b = NULL;
            }
            lilv_instance_connect_port (host->instance, i, b);
        }
        else
        {
            lilv_instance_connect_port (host->instance, i, NULL);
        }
    }

    free (defaults);
    lilv_node_free (audioClass);
    lilv_node_free (controlClass);
    lilv_node_free (atomClass);
    lilv_node_free (inputClass);

    if (status == 0 && (host->atomInput == NULL || host->numAudioOutputs < 1))
    {
        fprintf (stderr, "expected a MIDI input and at least one audio output (got %d)\n", host->numAudioOutputs);
        status = 1;
    }
    if (status == 0)
    {
        printf ("ports: %u, audio outputs: %d\n", numPorts, host->numAudioOutputs);
        lilv_instance_activate (host->instance);
    }
    return status;
}

static void closeHost (Host* host)
{
    if (host->instance != NULL)
    {
        lilv_instance_deactivate (host->instance);
        lilv_instance_free (host->instance);
    }
    for (int ch = 0; ch < host->numAudioOutputs; ++ch)
        free (host->audio[ch]);
    for (int o = 0; o < host->numAtomOutputs; ++o)
        free (host->atomOutputs[o]);
    free (host->atomInput);
    free (host->controls);
}

static void prepareOutputs (Host* host)
{
    for (int o = 0; o < host->numAtomOutputs; ++o)
        prepareOutput (host->atomOutputs[o], atomChunk);
}

static void beginBlock (Host* host)
{
    clearInput (host->atomInput, atomSequence);
    prepareOutputs (host);
}

/* 1. MIDI notes: the outputs sound and stay finite. */
static int playNotes (Host* host)
{
    double peak = 0.0, sumSquares = 0.0;
    long nonFinite = 0, samples = 0;
    const int blocks = (int) (RATE * 2.0 / BLOCK);
    for (int block = 0; block < blocks; ++block)
    {
        beginBlock (host);
        if (block % 40 == 0)
            addMidi (host->atomInput, midiEvent, 17, 0x90, (uint8_t) (48 + (block / 40) % 12), 110);
        if (block % 40 == 10)
            addMidi (host->atomInput, midiEvent, 3, 0x80, 48, 0);

        lilv_instance_run (host->instance, BLOCK);

        for (int ch = 0; ch < host->numAudioOutputs; ++ch)
            for (int i = 0; i < BLOCK; ++i)
            {
                const float s = host->audio[ch][i];
                if (! isfinite (s))
                {
                    ++nonFinite;
                    continue;
                }
                if (fabs (s) > peak)
                    peak = fabs (s);
                sumSquares += (double) s * s;
                ++samples;
            }
    }

    const double rms = samples > 0 ? sqrt (sumSquares / (double) samples) : 0.0;
    printf ("notes: %d blocks, peak %.4f, RMS %.5f, non-finite %ld\n", blocks, peak, rms, nonFinite);
    if (nonFinite > 0)
    {
        fprintf (stderr, "non-finite output\n");
        return 1;
    }
    if (peak < 0.01 || peak > 4.0)
    {
        fprintf (stderr, "the instrument did not sound as expected (peak %.4f)\n", peak);
        return 1;
    }
    return 0;
}

/* 2. After a few stopped blocks the host transport starts at beat 0, 120 BPM, and is reported once:
 * the instrument's default pattern must play a sixteenth (6000 samples at 48 kHz) after another for
 * two seconds. (An instance whose very first block is already playing stays switched out.) */
static int followTransport (Host* host, LV2_URID_Map* map)
{
    const LV2_URID position = map->map (map->handle, LV2_TIME__Position);
    const LV2_URID speed = map->map (map->handle, LV2_TIME__speed);
    const LV2_URID beat = map->map (map->handle, LV2_TIME__beat);
    const LV2_URID bar = map->map (map->handle, LV2_TIME__bar);
    const LV2_URID frame = map->map (map->handle, LV2_TIME__frame);
    const LV2_URID bpm = map->map (map->handle, LV2_TIME__beatsPerMinute);
    const LV2_URID beatsPerBar = map->map (map->handle, LV2_TIME__beatsPerBar);
    const LV2_URID beatUnit = map->map (map->handle, LV2_TIME__beatUnit);

    enum { frameLength = 32, seconds = 2, stepSamples = 6000, maxOnsets = 64, stoppedBlocks = 8 };
    const long startSample = (long) stoppedBlocks * BLOCK;
    const int blocks = stoppedBlocks + (int) (RATE * seconds / BLOCK);
    double previousEnergy = 0.0, energy = 0.0;
    int inFrame = 0;
    long sample = 0;
    long onsets[maxOnsets];
    int numOnsets = 0;

    for (int block = 0; block < blocks; ++block)
    {
        if (block == stoppedBlocks)
        {
            LV2_Atom_Forge forge;
            LV2_Atom_Forge_Frame sequenceFrame, objectFrame;
            lv2_atom_forge_init (&forge, map);
            lv2_atom_forge_set_buffer (&forge, (uint8_t*) host->atomInput, sizeof (AtomBuffer));
            lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &objectFrame, 0, position);
            lv2_atom_forge_key (&forge, frame);
            lv2_atom_forge_long (&forge, 0);
            lv2_atom_forge_key (&forge, speed);
            lv2_atom_forge_float (&forge, 1.0f);
            lv2_atom_forge_key (&forge, bar);
            lv2_atom_forge_long (&forge, 0);
            lv2_atom_forge_key (&forge, beat);
            lv2_atom_forge_double (&forge, 0.0);
            lv2_atom_forge_key (&forge, beatUnit);
            lv2_atom_forge_int (&forge, 4);
            lv2_atom_forge_key (&forge, beatsPerBar);
            lv2_atom_forge_float (&forge, 4.0f);
            lv2_atom_forge_key (&forge, bpm);
            lv2_atom_forge_float (&forge, 120.0f);
            lv2_atom_forge_pop (&forge, &objectFrame);
            lv2_atom_forge_pop (&forge, &sequenceFrame);
            prepareOutputs (host);
        }
        else
        {
            beginBlock (host);
        }

        lilv_instance_run (host->instance, BLOCK);

        /* An onset is a frame of 32 samples with over eight times the energy of the frame before. */
        for (int i = 0; i < BLOCK; ++i, ++sample)
        {
            const double s = host->audio[0][i];
            if (! isfinite (s))
            {
                fprintf (stderr, "non-finite output at sample %ld\n", sample);
                return 1;
            }
            energy += s * s;
            if (++inFrame == frameLength)
            {
                const long frameStart = sample + 1 - frameLength;
                if (frameStart >= startSample && energy > 1.0e-6 && energy > 8.0 * previousEnergy
                    && (numOnsets == 0 || frameStart - onsets[numOnsets - 1] > stepSamples / 2)
                    && numOnsets < maxOnsets)
                    onsets[numOnsets++] = frameStart;
                previousEnergy = energy;
                energy = 0.0;
                inFrame = 0;
            }
        }
    }

    const int expected = (int) (RATE * seconds / stepSamples);
    printf ("transport reported once: %d steps heard (expected %d) at samples", numOnsets, expected);
    for (int k = 0; k < numOnsets; ++k)
        printf (" %ld", onsets[k] - startSample);
    printf ("\n");
    if (numOnsets != expected)
    {
        fprintf (stderr, "the sequencer did not keep playing with the host transport\n");
        return 1;
    }
    for (int k = 0; k < numOnsets; ++k)
        if (labs (onsets[k] - startSample - (long) k * stepSamples) > 2 * frameLength)
        {
            fprintf (stderr, "step %d heard at sample %ld, off the host's grid\n", k, onsets[k] - startSample);
            return 1;
        }
    return 0;
}

static double threadSeconds (void)
{
    struct timespec t;
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

static int compareDoubles (const void* a, const void* b)
{
    const double x = *(const double*) a, y = *(const double*) b;
    return (x > y) - (x < y);
}

/* Peak of the block just rendered; -1 if any sample is not finite. */
static double blockPeak (const Host* host)
{
    double peak = 0.0;
    for (int ch = 0; ch < host->numAudioOutputs; ++ch)
        for (int i = 0; i < BLOCK; ++i)
        {
            const float s = host->audio[ch][i];
            if (! isfinite (s))
                return -1.0;
            if (fabs (s) > peak)
                peak = fabs (s);
        }
    return peak;
}

/* 3. Blocks of 10,000 MIDI events: linear work, finite bounded output, and the instrument plays on. */
static int floodMidi (Host* host)
{
    enum { eventsPerBlock = 10000, rounds = 9 };
    /* Controllers that move the sound without silencing it: cutoff, resonance, FM amount, VCF decay. */
    static const uint8_t controllers[] = { 25, 26, 29, 33 };
    double empty[rounds], flooded[rounds], peak = 0.0;

    for (int round = 0; round < rounds; ++round)
    {
        beginBlock (host);
        double started = threadSeconds();
        lilv_instance_run (host->instance, BLOCK);
        empty[round] = threadSeconds() - started;

        beginBlock (host);
        for (int e = 0; e < eventsPerBlock; ++e)
        {
            const int64_t frame = (int64_t) e * BLOCK / eventsPerBlock;
            const uint8_t note = (uint8_t) (36 + (e * 7 + round) % 48);
            switch (e % 3)
            {
                case 0: addMidi (host->atomInput, midiEvent, frame, 0x90, note, (uint8_t) (1 + (e * 13) % 127)); break;
                case 1: addMidi (host->atomInput, midiEvent, frame, 0x80, note, 0); break;
                default: addMidi (host->atomInput, midiEvent, frame, 0xB0, controllers[(e / 3) % 4], (uint8_t) ((e * 5) % 128)); break;
            }
        }
        if (host->atomInput->sequence.atom.size < sizeof (LV2_Atom_Sequence_Body) + (uint32_t) eventsPerBlock * 24u)
        {
            fprintf (stderr, "the flood did not fit the input buffer\n");
            return 1;
        }
        started = threadSeconds();
        lilv_instance_run (host->instance, BLOCK);
        flooded[round] = threadSeconds() - started;

        const double p = blockPeak (host);
        if (p < 0.0)
        {
            fprintf (stderr, "non-finite output in a flooded block\n");
            return 1;
        }
        if (p > peak)
            peak = p;
    }

    qsort (empty, rounds, sizeof (double), compareDoubles);
    qsort (flooded, rounds, sizeof (double), compareDoubles);
    const double blockMs = 1000.0 * BLOCK / RATE;
    printf ("flood: %d MIDI events in a %.2f ms block: median %.3f ms CPU, empty block %.3f ms (%.0fx); peak %.4f\n",
            eventsPerBlock, blockMs, 1000.0 * flooded[rounds / 2], 1000.0 * empty[rounds / 2],
            empty[rounds / 2] > 0.0 ? flooded[rounds / 2] / empty[rounds / 2] : 0.0, peak);
    if (peak > 4.0)
    {
        fprintf (stderr, "the flood drove the output to %.4f\n", peak);
        return 1;
    }

    /* Afterwards a single note still plays. */
    double after = 0.0;
    for (int block = 0; block < 40; ++block)
    {
        beginBlock (host);
        if (block == 0)
            addMidi (host->atomInput, midiEvent, 0, 0x90, 48, 120);
        lilv_instance_run (host->instance, BLOCK);
        const double p = blockPeak (host);
        if (p < 0.0)
        {
            fprintf (stderr, "non-finite output after the flood\n");
            return 1;
        }
        if (p > after)
            after = p;
    }
    if (after < 0.01 || after > 4.0)
    {
        fprintf (stderr, "a note after the flood did not sound as expected (peak %.4f)\n", after);
        return 1;
    }
    return 0;
}

/* 4. patch:Set messages with NaN doubles on the parameters that once crashed the triangle's
 * harmonics or silenced the output: a note still sounds, and every sample is finite. */
static void forgeSet (LV2_Atom_Forge* forge, LV2_URID_Map* map, const char* pluginUri, const char* id, double value)
{
    char uri[512];
    snprintf (uri, sizeof (uri), "%s:%s", pluginUri, id);
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_frame_time (forge, 0);
    lv2_atom_forge_object (forge, &object, 0, map->map (map->handle, LV2_PATCH__Set));
    lv2_atom_forge_key (forge, map->map (map->handle, LV2_PATCH__property));
    lv2_atom_forge_urid (forge, map->map (map->handle, uri));
    lv2_atom_forge_key (forge, map->map (map->handle, LV2_PATCH__value));
    lv2_atom_forge_double (forge, value);
    lv2_atom_forge_pop (forge, &object);
}

static int notANumberFromTheHost (Host* host, LV2_URID_Map* map, const char* pluginUri)
{
    const char* const ids[] = { "vco1EgAmt", "fmAmount", "vco2EgAmt", "volume", "cutoff", "hardSync" };
    const uint8_t noteOn[3] = { 0x90, 60, 127 };
    const int blocks = 40;
    double peak = 0.0;

    for (int block = 0; block < blocks; ++block)
    {
        if (block == 0 || block == 2)
        {
            LV2_Atom_Forge forge;
            LV2_Atom_Forge_Frame sequenceFrame;
            lv2_atom_forge_init (&forge, map);
            lv2_atom_forge_set_buffer (&forge, (uint8_t*) host->atomInput, sizeof (AtomBuffer));
            lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);
            if (block == 0)
            {
                forgeSet (&forge, map, pluginUri, "vco1Wave", 1.0); /* triangle */
                forgeSet (&forge, map, pluginUri, "seqRun", 0.0);
            }
            else
            {
                for (size_t k = 0; k < sizeof (ids) / sizeof (ids[0]); ++k)
                    forgeSet (&forge, map, pluginUri, ids[k], NAN);
                lv2_atom_forge_frame_time (&forge, 1);
                lv2_atom_forge_atom (&forge, 3, midiEvent);
                lv2_atom_forge_write (&forge, noteOn, 3);
            }
            lv2_atom_forge_pop (&forge, &sequenceFrame);
            prepareOutputs (host);
        }
        else
        {
            beginBlock (host);
        }

        lilv_instance_run (host->instance, BLOCK);

        const double p = blockPeak (host);
        if (p < 0.0)
        {
            fprintf (stderr, "non-finite output after NaN parameter values (block %d)\n", block);
            return 1;
        }
        if (p > peak)
            peak = p;
    }

    printf ("NaN from the host: peak %.4f, every sample finite\n", peak);
    if (peak < 0.01)
    {
        fprintf (stderr, "no sound after NaN parameter values\n");
        return 1;
    }
    return 0;
}

/* 6. The audio thread inside run(): for each patch, a block of patch:Set messages (and the host
 * transport starting) sets it up; then 400 blocks, counted: notes, and in some blocks a controller
 * (cutoff, which the instrument reports back to the host at the end of that block) or the host's
 * automation (a patch:Set of the volume). None may call the heap. A block without a change takes
 * exactly one lock: the wrapper's callback lock around processBlock; a block with one takes at most
 * the locks of the framework's parameter listeners besides (LOCKS_PER_CHANGE). */
#define LOCKS_PER_CHANGE 2
typedef struct
{
    const char* id;
    double value;
} Setting;

typedef struct
{
    const char* name;
    const Setting* settings;
    int numSettings;
    int movingLanes; /* both mod lanes step through 16 values */
    int playNotes;
} Patch;

static int readPatchSet (const LV2_Atom_Event* event, LV2_URID_Map* map, LV2_URID* property, float* value);

/* Appends a patch:Set of the plug-in's parameter `id` at `frame` to a sequence being filled. */
static void appendPatchSet (AtomBuffer* b, LV2_URID_Map* map, const char* pluginUri, const char* id, double value,
                            int64_t frame)
{
    uint64_t space[64]; /* an event: its time, then the atom the forge writes */
    LV2_Atom_Event* event = (LV2_Atom_Event*) space;
    char uri[512];
    snprintf (uri, sizeof (uri), "%s:%s", pluginUri, id);
    LV2_Atom_Forge forge;
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_init (&forge, map);
    lv2_atom_forge_set_buffer (&forge, (uint8_t*) &event->body, sizeof (space) - sizeof (event->time));
    lv2_atom_forge_object (&forge, &object, 0, map->map (map->handle, LV2_PATCH__Set));
    lv2_atom_forge_key (&forge, map->map (map->handle, LV2_PATCH__property));
    lv2_atom_forge_urid (&forge, map->map (map->handle, uri));
    lv2_atom_forge_key (&forge, map->map (map->handle, LV2_PATCH__value));
    lv2_atom_forge_double (&forge, value);
    lv2_atom_forge_pop (&forge, &object);
    event->time.frames = frame;
    lv2_atom_sequence_append_event (&b->sequence, ATOM_CAPACITY, event);
}

static int countInsideRun (Host* host, LV2_URID_Map* map, const char* pluginUri, const Patch* patch)
{
    enum { blocks = 400 };
    char stepId[32];
    LV2_Atom_Forge forge;
    LV2_Atom_Forge_Frame sequenceFrame, objectFrame;
    lv2_atom_forge_init (&forge, map);
    lv2_atom_forge_set_buffer (&forge, (uint8_t*) host->atomInput, sizeof (AtomBuffer));
    lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);
    for (int k = 0; k < patch->numSettings; ++k)
        forgeSet (&forge, map, pluginUri, patch->settings[k].id, patch->settings[k].value);
    if (patch->movingLanes)
        for (int step = 0; step < 16; ++step)
        {
            snprintf (stepId, sizeof (stepId), "stepModA%d", step);
            forgeSet (&forge, map, pluginUri, stepId, (double) ((step * 5) % 16) / 15.0);
            snprintf (stepId, sizeof (stepId), "stepModB%d", step);
            forgeSet (&forge, map, pluginUri, stepId, (double) ((step * 3) % 16) / 15.0);
        }
    lv2_atom_forge_frame_time (&forge, 0);
    lv2_atom_forge_object (&forge, &objectFrame, 0, map->map (map->handle, LV2_TIME__Position));
    lv2_atom_forge_key (&forge, map->map (map->handle, LV2_TIME__speed));
    lv2_atom_forge_float (&forge, 1.0f);
    lv2_atom_forge_key (&forge, map->map (map->handle, LV2_TIME__beat));
    lv2_atom_forge_double (&forge, 0.0);
    lv2_atom_forge_key (&forge, map->map (map->handle, LV2_TIME__beatsPerMinute));
    lv2_atom_forge_float (&forge, 120.0f);
    lv2_atom_forge_pop (&forge, &objectFrame);
    lv2_atom_forge_pop (&forge, &sequenceFrame);
    prepareOutputs (host);
    lilv_instance_run (host->instance, BLOCK);

    /* After it starts, the instrument tells the host every parameter's value, a few blocks' worth
       at the end of each block (through the framework's parameter listeners, whose locks nobody
       else holds then); the blocks counted are the ones after that. */
    for (int block = 0; block < 16; ++block)
    {
        beginBlock (host);
        /* The controller and the automation of the counted blocks once before them: on JUCE 8 the
           first call of a parameter's listener list may grow it (README, known limitations). */
        if (block == 4)
        {
            appendPatchSet (host->atomInput, map, pluginUri, "volume", 0.72, 0);
            addMidi (host->atomInput, midiEvent, 3, 0xB0, 25, 64);
        }
        lilv_instance_run (host->instance, BLOCK);
    }

    double peak = 0.0;
    long totalHeap = 0, totalLocks = 0, quietLocks = 0, changeLocks = 0, reports = 0;
    int quietBlocks = 0, changeBlocks = 0, controllers = 0, automations = 0;
    for (int block = 0; block < blocks; ++block)
    {
        beginBlock (host);
        /* Events in time order: the host's automation, a controller, a note. */
        const int automation = block % 20 == 15, controller = block % 20 == 5;
        if (automation)
            appendPatchSet (host->atomInput, map, pluginUri, "volume", (block / 20) % 2 == 0 ? 0.7 : 0.75, 0);
        if (controller)
            addMidi (host->atomInput, midiEvent, 3, 0xB0, 25, (uint8_t) ((block / 20) % 2 == 0 ? 58 : 70));
        if (patch->playNotes && block % 25 == 0)
            addMidi (host->atomInput, midiEvent, 11, 0x90, (uint8_t) (40 + block % 24), 120);
        heapCalls = lockCalls = 0;
        counting = 1;
        lilv_instance_run (host->instance, BLOCK);
        counting = 0;
        totalHeap += heapCalls;
        totalLocks += lockCalls;
        if (automation || controller)
        {
            ++changeBlocks;
            controllers += controller;
            automations += automation;
            if (lockCalls > changeLocks)
                changeLocks = lockCalls;
        }
        else
        {
            ++quietBlocks;
            quietLocks += lockCalls;
        }
        for (int o = 0; o < host->numAtomOutputs; ++o)
        {
            LV2_ATOM_SEQUENCE_FOREACH (&host->atomOutputs[o]->sequence, event)
            {
                LV2_URID property = 0;
                float value = 0.0f;
                reports += readPatchSet (event, map, &property, &value);
            }
        }
        const double p = blockPeak (host);
        if (p < 0.0)
        {
            fprintf (stderr, "non-finite output in the %s patch\n", patch->name);
            return 1;
        }
        if (p > peak)
            peak = p;
    }

    printf ("inside run(), %s patch: %d blocks, %ld heap calls, %ld mutex locks; %d quiet blocks took %ld locks, "
            "%d blocks with a change (%d controllers, %d automated values) at most %ld locks each; %ld reports to the "
            "host; peak %.4f\n",
            patch->name, blocks, totalHeap, totalLocks, quietBlocks, quietLocks, changeBlocks, controllers, automations,
            changeLocks, reports, peak);
    if (patch->playNotes && peak < 0.01)
    {
        fprintf (stderr, "the %s patch did not sound\n", patch->name);
        return 1;
    }
    if (totalHeap != 0)
    {
        fprintf (stderr, "run() called the heap %ld times in the %s patch\n", totalHeap, patch->name);
        return 1;
    }
    if (quietLocks != quietBlocks)
    {
        fprintf (stderr, "run() took %ld mutex locks in %d blocks without a change in the %s patch, expected one per block\n",
                 quietLocks, quietBlocks, patch->name);
        return 1;
    }
    if (changeLocks > 1 + LOCKS_PER_CHANGE)
    {
        fprintf (stderr, "run() took %ld mutex locks in a block with a change in the %s patch, expected at most %d\n",
                 changeLocks, patch->name, 1 + LOCKS_PER_CHANGE);
        return 1;
    }
    if (reports < controllers)
    {
        fprintf (stderr, "%d controllers in counted blocks of the %s patch brought only %ld reports to the host\n",
                 controllers, patch->name, reports);
        return 1;
    }
    return 0;
}

static int realTimeSafety (LilvWorld* world, const LilvPlugin* plugin, const LV2_Feature* const* features,
                           LV2_URID_Map* map, const char* pluginUri)
{
    if (! COUNTING_HOOKS)
    {
        printf ("[ skipped  ] inside run(): the heap and mutex hooks need a build without sanitizers on the GNU C library\n");
        return 0;
    }

    /* The busiest sound the panel makes, as the engine benchmark plays it. */
    static const Setting busiest[] = {
        { "vco1Wave", 1.0 }, { "vco2Wave", 1.0 }, { "vco2Level", 0.5 }, { "vcfMode", 0.0 }, { "fmAmount", 1.0 },
        { "hardSync", 1.0 }, { "resonance", 0.95 }, { "preDrive", 5.0 }, { "postDrive", 3.0 }, { "lfoDest", 14.0 },
        { "modADest", 1.0 }, { "modBDest", 13.0 }, { "noiseLevel", 0.3 }, { "clickLevel", 0.6 }, { "vcaDecay", 0.3 },
        { "vcfEgAmt", 0.5 },
    };
    static const Setting atRest[] = { { "seqRun", 0.0 } };
    const Patch patches[] = {
        { "default", NULL, 0, 0, 1 },
        { "busiest", busiest, (int) (sizeof (busiest) / sizeof (busiest[0])), 1, 1 },
        { "idle", atRest, 1, 0, 0 },
    };

    int status = 0;
    for (size_t k = 0; k < sizeof (patches) / sizeof (patches[0]) && status == 0; ++k)
    {
        Host host;
        status = openHost (&host, world, plugin, features);
        if (status == 0)
            status = countInsideRun (&host, map, pluginUri, &patches[k]);
        closeHost (&host);
    }
    return status;
}

/* ---- the first start moves the earlier folder ------------------------------------------------------ */
#define EARLIER_FOLDER "Application Support/Norrvale DSP/PULSKAR-16"
#define PRODUCT_FOLDER "Norrvale DSP/PULSKAR-16"
#define MOVED_PRESET "Presets/User/Moved Kick.pk16"
static const char movedPresetText[] = "<ORRAKV currentPresetName=\"Moved Kick\"><PARAM id=\"volume\" value=\"0.5\"/></ORRAKV>\n";

/* Makes every folder of `path` up to its last '/'. */
static int makeParents (const char* path)
{
    char partial[4096];
    snprintf (partial, sizeof (partial), "%s", path);
    for (char* slash = strchr (partial + 1, '/'); slash != NULL; slash = strchr (slash + 1, '/'))
    {
        *slash = 0;
        if (mkdir (partial, 0755) != 0 && errno != EEXIST)
            return 1;
        *slash = '/';
    }
    return 0;
}

static int seedEarlierFolder (const char* dataHome)
{
    char path[4600];
    snprintf (path, sizeof (path), "%s/" EARLIER_FOLDER "/" MOVED_PRESET, dataHome);
    FILE* file = makeParents (path) == 0 ? fopen (path, "w") : NULL;
    if (file == NULL || fputs (movedPresetText, file) < 0 || fclose (file) != 0)
    {
        fprintf (stderr, "could not write %s\n", path);
        return 1;
    }
    return 0;
}

/* 0 when the preset of the earlier folder now lies, whole, in the instrument's folder, and the
 * earlier folder is gone. */
static int earlierFolderWasMoved (const char* dataHome)
{
    char path[4600], text[512] = { 0 };
    snprintf (path, sizeof (path), "%s/" PRODUCT_FOLDER "/" MOVED_PRESET, dataHome);
    FILE* file = fopen (path, "r");
    const size_t length = file != NULL ? fread (text, 1, sizeof (text) - 1, file) : 0;
    if (file != NULL)
        fclose (file);
    if (file == NULL || length != strlen (movedPresetText) || strcmp (text, movedPresetText) != 0)
    {
        fprintf (stderr, "the first instance did not move the earlier folder's preset to %s\n", path);
        return 1;
    }
    snprintf (path, sizeof (path), "%s/" EARLIER_FOLDER, dataHome);
    if (access (path, F_OK) == 0)
    {
        fprintf (stderr, "the earlier folder %s is still there\n", path);
        return 1;
    }
    printf ("first start: the earlier folder's preset moved to " PRODUCT_FOLDER "/" MOVED_PRESET "\n");
    return 0;
}

static int removeEntry (const char* path, const struct stat* info, int flag, struct FTW* ftw)
{
    (void) info;
    (void) flag;
    (void) ftw;
    return remove (path);
}

/* The parameter and float value of a patch:Set event from the plug-in; 0 for any other event. */
static int readPatchSet (const LV2_Atom_Event* event, LV2_URID_Map* map, LV2_URID* property, float* value)
{
    const LV2_Atom_Object* object = (const LV2_Atom_Object*) &event->body;
    if (event->body.type != map->map (map->handle, LV2_ATOM__Object)
        || object->body.otype != map->map (map->handle, LV2_PATCH__Set))
        return 0;
    const LV2_Atom* p = NULL;
    const LV2_Atom* v = NULL;
    lv2_atom_object_get (object, map->map (map->handle, LV2_PATCH__property), &p, map->map (map->handle, LV2_PATCH__value),
                         &v, 0);
    if (p == NULL || v == NULL || v->type != map->map (map->handle, LV2_ATOM__Float))
        return 0;
    *property = ((const LV2_Atom_URID*) p)->body;
    *value = ((const LV2_Atom_Float*) v)->body;
    return 1;
}

/* 5. A controller moved in one block reaches the host as a patch:Set in that block's output, and
 * the instance is freed at once: the report must not still be on its way on another thread. */
static int controllerReachesTheHost (Host* host, LV2_URID_Map* map, const char* pluginUri)
{
    char uri[512];
    snprintf (uri, sizeof (uri), "%s:cutoff", pluginUri);
    const LV2_URID cutoff = map->map (map->handle, uri);

    for (int round = 0; round < 20; ++round)
    {
        const uint8_t value = (uint8_t) (round % 2 == 0 ? 0 : 127); /* cutoff to 20 Hz, then 20 kHz */
        beginBlock (host);
        addMidi (host->atomInput, midiEvent, 0, 0xB0, 25, value);
        lilv_instance_run (host->instance, BLOCK);

        int heard = 0;
        for (int o = 0; o < host->numAtomOutputs && ! heard; ++o)
        {
            LV2_ATOM_SEQUENCE_FOREACH (&host->atomOutputs[o]->sequence, event)
            {
                LV2_URID property = 0;
                float got = 0.0f;
                if (readPatchSet (event, map, &property, &got) && property == cutoff)
                {
                    const float expected = value == 0 ? 20.0f : 20000.0f;
                    if (fabsf (got - expected) > expected * 1.0e-3f)
                    {
                        fprintf (stderr, "controller 25 at %d reported cutoff %.3f, expected %.3f\n", value, got, expected);
                        return 1;
                    }
                    heard = 1;
                    break;
                }
            }
        }
        if (! heard)
        {
            fprintf (stderr, "controller 25 in block %d did not reach the host in that block\n", round);
            return 1;
        }
    }
    printf ("controllers reach the host in the block they came in\n");
    return 0;
}

/* 6. The host hears every parameter's value without asking: after instantiation and after a state
 * restore, the patch:Set messages of the first blocks (through an output buffer of 2 KB) name every
 * parameter the plug-in declares, with the value the instrument holds. */
#define MAX_PARAMETERS 256
#define SMALL_OUTPUT 2048

typedef struct
{
    int count;
    char ids[MAX_PARAMETERS][64];
    LV2_URID urids[MAX_PARAMETERS];
    float defaults[MAX_PARAMETERS];
    float heard[MAX_PARAMETERS];
    int seen[MAX_PARAMETERS];
} Parameters;

static void readParameters (Parameters* parameters, LilvWorld* world, const LilvPlugin* plugin, LV2_URID_Map* map,
                            const char* pluginUri)
{
    LilvNode* writable = lilv_new_uri (world, LV2_PATCH__writable);
    LilvNode* defaultValue = lilv_new_uri (world, LV2_CORE__default);
    LilvNodes* nodes = lilv_world_find_nodes (world, lilv_plugin_get_uri (plugin), writable, NULL);
    const size_t prefix = strlen (pluginUri) + 1;
    parameters->count = 0;
    LILV_FOREACH (nodes, i, nodes)
    {
        const LilvNode* node = lilv_nodes_get (nodes, i);
        const char* uri = lilv_node_as_uri (node);
        if (parameters->count == MAX_PARAMETERS || strlen (uri) <= prefix)
            continue;
        const int n = parameters->count++;
        snprintf (parameters->ids[n], sizeof (parameters->ids[n]), "%s", uri + prefix);
        parameters->urids[n] = map->map (map->handle, uri);
        LilvNode* value = lilv_world_get (world, node, defaultValue, NULL);
        parameters->defaults[n] = value != NULL ? lilv_node_as_float (value) : NAN;
        lilv_node_free (value);
    }
    lilv_nodes_free (nodes);
    lilv_node_free (writable);
    lilv_node_free (defaultValue);
}

/* Runs `blocks` blocks with a small output buffer, taking in every reported value. */
static void listenToReports (Host* host, LV2_URID_Map* map, Parameters* parameters, int blocks)
{
    memset (parameters->seen, 0, sizeof (parameters->seen));

    for (int block = 0; block < blocks; ++block)
    {
        beginBlock (host);
        for (int o = 0; o < host->numAtomOutputs; ++o)
            host->atomOutputs[o]->sequence.atom.size = SMALL_OUTPUT;
        lilv_instance_run (host->instance, BLOCK);

        for (int o = 0; o < host->numAtomOutputs; ++o)
        {
            LV2_ATOM_SEQUENCE_FOREACH (&host->atomOutputs[o]->sequence, event)
            {
                LV2_URID property = 0;
                float value = 0.0f;
                if (! readPatchSet (event, map, &property, &value))
                    continue;
                for (int n = 0; n < parameters->count; ++n)
                    if (parameters->urids[n] == property)
                    {
                        parameters->heard[n] = value;
                        parameters->seen[n] = 1;
                    }
            }
        }
    }
}

/* 0 when every parameter was heard with its expected value (the default unless named here). */
static int checkReports (const Parameters* parameters, const char* when, const char* const* ids, const float* values,
                         int numValues)
{
    int wrong = 0;
    for (int n = 0; n < parameters->count; ++n)
    {
        float expected = parameters->defaults[n];
        for (int k = 0; k < numValues; ++k)
            if (strcmp (ids[k], parameters->ids[n]) == 0)
                expected = values[k];
        if (! parameters->seen[n])
        {
            fprintf (stderr, "%s: %s was never reported\n", when, parameters->ids[n]);
            ++wrong;
        }
        else if (! (fabsf (parameters->heard[n] - expected) <= 1.0e-4f * fmaxf (1.0f, fabsf (expected))))
        {
            fprintf (stderr, "%s: %s reported as %g, the instrument holds %g\n", when, parameters->ids[n],
                     (double) parameters->heard[n], (double) expected);
            ++wrong;
        }
    }
    return wrong == 0 ? 0 : 1;
}

static const void* noPortValue (const char* symbol, void* data, uint32_t* size, uint32_t* type)
{
    (void) symbol;
    (void) data;
    *size = 0;
    *type = 0;
    return NULL;
}

static int everyValueReachesTheHost (Host* host, LilvWorld* world, const LilvPlugin* plugin, LV2_URID_Map* map,
                                     const char* pluginUri, const LV2_Feature* const* features)
{
    static Parameters parameters;
    readParameters (&parameters, world, plugin, map, pluginUri);
    if (parameters.count < 134)
    {
        fprintf (stderr, "the plug-in declares %d parameters, expected at least 134\n", parameters.count);
        return 1;
    }

    listenToReports (host, map, &parameters, 12);
    if (checkReports (&parameters, "after instantiation", NULL, NULL, 0) != 0)
        return 1;

    /* A sound of the host's, saved as the plug-in's state. */
    const char* const ids[] = { "cutoff", "volume", "vco1Wave", "stepPitch5" };
    const float values[] = { 1000.0f, 0.3f, 2.0f, 72.0f };
    beginBlock (host);
    LV2_Atom_Forge forge;
    LV2_Atom_Forge_Frame sequenceFrame;
    lv2_atom_forge_init (&forge, map);
    lv2_atom_forge_set_buffer (&forge, (uint8_t*) host->atomInput, sizeof (AtomBuffer));
    lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);
    for (int k = 0; k < 4; ++k)
        forgeSet (&forge, map, pluginUri, ids[k], values[k]);
    lv2_atom_forge_pop (&forge, &sequenceFrame);
    lilv_instance_run (host->instance, BLOCK);

    LilvState* state = lilv_state_new_from_instance (plugin, host->instance, map, NULL, NULL, NULL, NULL, noPortValue, NULL,
                                                     LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
    if (state == NULL)
    {
        fprintf (stderr, "the plug-in's state could not be saved\n");
        return 1;
    }

    /* Restored into a fresh instance that has already told the host its defaults. */
    closeHost (host);
    int status = openHost (host, world, plugin, features);
    if (status == 0)
    {
        listenToReports (host, map, &parameters, 12);
        lilv_state_restore (state, host->instance, NULL, NULL, 0, features);
        listenToReports (host, map, &parameters, 12);
        status = checkReports (&parameters, "after a state restore", ids, values, 4);
    }
    lilv_state_free (state);
    if (status == 0)
        printf ("the host hears all %d values after instantiation and after a state restore\n", parameters.count);
    return status;
}

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        fprintf (stderr, "usage: %s <bundle-folder> <plugin-uri>\n", argv[0]);
        return 2;
    }

    /* The instrument installs its factory presets below HOME: give it a private one. */
    const char* tmp = getenv ("TMPDIR");
    char home[4096], dataHome[4200];
    snprintf (home, sizeof (home), "%s/pulskar-lv2-home-XXXXXX", tmp != NULL && *tmp != 0 ? tmp : "/tmp");
    if (mkdtemp (home) == NULL)
    {
        perror ("mkdtemp");
        return 1;
    }
    /* Not ~/.local/share, where the folder lies without the variable: the instrument must read it. */
    snprintf (dataHome, sizeof (dataHome), "%s/xdg-data", home);
    setenv ("HOME", home, 1);
    setenv ("XDG_DATA_HOME", dataHome, 1);
    setenv ("XDG_CONFIG_HOME", home, 1);
    if (seedEarlierFolder (dataHome) != 0)
        return 1;

    LV2_URID_Map map = { NULL, mapUri };
    LV2_URID_Unmap unmap = { NULL, unmapUri };
    const LV2_URID atomInt = mapUri (NULL, LV2_ATOM__Int);
    const LV2_URID atomFloat = mapUri (NULL, LV2_ATOM__Float);
    atomSequence = mapUri (NULL, LV2_ATOM__Sequence);
    atomChunk = mapUri (NULL, LV2_ATOM__Chunk);
    midiEvent = mapUri (NULL, LV2_MIDI__MidiEvent);

    const int32_t maxBlock = BLOCK, minBlock = 1, sequenceSize = ATOM_CAPACITY;
    const float sampleRate = (float) RATE;
    LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, mapUri (NULL, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), atomInt, &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, mapUri (NULL, LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), atomInt, &minBlock },
        { LV2_OPTIONS_INSTANCE, 0, mapUri (NULL, LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), atomInt, &sequenceSize },
        { LV2_OPTIONS_INSTANCE, 0, mapUri (NULL, LV2_PARAMETERS__sampleRate), sizeof (float), atomFloat, &sampleRate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, NULL },
    };

    LV2_Feature mapFeature = { LV2_URID__map, &map };
    LV2_Feature unmapFeature = { LV2_URID__unmap, &unmap };
    LV2_Feature optionsFeature = { LV2_OPTIONS__options, options };
    LV2_Feature boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, NULL };
    const LV2_Feature* features[] = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, NULL };

    LilvWorld* world = lilv_world_new();
    char bundleUri[4096];
    snprintf (bundleUri, sizeof (bundleUri), "file://%s/", argv[1]);
    LilvNode* bundle = lilv_new_uri (world, bundleUri);
    lilv_world_load_bundle (world, bundle);

    const LilvPlugins* plugins = lilv_world_get_all_plugins (world);
    LilvNode* pluginUri = lilv_new_uri (world, argv[2]);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (plugins, pluginUri);
    int status = 0;
    if (plugin == NULL)
    {
        fprintf (stderr, "no plug-in %s in %s\n", argv[2], argv[1]);
        status = 1;
    }
    else
    {
        LilvNode* name = lilv_plugin_get_name (plugin);
        printf ("plug-in: %s\n", lilv_node_as_string (name));
        lilv_node_free (name);

        Host host;
        status = openHost (&host, world, plugin, features);
        if (status == 0)
            status = earlierFolderWasMoved (dataHome);
        if (status == 0)
            status = playNotes (&host);
        closeHost (&host);

        if (status == 0)
        {
            status = openHost (&host, world, plugin, features);
            if (status == 0)
                status = followTransport (&host, &map);
            closeHost (&host);
        }

        if (status == 0)
        {
            status = openHost (&host, world, plugin, features);
            if (status == 0)
                status = floodMidi (&host);
            closeHost (&host);
        }

        if (status == 0)
        {
            status = openHost (&host, world, plugin, features);
            if (status == 0)
                status = notANumberFromTheHost (&host, &map, argv[2]);
            closeHost (&host);
        }

        if (status == 0)
        {
            status = openHost (&host, world, plugin, features);
            if (status == 0)
                status = controllerReachesTheHost (&host, &map, argv[2]);
            closeHost (&host);
        }

        if (status == 0)
        {
            status = openHost (&host, world, plugin, features);
            if (status == 0)
                status = everyValueReachesTheHost (&host, world, plugin, &map, argv[2], features);
            closeHost (&host);
        }

        if (status == 0)
            status = realTimeSafety (world, plugin, features, &map, argv[2]);
    }

    lilv_node_free (pluginUri);
    lilv_node_free (bundle);
    lilv_world_free (world);
    for (uint32_t i = 0; i < numUris; ++i)
        free (uris[i]);
    nftw (home, removeEntry, 16, FTW_DEPTH | FTW_PHYS);

    if (status == 0)
        printf ("LV2 OK\n");
    return status;
}
