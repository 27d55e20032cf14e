// A small LV2 host of our own that times instruments side by side: ours and
// other synthesisers installed as LV2 plug-ins, through the same host code,
// the same chord and the same block size.
//
//   zeph-peers [--seconds S] [--rounds R] [--rate HZ] [--block N] URI...
//
// Each measurement runs in a fresh child process (this program again, with
// --one URI), so that every plug-in pays its own start-up and nothing one
// plug-in leaves behind (threads, caches, loaded libraries) weighs on another.
// The rounds are interleaved: every round measures every plug-in once, in a
// rotated order, so that a change of load on a shared machine touches all of
// them alike. A child instantiates and activates the plug-in (timed), renders S
// seconds of silence (timed: the cost of an idle instance), then sends an
// eight-note chord at the first frame and renders S seconds more (timed: the
// real-time factor with eight held notes). Only the plug-in's run() calls are
// inside the timings; the wall clock is the main figure, the CPU time of the
// whole process beside it shows work a plug-in hands to threads of its own.
//
// The plug-in's own output (on stdout or stderr) goes to a log file so that
// it does not mix with the results; a plug-in that cannot be instantiated is
// reported with the reason and left out of the ratios.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Defaults are 10 s per phase, 9 rounds, 48 kHz and blocks of 256. /dev/null as the log throws
// away the plug-in's own output.
struct Settings
{
    double seconds = 10.0;
    int rounds = 9;
    double rate = 48000.0;
    int block = 256;
    std::string log = "/dev/null";
};

// ---------------------------------------------------------------------------
// URID map: plug-ins may map from threads of their own, hence the lock.
struct UridTable
{
    std::mutex lock;
    // ids maps a URI to its id. uris holds the URI for id n at index n - 1, so ids start at 1, and
    // 0 stays free as the invalid URID.
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;

    LV2_URID map (const char* uri)
    {
        std::lock_guard<std::mutex> guard (lock);
        auto found = ids.find (uri);
        if (found != ids.end())
            return found->second;
        uris.emplace_back (uri);
        // The id is the vector's size after the append: the first URI mapped gets 1, the next 2.
        const auto id = (LV2_URID) uris.size();
        ids.emplace (uri, id);
        return id;
    }

    const char* unmap (LV2_URID id)
    {
        std::lock_guard<std::mutex> guard (lock);
        // Id 0 and ids never handed out give nullptr.
        return (id == 0 || id > uris.size()) ? nullptr : uris[id - 1].c_str();
    }

    // The C entry points. The handle is the table pointer placed in the feature structs.
    static LV2_URID mapCallback (LV2_URID_Map_Handle handle, const char* uri)
    {
        return static_cast<UridTable*> (handle)->map (uri);
    }

    static const char* unmapCallback (LV2_URID_Unmap_Handle handle, LV2_URID id)
    {
        return static_cast<UridTable*> (handle)->unmap (id);
    }
};

// Worker: jobs run at once, in the calling thread, the way hosts run them when
// rendering offline; their replies are handed back after run() returns. The
// work is thus inside the timings, and the number of jobs is reported.
struct SyncWorker
{
    // Stays null until the instance exists, and remains null for a plug-in without a worker
    // interface. A schedule call made in that state returns an error.
    const LV2_Worker_Interface* iface = nullptr;
    LV2_Handle handle = nullptr;
    std::vector<std::vector<uint8_t>> replies;
    long jobs = 0;

    // Copies the reply so that it outlives the call. Replies are then kept in arrival order.
    static LV2_Worker_Status respond (LV2_Worker_Respond_Handle h, uint32_t size, const void* data)
    {
        auto* self = static_cast<SyncWorker*> (h);
        const auto* bytes = static_cast<const uint8_t*> (data);
        self->replies.emplace_back (bytes, bytes + size);
        return LV2_WORKER_SUCCESS;
    }

    // Runs the job immediately, in the thread that called schedule (normally inside run()), and
    // counts it.
    static LV2_Worker_Status schedule (LV2_Worker_Schedule_Handle h, uint32_t size, const void* data)
    {
        auto* self = static_cast<SyncWorker*> (h);
        if (self->iface == nullptr || self->iface->work == nullptr)
            return LV2_WORKER_ERR_UNKNOWN;
        ++self->jobs;
        return self->iface->work (self->handle, respond, self, size, data);
    }

