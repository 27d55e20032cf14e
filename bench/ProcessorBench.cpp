// How much of a real-time budget the instrument uses: whole blocks of the
// processor with every voice busy, silence, the first block of a note,
// instantiation, and the parts on their own. A summary at the end splits the
// block cost into a fixed part per frame and a part per sounding voice.
//
//   zeph-bench [google benchmark options]
//   zeph-bench --fixed-work NAME    a fixed amount of work for instruction
//                                   counts (scripts/callgrind-counts.sh)

#include "OutputStage.h"
#include "PluginProcessor.h"
#include "kolt/syn/WavetableOsc.h"
#include "kolt/syn/WavetableSet.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <iostream>
#include <map>
#include <memory>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
const int chord[] = { 36, 43, 48, 55, 60, 64, 67, 72 };

/** A prepared processor with the first `voices` notes of the chord sounding,
    past their attack. */
struct Playing
{
    explicit Playing (int voices)
    {
        processor.prepareToPlay (rate, blockSize);
        for (int v = 0; v < voices; ++v)
            midi.addEvent (juce::MidiMessage::noteOn (1, chord[v], 0.8f), 0);
        for (int i = 0; i < 8; ++i)
        {
            processor.processBlock (buffer, midi);
            midi.clear();
        }
    }

    void block() { processor.processBlock (buffer, midi); }

    ZephProcessor processor;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
};

void addRealTimeCounters (benchmark::State& state, int framesPerIteration)
{
    state.SetItemsProcessed (state.iterations() * framesPerIteration);
    state.counters["x_realtime"] = benchmark::Counter ((double) state.iterations() * framesPerIteration / rate, benchmark::Counter::kIsRate);
}

/** One 512-sample block with N voices sounding; N = 0 is an idle instance. */
void processorBlock (benchmark::State& state)
{
    Playing playing ((int) state.range (0));

    for (auto _ : state)
    {
        playing.block();
        benchmark::DoNotOptimize (playing.buffer.getReadPointer (0));
    }

    addRealTimeCounters (state, blockSize);
}
BENCHMARK (processorBlock)->Arg (0)->Arg (1)->Arg (8)->Unit (benchmark::kMicrosecond);

/** The block in which the first note of a fresh, prepared instance starts. */
void firstNoteBlock (benchmark::State& state)
{
    juce::MidiBuffer noteOn;
    noteOn.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);

    for (auto _ : state)
    {
        state.PauseTiming();
        auto playing = std::make_unique<Playing> (0);
        juce::MidiBuffer midi (noteOn);
        state.ResumeTiming();

        playing->processor.processBlock (playing->buffer, midi);
        benchmark::DoNotOptimize (playing->buffer.getReadPointer (0));

        state.PauseTiming();
        playing.reset();
        state.ResumeTiming();
    }

    addRealTimeCounters (state, blockSize);
}
BENCHMARK (firstNoteBlock)->Unit (benchmark::kMicrosecond);

/** A new instance made ready to play, the wave bank already built. */
void instantiate (benchmark::State& state)
{
    juce::ignoreUnused (kolt::syn::WavetableSet::instance());

    for (auto _ : state)
    {
        ZephProcessor processor;
        processor.prepareToPlay (rate, blockSize);
        benchmark::DoNotOptimize (&processor);
    }
}
BENCHMARK (instantiate)->Unit (benchmark::kMillisecond);

#if ! ZEPH_BENCH_PROCESSOR_ONLY
/** Building the wave bank, which the first instance of a process pays for. */
void waveBankBuild (benchmark::State& state)
{
    auto tables = std::make_unique<float[]> (kolt::syn::WavetableSet::totalSize);

    for (auto _ : state)
    {
        std::memset (tables.get(), 0, sizeof (float) * kolt::syn::WavetableSet::totalSize);
        kolt::syn::WavetableSet::fill (tables.get());
        benchmark::DoNotOptimize (tables.get());
    }
}
BENCHMARK (waveBankBuild)->Unit (benchmark::kMillisecond);
#endif

