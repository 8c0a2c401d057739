/*
 * Loads audio files into reference-counted buffers at the engine rate and lets loads of the same
 * path share one. Load looks in the shared list first, then reads in steps through a resampling
 * reader, gathers peaks, fades the ends and lists the result. The list and a loader's own file
 * name have separate locks, which are not held together.
 */
#include "engine/WavMemoryLoader.h"

#include "app/AudioFormats.h"
#include "app/AudioHelpers.h"
#include "app/EngineGlobals.h"
#include "app/Profiler.h"
#include "engine/ResamplingReader.h"

#include <cmath>

namespace
{
juce::CriticalSection sharedLock;
juce::ReferenceCountedArray<RefAudioSampleBuffer> sharedBuffers;

// Returning a counted pointer takes the reference while the list is locked, so the buffer survives
// even if its entry is removed straight afterwards.
RefAudioSampleBuffer::Ptr findShared (const juce::String& path)
{
    const juce::ScopedLock sl (sharedLock);
    for (auto* b : sharedBuffers)
        if (b->GetFileName() == path)
            return b;
    return {};
}
} // namespace

WavMemoryLoader::~WavMemoryLoader()
{
    const auto name = GetFileName();
    if (name.isEmpty())
        return;

    // Declared before the lock so that it is destroyed after it: if this was the last reference,
    // the samples are freed with the list already unlocked.
    RefAudioSampleBuffer::Ptr removed;
    const juce::ScopedLock sl (sharedLock);
    for (int i = sharedBuffers.size(); --i >= 0;)
        if (sharedBuffers.getUnchecked (i)->GetFileName() == name)
        {
            removed = sharedBuffers.getUnchecked (i);
            sharedBuffers.remove (i);
            break;
        }
}

juce::String WavMemoryLoader::GetFileName() const
{
    const juce::ScopedLock sl (lock);
    return fileName;
}

void WavMemoryLoader::ReleaseSharedBuffers()
{
    // As in the destructor, the old entries are let go only after the lock is released.
    juce::ReferenceCountedArray<RefAudioSampleBuffer> old;
    const juce::ScopedLock sl (sharedLock);
    old.swapWith (sharedBuffers);
}

int WavMemoryLoader::GetNumSharedBuffers()
{
    const juce::ScopedLock sl (sharedLock);
    return sharedBuffers.size();
}

RefAudioSampleBuffer::Ptr WavMemoryLoader::Load (const juce::File& file, juce::ThreadPoolJob* job, PeakData* peaks,
                                                 int startFrame, int endFrame, bool share, bool fadeEnds)
{
    const auto path = file.getFullPathName();
    const Profiler profile ("WavMemoryLoader load " + path);

    if (share)
        if (auto found = findShared (path))
            return found;

    {
        const juce::ScopedLock sl (lock);
        // Stored only when the list had no match, so a load served from the list does not mark
        // that file for removal by this loader's destructor.
        fileName = path;
    }

    auto fileReader = CreateAudioFileReader (file);
    // Writing the rate test as a negated comparison also rejects a NaN rate, which would spoil the
    // length calculation below.
    if (fileReader == nullptr || fileReader->numChannels < 1 || fileReader->numChannels > 2 || ! (fileReader->sampleRate > 0.0))
        return {};

    // Peaks that already hold data, or are being rendered, are attached to the buffer but not
    // prepared or filled again. This is decided once, before the loop starts adding to them.
    const bool peaksPresent = peaks != nullptr && (peaks->GetPeakCount() > 0 || peaks->IsRendering());
    // These values are taken now because release() below leaves fileReader null.
    const auto fileRate = fileReader->sampleRate;
    const auto channels = (int) fileReader->numChannels;
    const auto fileLength = fileReader->lengthInSamples;
    const auto engineRate = GetEngineSampleRate();

    ResamplingReader reader (new juce::AudioFormatReaderSource (fileReader.release(), true), true);
    reader.Prepare (fileRate, channels, engineRate, 1.0, juce::jmax (0, startFrame));

    // Whole-file length is converted to the engine rate: 88200 frames at 44100 Hz become 96000 at
    // 48000 Hz.
    const auto frames = startFrame < endFrame ? endFrame - startFrame
                                              : (int) std::llround (engineRate / fileRate * (double) fileLength);

    RefAudioSampleBuffer::Ptr buffer = new RefAudioSampleBuffer (channels, juce::jmax (0, frames));
    buffer->SetFileName (path);
    PeakData::Ptr bufferPeaks = peaks != nullptr ? peaks : new PeakData();
    buffer->SetPeakData (bufferPeaks.get());
    if (! peaksPresent)
        bufferPeaks->Prepare (frames, channels);

    // The last step may be short: 2500 frames are read as 1024, 1024 and 452. Peaks are added
    // before the fades, so they describe the unfaded audio.
    for (int position = 0; position < frames; position += loadStep)
    {
        const auto n = juce::jmin (loadStep, frames - position);
        reader.GetNextAudioBlock (juce::AudioSourceChannelInfo (buffer.get(), position, n));
        if (! peaksPresent)
            bufferPeaks->AddSamples (*buffer, position, n);
        if (job == nullptr || job->shouldExit())
            return {};
    }

    // Faded before it is shared: no other player may hear it unfaded.
    const auto fade = (int) (engineRate / 512.0);
    // At 48000 Hz the fade is 93 frames. A buffer shorter than one fade is left as it is, which
    // keeps the start of the closing ramp from going negative.
    if (fadeEnds && fade > 0 && frames >= fade)
    {
        ApplyStartGainRamp (juce::AudioSourceChannelInfo (buffer.get(), 0, fade), 0.0f, 1.0f, fade);
        ApplyStartGainRamp (juce::AudioSourceChannelInfo (buffer.get(), frames - fade, fade), 1.0f, 0.0f, fade);
    }

    if (share)
    {
        const juce::ScopedLock sl (sharedLock);
        sharedBuffers.addIfNotAlreadyThere (buffer.get());
    }
    return buffer;
}
