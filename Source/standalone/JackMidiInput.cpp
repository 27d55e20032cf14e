/*
 * Reads MIDI from a JACK input port, with libjack opened at run time, so that without the library
 * the input simply stays closed. Client registers the port and, on JACK's process thread, passes
 * each event to queue. queue keeps only well-formed channel messages and writes them into a fixed
 * ring through fifo. deliverQueuedMessages drains that ring into the target callback on whichever
 * thread calls it. The fifo's one writer and one reader let the two sides share messages without a
 * lock.
 */
#include "JackMidiInput.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <dlfcn.h>

namespace
{
/** The few libjack functions used, looked up once. */
struct JackLibrary
{
    decltype (&jack_client_open) clientOpen = nullptr;
    decltype (&jack_client_close) clientClose = nullptr;
    decltype (&jack_port_register) portRegister = nullptr;
    decltype (&jack_port_get_buffer) portGetBuffer = nullptr;
    decltype (&jack_get_sample_rate) sampleRate = nullptr;
    decltype (&jack_set_process_callback) setProcessCallback = nullptr;
    decltype (&jack_activate) activate = nullptr;
    decltype (&jack_deactivate) deactivate = nullptr;
    decltype (&jack_midi_get_event_count) midiEventCount = nullptr;
    decltype (&jack_midi_event_get) midiEventGet = nullptr;

    static const JackLibrary* get()
    {
        // Built once, on first use, by the language's thread-safe static initialisation; a failed
        // load is kept as well, so later calls return nullptr without trying again.
        static const JackLibrary library;
        return library.loaded ? &library : nullptr;
    }

private:
    JackLibrary()
    {
        // The handle is never closed, so the looked-up function pointers stay valid for the rest
        // of the program's life.
        handle = ::dlopen ("libjack.so.0", RTLD_LAZY | RTLD_LOCAL);
        if (handle == nullptr)
            return;

        // The && chain stops at the first missing symbol and leaves loaded false, so get never
        // hands out a partly filled table.
        loaded = find (clientOpen, "jack_client_open") && find (clientClose, "jack_client_close")
                 && find (portRegister, "jack_port_register")
                 && find (portGetBuffer, "jack_port_get_buffer") && find (sampleRate, "jack_get_sample_rate")
                 && find (setProcessCallback, "jack_set_process_callback") && find (activate, "jack_activate")
                 && find (deactivate, "jack_deactivate") && find (midiEventCount, "jack_midi_get_event_count")
                 && find (midiEventGet, "jack_midi_event_get");
    }

    template <typename Function>
    bool find (Function& function, const char* name)
    {
        function = reinterpret_cast<Function> (::dlsym (handle, name));
        return function != nullptr;
    }

    void* handle = nullptr;
    bool loaded = false;
};
} // namespace

struct JackMidiInput::Client
{
    const JackLibrary& jack;
    JackMidiInput& owner;
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    double framesPerSecond = 48000.0;

    Client (const JackLibrary& library, JackMidiInput& input)
        : jack (library),
          owner (input)
    {}

    ~Client()
    {
        if (client != nullptr)
        {
            jack.deactivate (client);
            jack.clientClose (client);
        }
    }

    bool open (const juce::String& name)
    {
        jack_status_t status {};
        // With JackNoStartServer the open fails when no server is running, rather than launching
        // one.
        client = jack.clientOpen (name.toRawUTF8(), JackNoStartServer, &status);
        if (client == nullptr)
            return false;

        framesPerSecond = (double) jack.sampleRate (client);
        port = jack.portRegister (client, portShortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput | JackPortIsTerminal, 0);
        return port != nullptr && jack.setProcessCallback (client, &Client::process, this) == 0 && jack.activate (client) == 0;
    }

    // JACK's process thread: copies only, no lock and no allocation.
    static int process (jack_nframes_t numFrames, void* arg)
    {
        auto& self = *static_cast<Client*> (arg);
        auto* buffer = self.jack.portGetBuffer (self.port, numFrames);
        const auto count = self.jack.midiEventCount (buffer);
        // Each event gets a time stamp in seconds: the period's start plus the event's frame
        // offset divided by the rate, so frame 240 at 48000 Hz lands 5 ms after periodStart.
        const auto periodStart = juce::Time::getMillisecondCounterHiRes() * 0.001;

        for (uint32_t i = 0; i < count; ++i)
        {
            jack_midi_event_t event {};
            if (self.jack.midiEventGet (&event, buffer, i) == 0)
                self.owner.queue (event.buffer, event.size, periodStart + event.time / self.framesPerSecond);
        }
        return 0;
    }
};

JackMidiInput::JackMidiInput (const juce::String& clientName, juce::MidiInputCallback& targetToFeed)
    : target (targetToFeed)
{
    if (const auto* jack = JackLibrary::get())
    {
        auto opened = std::make_unique<Client> (*jack, *this);
        if (opened->open (clientName))
            client = std::move (opened);
    }
}

JackMidiInput::~JackMidiInput() = default;

bool JackMidiInput::queue (const juce::uint8* data, size_t size, double timeStampSeconds) noexcept
{
    // Only complete channel messages play the instrument; anything else (system
    // messages, a cut-off or malformed event) is left out.
    if (size == 0 || size > 3 || data[0] < 0x80 || data[0] >= 0xf0
        || (int) size != juce::MidiMessage::getMessageLengthFromFirstByte (data[0]))
        return false;

    // Every data byte must have its top bit clear; a status byte in that place means the event is
    // broken.
    for (size_t i = 1; i < size; ++i)
        if (data[i] >= 0x80)
            return false;

    const auto scope = fifo.write (1);
    // When the ring is full the message is dropped rather than blocking the process thread.
    if (scope.blockSize1 + scope.blockSize2 == 0)
        return false;

    // Since only one slot is asked for, exactly one of the two blocks holds it; the write commits
    // when scope ends, after the slot is filled, so the reader never sees a half-written message.
    auto& slot = messages[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
    std::copy (data, data + size, slot.bytes.begin());
    slot.size = (int) size;
    slot.timeStampSeconds = timeStampSeconds;
    return true;
}

void JackMidiInput::deliverQueuedMessages()
{
    // Takes every message ready at this moment; the read commits when scope ends, which frees
    // those slots for the writer.
    const auto scope = fifo.read (fifo.getNumReady());
    scope.forEach ([this] (int index)
                   {
                       const auto& queued = messages[(size_t) index];
                       target.handleIncomingMidiMessage (nullptr, juce::MidiMessage (queued.bytes.data(), queued.size, queued.timeStampSeconds)); });
}
