/*
 * Holds tempo, meter, transport state and song position in separate atomics and hands them to
 * hosted plug-ins as a JUCE position. The setters store single values, GetInfo gathers them into a
 * plain Info, and getPosition translates that Info field by field. SetPosition converts beats with
 * the tempo stored at that moment, so a new tempo has to be set before the position that belongs
 * to it.
 */
#include "plugins/PluginPlayHead.h"

#include "app/EngineGlobals.h"
#include "app/NumericHelpers.h"

juce::Optional<juce::AudioPlayHead::PositionInfo> PluginPlayHead::getPosition() const
{
    // Info fields that GetInfo does not fill keep their defaults, so plug-ins see no recording, no
    // looping and loop points at 0.
    const auto info = GetInfo();

    PositionInfo position;
    position.setBpm (info.bpm);
    position.setTimeSignature (TimeSignature { info.timeSigNumerator, info.timeSigDenominator });
    position.setTimeInSamples (info.timeInSamples);
    position.setTimeInSeconds (info.timeInSeconds);
    position.setEditOriginTime (info.editOriginTime);
    position.setPpqPosition (info.ppqPosition);
    position.setPpqPositionOfLastBarStart (info.ppqPositionOfLastBarStart);
    position.setFrameRate (FrameRate().withBaseRate (24));
    position.setIsPlaying (info.isPlaying);
    position.setIsRecording (info.isRecording);
    position.setLoopPoints (LoopPoints { info.ppqLoopStart, info.ppqLoopEnd });
    position.setIsLooping (info.isLooping);
    return position;
}

PluginPlayHead::Info PluginPlayHead::GetInfo() const noexcept
{
    // Relaxed loads keep each value whole, but a reader on another thread may get fields from two
    // neighbouring blocks.
    Info info;
    info.bpm = bpm.load (std::memory_order_relaxed);
    info.timeSigNumerator = numerator.load (std::memory_order_relaxed);
    info.timeSigDenominator = denominator.load (std::memory_order_relaxed);
    info.timeInSamples = timeInSamples.load (std::memory_order_relaxed);
    info.timeInSeconds = timeInSeconds.load (std::memory_order_relaxed);
    info.ppqPosition = ppqPosition.load (std::memory_order_relaxed);
    info.ppqPositionOfLastBarStart = ppqLastBarStart.load (std::memory_order_relaxed);
    info.isPlaying = isPlaying.load (std::memory_order_relaxed);
    return info;
}

void PluginPlayHead::SetTempo (double newBpm) noexcept
{
    bpm.store (newBpm, std::memory_order_relaxed);
}

void PluginPlayHead::SetPlaying (bool playing) noexcept
{
    isPlaying.store (playing, std::memory_order_relaxed);
    if (! playing)
        ppqPosition.store (0.0, std::memory_order_relaxed);
}

void PluginPlayHead::SetPlayingKeepPosition (bool playing) noexcept
{
    // The stored position stays, so a plug-in still reads where the song stopped.
    isPlaying.store (playing, std::memory_order_relaxed);
}

void PluginPlayHead::SetPosition (double ppq, double lastBarStart) noexcept
{
    ppqPosition.store (ppq, std::memory_order_relaxed);
    ppqLastBarStart.store (lastBarStart, std::memory_order_relaxed);

    // Kept 64-bit: a 32-bit count would wrap after some hours of song.
    const auto samples = BeatsToSamples (ppq, bpm.load (std::memory_order_relaxed));
    timeInSamples.store (samples, std::memory_order_relaxed);
    const double rate = GetEngineSampleRate();
    // 96000 samples at a rate of 48000 give 2.0 seconds; a rate of 0 gives 0.0 instead of a
    // division by zero.
    timeInSeconds.store (rate > 0.0 ? (double) samples / rate : 0.0, std::memory_order_relaxed);
}

void PluginPlayHead::SetTimeSignature (int newNumerator, int newDenominator) noexcept
{
    numerator.store (newNumerator, std::memory_order_relaxed);
    denominator.store (newDenominator, std::memory_order_relaxed);
}
