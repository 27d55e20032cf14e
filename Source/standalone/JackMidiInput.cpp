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
    decltype (&jack_port_name) portName = nullptr;
    decltype (&jack_port_get_buffer) portGetBuffer = nullptr;
    decltype (&jack_set_process_callback) setProcessCallback = nullptr;
    decltype (&jack_activate) activate = nullptr;
    decltype (&jack_deactivate) deactivate = nullptr;
    decltype (&jack_midi_get_event_count) midiEventCount = nullptr;
    decltype (&jack_midi_event_get) midiEventGet = nullptr;

    static const JackLibrary* get()
    {
        static const JackLibrary library;
        return library.loaded ? &library : nullptr;
    }

private:
    JackLibrary()
    {
        handle = ::dlopen ("libjack.so.0", RTLD_LAZY | RTLD_LOCAL);
        if (handle == nullptr)
            return;

        loaded = find (clientOpen, "jack_client_open") && find (clientClose, "jack_client_close")
                 && find (portRegister, "jack_port_register") && find (portName, "jack_port_name")
                 && find (portGetBuffer, "jack_port_get_buffer") && find (setProcessCallback, "jack_set_process_callback")
                 && find (activate, "jack_activate") && find (deactivate, "jack_deactivate")
                 && find (midiEventCount, "jack_midi_get_event_count") && find (midiEventGet, "jack_midi_event_get");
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
    juce::MidiInputCallback& target;
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;

    Client (const JackLibrary& library, juce::MidiInputCallback& callback)
        : jack (library),
          target (callback)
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
        client = jack.clientOpen (name.toRawUTF8(), JackNoStartServer, &status);
        if (client == nullptr)
            return false;

        port = jack.portRegister (client, portShortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput | JackPortIsTerminal, 0);
        return port != nullptr && jack.setProcessCallback (client, &Client::process, this) == 0 && jack.activate (client) == 0;
    }

    // JACK's process thread. Only channel messages are passed on: they fit a
    // MidiMessage without allocating, and nothing else plays the instrument.
    static int process (jack_nframes_t numFrames, void* arg)
    {
        auto& self = *static_cast<Client*> (arg);
        auto* buffer = self.jack.portGetBuffer (self.port, numFrames);
        const auto count = self.jack.midiEventCount (buffer);
        const auto now = juce::Time::getMillisecondCounterHiRes() * 0.001;

        for (uint32_t i = 0; i < count; ++i)
        {
            jack_midi_event_t event {};
            if (self.jack.midiEventGet (&event, buffer, i) != 0 || event.size == 0 || event.size > 3 || event.buffer[0] < 0x80
                || event.buffer[0] >= 0xf0)
                continue;

            self.target.handleIncomingMidiMessage (nullptr, juce::MidiMessage (event.buffer, (int) event.size, now));
        }
        return 0;
    }
};

JackMidiInput::JackMidiInput (const juce::String& clientName, juce::MidiInputCallback& target)
{
    if (const auto* jack = JackLibrary::get())
    {
        auto opened = std::make_unique<Client> (*jack, target);
        if (opened->open (clientName))
            client = std::move (opened);
    }
}

JackMidiInput::~JackMidiInput() = default;

bool JackMidiInput::isOpen() const noexcept
{
    return client != nullptr;
}

juce::String JackMidiInput::getPortName() const
{
    return client != nullptr ? juce::String (client->jack.portName (client->port)) : juce::String();
}