    // Called after each run(). It delivers the collected replies in order, then end_run. The reply
    // list is cleared before end_run, so the next block starts empty.
    void afterRun()
    {
        if (iface == nullptr)
            return;
        for (auto& reply : replies)
            if (iface->work_response != nullptr)
                iface->work_response (handle, (uint32_t) reply.size(), reply.data());
        replies.clear();
        if (iface->end_run != nullptr)
            iface->end_run (handle);
    }
};

// Reads a clock_gettime clock as seconds. It is used here with the process and thread CPU clocks.
double cpuSeconds (clockid_t clock)
{
    timespec t {};
    clock_gettime (clock, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

using Clock = std::chrono::steady_clock;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

// Writes one result line to the parent, on the descriptor kept aside before
// the plug-in's own output was sent to the log.
int resultFd = 1;

// The parent reads this "ERROR ..." line as the reason. _exit ends the child at once, without
// static destructors or atexit handlers.
[[noreturn]] void failMeasurement (const std::string& reason)
{
    const auto line = "ERROR " + reason + "\n";
    (void) ! write (resultFd, line.data(), line.size());
    _exit (2);
}

// ---------------------------------------------------------------------------
// One measurement of one plug-in, in this process.
int measureOne (const Settings& settings, const char* uriText)
{
    // Keeps a copy of the pipe to the parent before stdout and stderr are sent to the log. The log
    // is opened in append mode, so every child adds to the same file. If it cannot be opened,
    // nothing is redirected.
    resultFd = dup (1);
    const int logFd = open (settings.log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (logFd >= 0)
    {
        dup2 (logFd, 1);
        dup2 (logFd, 2);
        close (logFd);
    }

    // No display is needed to render, and a plug-in built on Qt stops at start
    // when it finds none: Qt's offscreen platform unless one was chosen.
    setenv ("QT_QPA_PLATFORM", "offscreen", 0);

    // Loads every LV2 bundle lilv can find, then looks the URI up among them.
    LilvWorld* world = lilv_world_new();
    lilv_world_load_all (world);
    LilvNode* uri = lilv_new_uri (world, uriText);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    if (plugin == nullptr)
        failMeasurement ("not found on LV2_PATH");

    // The plug-in keeps pointers to these, and to the options and worker below. All of them live
    // on this stack frame until after the instance is freed.
    UridTable urids;
    LV2_URID_Map map { &urids, UridTable::mapCallback };
    LV2_URID_Unmap unmap { &urids, UridTable::unmapCallback };

    // The option values point at these locals. The same length is offered as minimum, maximum and
    // nominal block length.
    const auto block = (int32_t) settings.block;
    const auto rate = (float) settings.rate;
    const LV2_URID atomInt = urids.map (LV2_ATOM__Int);
    const LV2_URID atomFloat = urids.map (LV2_ATOM__Float);
    // The options list ends with an all-zero entry.
    LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), atomInt, &block },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), atomInt, &block },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), atomInt, &block },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_PARAMETERS__sampleRate), sizeof (float), atomFloat, &rate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };

    LV2_Feature mapFeature { LV2_URID__map, &map };
    LV2_Feature unmapFeature { LV2_URID__unmap, &unmap };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, options };
    // These block-length features carry no data.
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    LV2_Feature fixedFeature { LV2_BUF_SIZE__fixedBlockLength, nullptr };
    LV2_Feature powerOf2Feature { LV2_BUF_SIZE__powerOf2BlockLength, nullptr };
    SyncWorker worker;
    LV2_Worker_Schedule schedule { &worker, SyncWorker::schedule };
    LV2_Feature scheduleFeature { LV2_WORKER__schedule, &schedule };
    // The feature list is null-terminated; the required-feature check below walks the same list.
    const LV2_Feature* features[] = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature,
                                      &fixedFeature, &powerOf2Feature, &scheduleFeature, nullptr };

    // Features the plug-in requires that this host does not give: say which.
    {
        // Compares each required feature URI with the list offered. Every one not offered is
        // gathered into one comma-separated reason.
        LilvNodes* required = lilv_plugin_get_required_features (plugin);
        std::string missing;
        LILV_FOREACH (nodes, i, required)
        {
            const char* name = lilv_node_as_uri (lilv_nodes_get (required, i));
            bool given = false;
            for (const LV2_Feature* const* f = features; *f != nullptr; ++f)
                given = given || std::strcmp ((*f)->URI, name) == 0;
            if (! given)
                missing += std::string (missing.empty() ? "" : ", ") + name;
        }
        lilv_nodes_free (required);
        if (! missing.empty())
            failMeasurement ("requires features this host does not give: " + missing);
    }

    // The instantiation time covers instantiate, port connection and activate. It does not include
    // loading the world.
    const auto instantiateStart = Clock::now();
    LilvInstance* instance = lilv_plugin_instantiate (plugin, settings.rate, features);
    if (instance == nullptr)
        failMeasurement ("lilv_plugin_instantiate returned no instance (see " + settings.log + ")");
    // Looked up only after instantiation, since it needs the instance.
    worker.iface = static_cast<const LV2_Worker_Interface*> (
        lilv_instance_get_extension_data (instance, LV2_WORKER__interface));
    worker.handle = lilv_instance_get_handle (instance);

    // Every port gets a buffer: audio and CV a block of floats, controls their
    // default value, atom inputs the event sequence, atom outputs room to write.
    LilvNode* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
    LilvNode* cvClass = lilv_new_uri (world, LV2_CORE__CVPort);
    LilvNode* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
    LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
    LilvNode* optionalPort = lilv_new_uri (world, LV2_CORE__connectionOptional);

    // controls has one slot per port and is never resized, so the address handed to each control
    // port stays valid.
    const uint32_t portCount = lilv_plugin_get_num_ports (plugin);
    std::vector<std::vector<float>> audioBuffers;
    std::vector<float> controls (portCount, 0.0f);
    // 64 KiB per atom port. It is stored as uint64_t (8192 of them) for the 8-byte alignment atoms
    // need.
    constexpr size_t atomCapacity = 65536;
    std::vector<std::vector<uint64_t>> atomBuffers;
    std::vector<LV2_Atom_Sequence*> atomInputs, atomOutputs;
    std::vector<float*> outputPointers; // where the audio outputs land, to measure that the chord was heard
    // Room for one buffer per port. Each inner buffer's data pointer is what the plug-in holds.
    audioBuffers.reserve (portCount);
    atomBuffers.reserve (portCount);

    for (uint32_t p = 0; p < portCount; ++p)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, p);
        const bool isInput = lilv_port_is_a (plugin, port, inputClass);
        // CV ports get a block of zeros, like audio inputs. Only audio outputs are measured for
        // level.
        if (lilv_port_is_a (plugin, port, audioClass) || lilv_port_is_a (plugin, port, cvClass))
        {
            audioBuffers.emplace_back ((size_t) settings.block, 0.0f);
            lilv_instance_connect_port (instance, p, audioBuffers.back().data());
            if (! isInput && lilv_port_is_a (plugin, port, audioClass))
                outputPointers.push_back (audioBuffers.back().data());
        }
        else if (lilv_port_is_a (plugin, port, controlClass))
        {
            // A control starts at its default, else its minimum, else 0.
            LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
            lilv_port_get_range (plugin, port, &def, &min, &max);
            if (def != nullptr)
                controls[p] = lilv_node_as_float (def);
            else if (min != nullptr)
                controls[p] = lilv_node_as_float (min);
            lilv_node_free (def);
            lilv_node_free (min);
            lilv_node_free (max);
            lilv_instance_connect_port (instance, p, &controls[p]);
        }
        else if (lilv_port_is_a (plugin, port, atomClass))
        {
            atomBuffers.emplace_back (atomCapacity / sizeof (uint64_t), 0);
            auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (atomBuffers.back().data());
            (isInput ? atomInputs : atomOutputs).push_back (sequence);
            lilv_instance_connect_port (instance, p, sequence);
        }
        else if (! lilv_port_has_property (plugin, port, optionalPort))
        {
            failMeasurement ("port " + std::to_string (p) + " is of a kind this host does not know");
        }
    }

    lilv_instance_activate (instance);
    const double instantiateSeconds = secondsSince (instantiateStart);

    // The chord is sent as MIDI atoms, so a plug-in without an atom input cannot be measured.
    if (atomInputs.empty())
        failMeasurement ("has no atom input for MIDI");

    // Maps through the feature struct, into the same table the plug-in uses.
    const LV2_URID sequenceType = map.map (map.handle, LV2_ATOM__Sequence);
    const LV2_URID chunkType = map.map (map.handle, LV2_ATOM__Chunk);
    const LV2_URID midiType = map.map (map.handle, LV2_MIDI__MidiEvent);

    // One event header followed by room for the MIDI bytes; only three are used.
    struct MidiEvent
    {
        LV2_Atom_Event event;
        uint8_t data[8];
    };

    // Runs before every block. It empties each input sequence to its body header and gives each
    // output atom its full capacity as a Chunk for the plug-in to write into.
    auto prepareAtoms = [&] (bool withChord)
    {
        for (auto* in : atomInputs)
        {
            in->atom.type = sequenceType;
            in->atom.size = sizeof (LV2_Atom_Sequence_Body);
            in->body.unit = 0;
            in->body.pad = 0;
        }
        for (auto* out : atomOutputs)
        {
            out->atom.type = chunkType;
            out->atom.size = (uint32_t) (atomCapacity - sizeof (LV2_Atom));
        }
        if (! withChord)
            return;
        // C minor eleventh over two octaves: eight different keys, velocity 100.
        static const uint8_t keys[8] = { 48, 55, 58, 62, 63, 65, 67, 70 };
        // The chord goes only to the first atom input.
        auto* in = atomInputs.front();
        for (const auto key : keys)
        {
            MidiEvent note {};
            note.event.time.frames = 0;
            note.event.body.type = midiType;
            note.event.body.size = 3;
            // Note-on, channel 1, velocity 100, all at frame 0.
            note.data[0] = 0x90;
            note.data[1] = key;
            note.data[2] = 100;
            // Appends at the sequence's current end. Each event takes 16 header bytes plus 3 data
            // bytes, padded to 24, so the eight notes add 192 bytes.
            auto* end = reinterpret_cast<uint8_t*> (lv2_atom_sequence_end (&in->body, in->atom.size));
            std::memcpy (end, &note, sizeof (LV2_Atom_Event) + 3);
            in->atom.size += (uint32_t) lv2_atom_pad_size (sizeof (LV2_Atom_Event) + 3);
        }
    };

    // Rounded up to whole blocks, and the real-time factor uses what was actually rendered. For
    // example, 10 s at 48 kHz in blocks of 1024 is 469 blocks, or 480256 frames (about 10.005 s).
    const auto blocks = (long) std::ceil (settings.seconds * settings.rate / settings.block);
    const double renderedSeconds = (double) blocks * settings.block / settings.rate;

    struct Timing
    {
        // wall and process hold the summed timed seconds; sumSquares sums the output samples
        // squared.
        double wall = 0.0, process = 0.0;
        double sumSquares = 0.0;
    };

    auto render = [&] (bool withChord)
    {
        Timing timing;
        for (long b = 0; b < blocks; ++b)
        {
            // Only the first block of the chord render carries the note-ons. Later blocks get
            // empty sequences while the notes stay held.
            prepareAtoms (withChord && b == 0);
            // Only run() and the worker replies are inside the timed part. Preparing atoms and
            // summing the level are not.
            const auto start = Clock::now();
            const double cpuStart = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
            lilv_instance_run (instance, (uint32_t) settings.block);
            worker.afterRun();
            timing.process += cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
            timing.wall += secondsSince (start);
            for (auto* out : outputPointers)
                for (int i = 0; i < settings.block; ++i)
                    timing.sumSquares += (double) out[i] * out[i];
        }
        return timing;
    };

    // Process CPU minus this thread's CPU, taken across both renders, leaves the CPU time spent in
    // other threads.
    const double processBefore = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
    const double threadBefore = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
    // Idle comes first on the same instance, so the chord starts after S seconds of silence.
    const Timing idle = render (false);
    const Timing chord = render (true);
    // Work the plug-in hands to threads of its own while it renders.
    const double otherThreads = (cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - processBefore)
                                - (cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - threadBefore);

    const double frames = (double) blocks * settings.block;
    // At least 1, so a plug-in with no audio output divides by 1 rather than 0.
    const double channels = std::max<size_t> (outputPointers.size(), 1);
    char line[512];
    // One line of key=value fields for the parent. rtf is rendered seconds over timed seconds, so
    // 10 s rendered in 0.5 s gives 20. The 1e-30 floor turns exact silence into -300 dB rather
    // than minus infinity.
    std::snprintf (line,
                   sizeof line,
                   "OK instantiate_ms=%.4f idle_ns_per_frame=%.4f idle_cpu_ns_per_frame=%.4f "
                   "chord_rtf=%.4f chord_cpu_rtf=%.4f chord_rms_db=%.2f idle_rms_db=%.2f other_threads_ms=%.3f worker_jobs=%ld\n",
                   instantiateSeconds * 1e3,
                   idle.wall * 1e9 / frames,
                   idle.process * 1e9 / frames,
                   renderedSeconds / chord.wall,
                   renderedSeconds / chord.process,
                   10.0 * std::log10 (chord.sumSquares / (frames * channels) + 1e-30),
                   10.0 * std::log10 (idle.sumSquares / (frames * channels) + 1e-30),
                   otherThreads * 1e3,
                   worker.jobs);
    (void) ! write (resultFd, line, std::strlen (line));

    // Deactivates and frees the instance first, then the nodes, then the world they came from.
    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
    for (auto* node : { uri, audioClass, cvClass, controlClass, atomClass, inputClass, optionalPort })
        lilv_node_free (node);
    lilv_world_free (world);
    return 0;
}

