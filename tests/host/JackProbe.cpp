// A JACK client that plays a chord into an instrument's MIDI input and records
// its audio outputs, then reports whether what came back was finite and
// audible. Used by the real-host tests; exits 0 only for finite, non-silent
// audio.
//
//   zeph-jack-probe MIDI_INPUT_PORT AUDIO_PORT... [--seconds S]

#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
struct Probe
{
    jack_port_t* midiOut = nullptr;
    std::vector<jack_port_t*> audioIns;
    std::vector<std::vector<float>> recorded;
    size_t framesWanted = 0;
    size_t noteOffFrame = 0;
    std::atomic<bool> connected { false };
    std::atomic<size_t> framesRecorded { 0 };
    int settlingCycles = 8;
    bool chordStarted = false;
    bool chordReleased = false;
};

constexpr unsigned char chord[] = { 60, 64, 67 };

void sendChord (void* midiBuffer, unsigned char status, unsigned char velocity)
{
    for (const auto note : chord)
    {
        const unsigned char message[] = { status, note, velocity };
        jack_midi_event_write (midiBuffer, 0, message, sizeof (message));
    }
}

int process (jack_nframes_t numFrames, void* arg)
{
    auto& probe = *static_cast<Probe*> (arg);
    auto* midiBuffer = jack_port_get_buffer (probe.midiOut, numFrames);
    jack_midi_clear_buffer (midiBuffer);

    if (! probe.connected.load())
        return 0;

    // A connection made by jack_connect reaches the running graph a few
    // cycles later on a busy machine; a chord sent before then is lost.
    if (probe.settlingCycles > 0)
    {
        --probe.settlingCycles;
        return 0;
    }

    const auto recorded = probe.framesRecorded.load();

    if (! probe.chordStarted)
    {
        sendChord (midiBuffer, 0x90, 100);
        probe.chordStarted = true;
    }
    else if (! probe.chordReleased && recorded >= probe.noteOffFrame)
    {
        sendChord (midiBuffer, 0x80, 0);
        probe.chordReleased = true;
    }

    const auto toCopy = std::min ((size_t) numFrames, probe.framesWanted - recorded);
    for (size_t channel = 0; channel < probe.audioIns.size(); ++channel)
    {
        const auto* input = static_cast<const float*> (jack_port_get_buffer (probe.audioIns[channel], numFrames));
        std::memcpy (probe.recorded[channel].data() + recorded, input, toCopy * sizeof (float));
    }
    probe.framesRecorded.store (recorded + toCopy);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    std::vector<std::string> audioSources;
    std::string midiTarget;
    double seconds = 1.5;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg (argv[i]);
        if (arg == "--seconds" && i + 1 < argc)
            seconds = std::stod (argv[++i]);
        else if (midiTarget.empty())
            midiTarget = arg;
        else
            audioSources.push_back (arg);
    }

    if (midiTarget.empty() || audioSources.empty())
    {
        std::fprintf (stderr, "usage: zeph-jack-probe MIDI_INPUT_PORT AUDIO_PORT... [--seconds S]\n");
        return 1;
    }

    jack_status_t status {};
    auto* client = jack_client_open ("zeph-probe", JackNoStartServer, &status);
    if (client == nullptr)
    {
        std::fprintf (stderr, "no JACK server to connect to (status 0x%x)\n", (unsigned) status);
        return 1;
    }

    Probe probe;
    const auto rate = jack_get_sample_rate (client);
    probe.framesWanted = (size_t) (seconds * rate);
    // Held long enough to pass the attack, then released to hear the tail.
    probe.noteOffFrame = probe.framesWanted * 2 / 3;
    probe.midiOut = jack_port_register (client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    for (size_t i = 0; i < audioSources.size(); ++i)
    {
        probe.audioIns.push_back (jack_port_register (client, ("in_" + std::to_string (i + 1)).c_str(),
                                                      JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
        probe.recorded.emplace_back (probe.framesWanted, 0.0f);
    }

    jack_set_process_callback (client, process, &probe);
    if (jack_activate (client) != 0)
    {
        std::fprintf (stderr, "could not activate the JACK client\n");
        jack_client_close (client);
        return 1;
    }

    bool allConnected = jack_connect (client, jack_port_name (probe.midiOut), midiTarget.c_str()) == 0;
    for (size_t i = 0; i < audioSources.size(); ++i)
        allConnected = allConnected && jack_connect (client, audioSources[i].c_str(), jack_port_name (probe.audioIns[i])) == 0;

    if (! allConnected)
    {
        std::fprintf (stderr, "could not connect to %s and the audio ports\n", midiTarget.c_str());
        jack_client_close (client);
        return 1;
    }

    // Connected in the graph, as the server reports it, before the wait.
    for (int attempt = 0; attempt < 200 && jack_port_connected (probe.midiOut) == 0; ++attempt)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    probe.connected = true;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds + 5.0);
    while (probe.framesRecorded.load() < probe.framesWanted && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (20));

    jack_deactivate (client);
    jack_client_close (client);

    const auto frames = probe.framesRecorded.load();
    size_t nonFinite = 0;
    float peak = 0.0f;
    // How bright the sound is: the level of its sample-to-sample change
    // against its level, which a lowpass filter brings down.
    double energy = 0.0, changeEnergy = 0.0;
    for (const auto& channel : probe.recorded)
        for (size_t i = 0; i < frames; ++i)
        {
            if (! std::isfinite (channel[i]))
            {
                ++nonFinite;
                continue;
            }
            peak = std::max (peak, std::abs (channel[i]));
            energy += (double) channel[i] * channel[i];
            if (i > 0 && std::isfinite (channel[i - 1]))
                changeEnergy += ((double) channel[i] - channel[i - 1]) * ((double) channel[i] - channel[i - 1]);
        }
    const double brightness = energy > 0.0 ? std::sqrt (changeEnergy / energy) : 0.0;

    std::printf ("recorded %zu of %zu frames on %zu ports: peak %.4f, brightness %.4f, %zu non-finite samples\n",
                 frames, probe.framesWanted, probe.audioIns.size(), (double) peak, brightness, nonFinite);

    // -60 dBFS: far above a denormal hiss, far below a chord at -9 dB.
    const bool ok = frames == probe.framesWanted && nonFinite == 0 && peak > 0.001f;
    return ok ? 0 : 2;
}