void oscillatorSample (benchmark::State& state)
{
    kolt::syn::WavetableOsc osc;
    osc.sampleRate = rate;
    osc.setFrequency (220.0);
    osc.position = 1.7f;

    for (auto _ : state)
        benchmark::DoNotOptimize (osc.next());
}
BENCHMARK (oscillatorSample);

void outputStageBlock (benchmark::State& state)
{
    OutputStage stage;
    stage.reset (rate);
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, 0.5f * (float) ((i * 37 + c * 11) % 101 - 50) / 50.0f);
        stage.process (buffer, 0.3f, -6.0f, 2);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (outputStageBlock)->Unit (benchmark::kMicrosecond);

/** Prints the usual table and keeps each run's time per iteration, in ns. */
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                nanoseconds[run.benchmark_name()] = run.GetAdjustedRealTime() * nanosecondsPer (run.time_unit);
    }

    void printSummary() const
    {
        const auto find = [this] (const char* name) -> double
        {
            const auto it = nanoseconds.find (name);
            return it == nanoseconds.end() ? -1.0 : it->second;
        };

        const double idle = find ("processorBlock/0");
        const double one = find ("processorBlock/1");
        const double eight = find ("processorBlock/8");
        const double first = find ("firstNoteBlock");

        std::cout << "\nSummary (48 kHz, blocks of " << blockSize << ")\n";
        if (idle >= 0.0)
            std::cout << "  idle:          " << idle / blockSize << " ns per frame\n";
        if (one >= 0.0 && eight >= 0.0)
        {
            const double perVoice = (eight - one) / 7.0 / blockSize;
            std::cout << "  per voice:     " << perVoice << " ns per frame\n"
                      << "  fixed:         " << one / blockSize - perVoice << " ns per frame (output stage, MIDI, bookkeeping)\n"
                      << "  eight voices:  " << rate * 1.0e-9 * eight / blockSize << " of real time ("
                      << blockSize / rate / (eight * 1.0e-9) << "x real time)\n";
        }
        if (first >= 0.0 && one >= 0.0)
            std::cout << "  first note:    " << first / one << "x a steady one-voice block\n";
    }

private:
    static double nanosecondsPer (benchmark::TimeUnit unit)
    {
        switch (unit)
        {
            case benchmark::kSecond: return 1.0e9;
            case benchmark::kMillisecond: return 1.0e6;
            case benchmark::kMicrosecond: return 1.0e3;
            case benchmark::kNanosecond: return 1.0;
        }
        return 1.0;
    }

    std::map<std::string, double> nanoseconds;
};

/** The same work every time, for instruction counts under callgrind; each
    name is its own function so that callgrind can count it alone. */
__attribute__ ((noinline)) void fixedWorkRender (Playing& playing, int blocks)
{
    for (int b = 0; b < blocks; ++b)
        playing.block();
}

void fixedWorkBlocks (int voices, int blocks)
{
    Playing playing (voices);
    fixedWorkRender (playing, blocks);
}

__attribute__ ((noinline)) void fixedWorkInstantiate()
{
    ZephProcessor processor;
    processor.prepareToPlay (rate, blockSize);
}

int runFixedWork (const std::string& name)
{
    if (name == "idle")
        fixedWorkBlocks (0, 200);
    else if (name == "voice1")
        fixedWorkBlocks (1, 200);
    else if (name == "voice8")
        fixedWorkBlocks (8, 200);
    else if (name == "instantiate")
        fixedWorkInstantiate();
    else
    {
        std::cerr << "fixed work is one of idle, voice1, voice8, instantiate\n";
        return 2;
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    if (argc == 3 && std::strcmp (argv[1], "--fixed-work") == 0)
        return runFixedWork (argv[2]);

    benchmark::Initialize (&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
