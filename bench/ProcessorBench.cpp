// How much of a real-time budget the instrument uses: whole blocks of the
// processor with every voice busy, and its parts on their own.

#include "OutputStage.h"
#include "PluginProcessor.h"
#include "kolt/syn/WavetableOsc.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

namespace
{
constexpr double rate = 48000.0;

/** One 512-sample block with N voices sounding. "x_realtime" is how many
    seconds of audio one second of CPU renders. */
void processorBlock (benchmark::State& state)
{
    const auto voices = (int) state.range (0);
    const int blockSize = 512;

    ZephProcessor processor;
    processor.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int v = 0; v < voices; ++v)
        midi.addEvent (juce::MidiMessage::noteOn (1, 40 + v * 5, 0.8f), 0);
    processor.processBlock (buffer, midi);
    midi.clear();

    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["x_realtime"] = benchmark::Counter ((double) state.iterations() * blockSize / rate, benchmark::Counter::kIsRate);
}
BENCHMARK (processorBlock)->Arg (0)->Arg (1)->Arg (8)->Unit (benchmark::kMicrosecond);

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
    juce::AudioBuffer<float> buffer (2, 512);

    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, 0.5f * (float) ((i * 37 + c * 11) % 101 - 50) / 50.0f);
        stage.process (buffer, 0.3f, -6.0f, 2);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * 512);
}
BENCHMARK (outputStageBlock)->Unit (benchmark::kMicrosecond);

} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
