#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

/** The play head every processor slot gives to the plug-ins it hosts in the program's process.
    The engine pushes tempo, transport state, position and the song's time signature into it once
    per block before the slot runs; the play head only hands back what was stored.

    Threads: the audio thread writes it and the plug-ins read it while they process; each field is
    an atomic of its own, so an editor reading it on the message thread sees whole values. */
class PluginPlayHead : public juce::AudioPlayHead
{
public:
    /** Every field the play head holds, as plain values. */
    struct Info
    {
        double bpm = 120.0;
        int timeSigNumerator = 4, timeSigDenominator = 4;
        juce::int64 timeInSamples = 0;
        double timeInSeconds = 0.0;
        double editOriginTime = 0.0;
        double ppqPosition = 0.0;
        double ppqPositionOfLastBarStart = 0.0;
        bool isPlaying = false, isRecording = false, isLooping = false;
        double ppqLoopStart = 0.0, ppqLoopEnd = 0.0;
    };

    PluginPlayHead() = default;

    juce::Optional<PositionInfo> getPosition() const override;

    Info GetInfo() const noexcept;

    void SetTempo (double newBpm) noexcept;
    /** Not playing also moves the position to 0. */
    void SetPlaying (bool playing) noexcept;
    void SetPlayingKeepPosition (bool playing) noexcept;
    /** Also derives the time in samples (0 for a tempo of 0 or less) and in seconds. */
    void SetPosition (double ppq, double lastBarStart) noexcept;
    /** The song's meter, which the audio thread publishes each block. */
    void SetTimeSignature (int numerator, int denominator) noexcept;

private:
    std::atomic<double> bpm { 120.0 };
    std::atomic<int> numerator { 4 }, denominator { 4 };
    std::atomic<juce::int64> timeInSamples { 0 };
    std::atomic<double> timeInSeconds { 0.0 };
    std::atomic<double> ppqPosition { 0.0 }, ppqLastBarStart { 0.0 };
    std::atomic<bool> isPlaying { false };
};
