#pragma once

#include <atomic>

/** Levels the output stage publishes for the editor's meter. Written by the
    audio thread once per block and read by the meter's timer, both with
    relaxed atomics: any recent value is good enough for a display. */
struct MeterLevels
{
    std::atomic<float> spareLevel { 0.0f };  ///< never written; a meter in mode 0 would show it
    std::atomic<float> outputPeak { 0.0f };  ///< peak of the last block put out, linear, may exceed 1
    std::atomic<float> spareAmount { 0.0f }; ///< never written; a meter in mode 2 would show it / 18
};