// ---------------------------------------------------------------------------
// The side-by-side run: children, interleaved rounds, medians and ratios.
struct Figures
{
    std::string name;
    std::string error;
    // One value per successful round for each key, in round order. The per-round ratios rely on
    // that order.
    std::map<std::string, std::vector<double>> values;
};

// A line starting "OK " is split on spaces and newlines into key=value fields. Fields without '='
// are skipped, and each value is read with atof. Any other text becomes the error: what follows
// "ERROR ", or the whole output, with trailing newlines removed.
bool parseResult (const std::string& text, Figures& figures)
{
    if (text.rfind ("OK ", 0) != 0)
    {
        figures.error = text.rfind ("ERROR ", 0) == 0 ? text.substr (6) : "child gave no result: " + text;
        while (! figures.error.empty() && figures.error.back() == '\n')
            figures.error.pop_back();
        return false;
    }
    size_t at = 3;
    while (at < text.size())
    {
        const size_t end = text.find_first_of (" \n", at);
        const std::string field = text.substr (at, end - at);
        const size_t equals = field.find ('=');
        if (equals != std::string::npos)
            figures.values[field.substr (0, equals)].push_back (std::atof (field.c_str() + equals + 1));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return true;
}

// Works on a sorted copy. An even count averages the middle two, so {1, 3, 2, 4} gives 2.5. An
// empty list gives NaN.
double median (std::vector<double> v)
{
    if (v.empty())
        return NAN;
    std::sort (v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Formats the minimum and maximum with the same format, joined by a dash, for example "3.10-4.25".
std::string spread (const std::vector<double>& v, const char* format)
{
    if (v.empty())
        return "-";
    const auto [lo, hi] = std::minmax_element (v.begin(), v.end());
    char text[96];
    char range[64];
    std::snprintf (range, sizeof range, format, *lo);
    std::string result = range;
    std::snprintf (range, sizeof range, format, *hi);
    std::snprintf (text, sizeof text, "%s-%s", result.c_str(), range);
    return text;
}

// Maps URIs by substring to a short column label. Any other URI is shown whole.
std::string shortName (const std::string& uri)
{
    if (uri.find ("kolt") != std::string::npos)
        return "KOLT ZEPH";
    if (uri.find ("synthv1") != std::string::npos)
        return "synthv1";
    if (uri.find ("zynaddsubfx") != std::string::npos)
        return "zynaddsubfx";
    return uri;
}

int runSideBySide (const Settings& settings, const char* self, const std::vector<std::string>& uris)
{
    // Kept in the order given, so all.front() is the plug-in the ratios measure against.
    std::vector<Figures> all (uris.size());
    for (size_t i = 0; i < uris.size(); ++i)
        all[i].name = shortName (uris[i]);

    std::printf ("%d rounds, each plug-in once per round in rotated order, a fresh process each time;\n"
                 "%.0f Hz, blocks of %d, %.1f s of silence then %.1f s with an eight-note chord.\n",
                 settings.rounds,
                 settings.rate,
                 settings.block,
                 settings.seconds,
                 settings.seconds);
    std::fflush (stdout);

    for (int round = 0; round < settings.rounds; ++round)
    {
        for (size_t k = 0; k < uris.size(); ++k)
        {
            // Rotates the starting plug-in each round. With three plug-ins the orders are 0,1,2,
            // then 1,2,0, then 2,0,1.
            const size_t i = (k + (size_t) round) % uris.size();
            // A plug-in that failed once is skipped from then on, and its first reason is the one
            // reported.
            if (! all[i].error.empty())
                continue;
            // The child is this same executable, with --one and the same settings; the arguments
            // are placed in single quotes for the shell.
            char command[4096];
            std::snprintf (command,
                           sizeof command,
                           "'%s' --one '%s' --seconds %g --rate %g --block %d --log '%s'",
                           self,
                           uris[i].c_str(),
                           settings.seconds,
                           settings.rate,
                           settings.block,
                           settings.log.c_str());
            FILE* child = popen (command, "r");
            std::string output;
            char buffer[1024];
            // Reads everything the child writes to its pipe, which is only the result line kept on
            // the duplicated descriptor.
            while (child != nullptr && std::fgets (buffer, sizeof buffer, child) != nullptr)
                output += buffer;
            const int status = child != nullptr ? pclose (child) : -1;
            // The exit status is added only when the child printed nothing parseable. An ERROR
            // line already carries its own reason.
            if (! parseResult (output, all[i]) && all[i].error.rfind ("child gave no result", 0) == 0)
                all[i].error += " (exit status " + std::to_string (status) + ", see " + settings.log + ")";
        }
        // Progress goes to stderr and is overwritten in place, so stdout keeps only the table.
        std::fprintf (stderr, "\rround %d of %d", round + 1, settings.rounds);
    }
    std::fprintf (stderr, "\n");

    std::printf ("\n%-12s %-26s %-26s %-26s %s\n",
                 "",
                 "8 notes (x real time)",
                 "idle (ns per frame)",
                 "instantiate (ms)",
                 "chord level");
    for (auto& f : all)
    {
        if (! f.error.empty())
        {
            std::printf ("%-12s refused: %s\n", f.name.c_str(), f.error.c_str());
            continue;
        }
        // Each cell shows the median, then the min-max range over the rounds in parentheses.
        auto cell = [&] (const char* key, const char* format)
        {
            char text[96];
            char value[32];
            std::snprintf (value, sizeof value, format, median (f.values[key]));
            std::snprintf (text, sizeof text, "%s (%s)", value, spread (f.values[key], format).c_str());
            return std::string (text);
        };
        std::printf ("%-12s %-26s %-26s %-26s %.1f dB RMS\n",
                     f.name.c_str(),
                     cell ("chord_rtf", "%.1f").c_str(),
                     cell ("idle_ns_per_frame", "%.2f").c_str(),
                     cell ("instantiate_ms", "%.2f").c_str(),
                     median (f.values["chord_rms_db"]));
    }
    std::printf ("\nmedian (min-max over the rounds). Process CPU time (all threads) instead of wall clock:\n");
    // The same measurements in process CPU time, plus CPU in other threads and worker jobs, as
    // medians.
    for (auto& f : all)
        if (f.error.empty())
            std::printf ("%-12s 8 notes %.1f× real time, idle %.2f ns per frame; while rendering, "
                         "%.1f ms in other threads, %.0f worker jobs\n",
                         f.name.c_str(),
                         median (f.values["chord_cpu_rtf"]),
                         median (f.values["idle_cpu_ns_per_frame"]),
                         median (f.values["other_threads_ms"]),
                         median (f.values["worker_jobs"]));

    // Ratios within each round (the same load for both), then their median.
    if (! all.empty() && all.front().error.empty())
    {
        const Figures& ours = all.front();
        std::printf ("\n%s against each (median of the per-round ratios, min-max; above 1 = %s better):\n",
                     ours.name.c_str(),
                     ours.name.c_str());
        for (size_t i = 1; i < all.size(); ++i)
        {
            const Figures& peer = all[i];
            if (! peer.error.empty())
                continue;
            // Pairs the two plug-ins' values round by round, so each ratio compares runs made
            // under the same load. Orientation puts "ours better" above 1: ours 40× against a
            // peer's 20× gives 2.00×, and ours 5 ns idle against 10 ns also gives 2.00×.
            auto ratio = [&] (const char* key, bool higherIsBetter)
            {
                std::vector<double> r;
                const auto& a = ours.values.at (key);
                const auto& b = peer.values.at (key);
                for (size_t k = 0; k < std::min (a.size(), b.size()); ++k)
                    r.push_back (higherIsBetter ? a[k] / b[k] : b[k] / a[k]);
                char text[96];
                std::snprintf (text, sizeof text, "%.2f× (%s)", median (r), spread (r, "%.2f").c_str());
                return std::string (text);
            };
            std::printf ("  vs %-12s speed with 8 notes %s, idle cost %s, instantiate %s\n",
                         peer.name.c_str(),
                         ratio ("chord_rtf", true).c_str(),
                         ratio ("idle_ns_per_frame", false).c_str(),
                         ratio ("instantiate_ms", false).c_str());
        }
    }
    // Exits with 1 when any plug-in could not be measured.
    for (auto& f : all)
        if (! f.error.empty())
            return 1;
    return 0;
}

} // namespace

int main (int argc, char** argv)
{
    Settings settings;
    const char* one = nullptr;
    std::vector<std::string> uris;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // An option given as the last argument has no value and falls through to the usage branch
        // below.
        const bool hasValue = i + 1 < argc;
        if (arg == "--seconds" && hasValue)
            settings.seconds = std::atof (argv[++i]);
        else if (arg == "--rounds" && hasValue)
            settings.rounds = std::atoi (argv[++i]);
        else if (arg == "--rate" && hasValue)
            settings.rate = std::atof (argv[++i]);
        else if (arg == "--block" && hasValue)
            settings.block = std::atoi (argv[++i]);
        else if (arg == "--log" && hasValue)
            settings.log = argv[++i];
        else if (arg == "--one" && hasValue)
            one = argv[++i];
        else if (arg.rfind ("--", 0) == 0)
        {
            std::fprintf (stderr,
                          "usage: %s [--seconds S] [--rounds R] [--rate HZ] [--block N] [--log FILE] URI...\n"
                          "The first URI is ours; the ratios compare it with each of the others.\n",
                          argv[0]);
            // 64 is the usage-error status from sysexits.h.
            return 64;
        }
        else
            uris.push_back (arg);
    }
    // Checked in both modes, since a child receives its settings through the same options.
    if (settings.seconds <= 0.0 || settings.rounds < 1 || settings.rate <= 0.0 || settings.block < 1)
    {
        std::fprintf (stderr, "seconds, rounds, rate and block must be positive\n");
        return 64;
    }
    // With --one this process is a child: it measures one plug-in and ignores any other URIs.
    if (one != nullptr)
        return measureOne (settings, one);
    if (uris.empty())
    {
        std::fprintf (stderr, "no plug-in URI given\n");
        return 64;
    }
    char self[4096] {};
    // The full path lets the parent start itself again whatever the working directory. readlink
    // does not terminate the string, hence the zeroed buffer and the size - 1; argv[0] is the
    // fallback.
    if (readlink ("/proc/self/exe", self, sizeof self - 1) <= 0)
        std::snprintf (self, sizeof self, "%s", argv[0]);
    return runSideBySide (settings, self, uris);
}
