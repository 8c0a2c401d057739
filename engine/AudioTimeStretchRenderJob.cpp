/*
 * Renders a memory player's source at the player's stretch ratio, either through a resampler,
 * where pitch follows speed, or through a time stretcher, which sets the two apart. Start queues
 * the render on the worker pool; a Start that comes while one is queued or running raises a flag
 * that makes a running render stop and begin again with the player's current values. A complete
 * render goes to the player, which is then marked ready. The remaining functions keep a render on
 * disk as a WAV file plus an XML record, and the record decides whether that WAV still fits the
 * source and settings.
 */
#include "engine/AudioTimeStretchRenderJob.h"

#include "app/EngineGlobals.h"
#include "app/OptionsData.h"
#include "app/Profiler.h"
#include "app/WorkerThreadPool.h"
#include "app/XmlFileHelpers.h"
#include "engine/AudioMemoryPlayer.h"
#include "engine/ResamplerPro.h"
#include "engine/TimeStretcher.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{
// The render cache record: one set of names for its reader and its writer.
namespace QuickLoad
{
constexpr const char* root = "quick_load";
constexpr const char* timestretchRatio = "timestretch_ratio";
constexpr const char* pitchRatio = "pitch_ratio";
constexpr const char* preservePitch = "preserve_pitch";
constexpr const char* sampleRate = "samplerate";
constexpr const char* sourceName = "source_name";
constexpr const char* sourceSize = "source_size";
constexpr const char* sourceTime = "source_time";
} // namespace QuickLoad

// Doubles from 1 upwards lie at least about 2.2e-16 apart, so ratios and sample rates in that
// range match only when they are equal: 1.0 against 1.0000000001 is a mismatch.
constexpr double cacheTolerance = 1e-16;
constexpr int cacheWriteBuffer = 32768;
constexpr int cacheBitsPerSample = 24;
// The range for which the stretcher states its largest input need, so one input buffer can serve a
// whole render.
constexpr float lowestStretch = 0.2f, highestStretch = 5.0f;

bool Same (double a, double b)
{
    return std::abs (a - b) <= cacheTolerance;
}

// Two channels only when player and source both have more than one: a mono source in a stereo
// player renders as mono, a six-channel source in a stereo player as its first two channels.
int RenderChannels (const BaseAudioPlayer& player, const juce::AudioBuffer<float>& source)
{
    return player.GetChannelCount() > 1 && source.getNumChannels() > 1 ? 2 : 1;
}

/** A silent buffer for a render of the source: its file and its peaks. */
RefAudioSampleBuffer::Ptr NewRenderBuffer (const RefAudioSampleBuffer& source, int channels, int frames)
{
    RefAudioSampleBuffer::Ptr rendered = new RefAudioSampleBuffer (channels, frames);
    rendered->clear();
    rendered->SetFileName (source.GetFileName());
    rendered->SetPeakData (source.GetPeakData());
    return rendered;
}
} // namespace

//==============================================================================
bool RenderCacheInfo::Read (const juce::File& cacheWav)
{
    file = cacheWav.withFileExtension (AudioTimeStretchRenderJob::recordExtension);
    if (! file.existsAsFile())
        return false;

    const auto xml = ParseWholeXmlFile (file);
    if (xml == nullptr)
        return false;

    // A missing ratio or rate keeps the value the member had, whereas a missing preserve_pitch or
    // source field rejects the record. Members may be partly overwritten by then, so they count
    // only when Read returns true.
    stretchRatio = xml->getDoubleAttribute (QuickLoad::timestretchRatio, stretchRatio);
    pitchRatio = xml->getDoubleAttribute (QuickLoad::pitchRatio, pitchRatio);
    sampleRate = xml->getDoubleAttribute (QuickLoad::sampleRate, sampleRate);
    if (! xml->hasAttribute (QuickLoad::preservePitch))
        return false;
    preservePitch = xml->getBoolAttribute (QuickLoad::preservePitch);
    // A record that does not say which source it was rendered from is no cache: two files of
    // one name, or a file changed since, would play another file's render.
    if (! xml->hasAttribute (QuickLoad::sourceName) || ! xml->hasAttribute (QuickLoad::sourceSize)
        || ! xml->hasAttribute (QuickLoad::sourceTime))
        return false;
    sourceName = xml->getStringAttribute (QuickLoad::sourceName);
    // Size and time are read from text as 64-bit numbers, since getIntAttribute returns an int and
    // a millisecond time such as 1700000000000 does not fit in 32 bits.
    sourceSize = xml->getStringAttribute (QuickLoad::sourceSize).getLargeIntValue();
    sourceTime = xml->getStringAttribute (QuickLoad::sourceTime).getLargeIntValue();
    return true;
}

// Compares name, size and modification time, not the audio itself. The name includes the
// extension, which matters because kick.wav and kick.aif in one folder share one cache file.
bool RenderCacheInfo::IsOf (const juce::File& audioFile) const
{
    return sourceName == audioFile.getFileName() && sourceSize == audioFile.getSize()
           && sourceTime == audioFile.getLastModificationTime().toMilliseconds();
}

//==============================================================================
AudioTimeStretchRenderJob::AudioTimeStretchRenderJob (AudioMemoryPlayer& p)
    : juce::ThreadPoolJob ("AudioTimeStretchRenderJob"), player (p)
{
}

AudioTimeStretchRenderJob::~AudioTimeStretchRenderJob()
{
    // Signalled first, so that a running render leaves its loop at the next block instead of
    // finishing the whole source.
    signalJobShouldExit();
    if (auto* pool = GetWorkerThreadPool())
        pool->RemoveJob (this);
}

// Without a pool the render is complete, on the caller's thread, when Start returns. With one, an
// idle job is queued and a queued or running one is only flagged, so ten quick calls while the job
// waits for its turn lead to a single render.
void AudioTimeStretchRenderJob::Start()
{
    if (! player.HasAudio())
        return;

    auto* pool = GetWorkerThreadPool();
    if (pool == nullptr)
    {
        Render();
        return;
    }

    {
        const juce::ScopedLock sl (stateLock);
        if (queued)
        {
            restartRequested = 1;
            return;
        }
        restartRequested = 0;
        queued = true;
    }
    // The queued flag is set before the job is handed over, because the job may finish before
    // AddJob returns. Set afterwards, the flag would stay true and later calls would only raise a
    // restart request that no run picks up.
    pool->AddJob (this, "Time Stretching", false, false);
}

bool AudioTimeStretchRenderJob::ShouldStop() const
{
    return shouldExit() || restartRequested.load() == 1;
}

bool AudioTimeStretchRenderJob::stopping() const
{
    // A render the loading thread runs directly is not this job's: only the pool's may stop.
    return juce::ThreadPoolJob::getCurrentThreadPoolJob() == this && ShouldStop();
}

juce::ThreadPoolJob::JobStatus AudioTimeStretchRenderJob::runJob()
{
    // Cleared before the player's settings are read: an earlier change is covered by this render,
    // and a later one raises the flag again.
    restartRequested = 0;
    Render();

    // Under the lock, so that a change that arrives now either reruns this job or queues it anew.
    const juce::ScopedLock sl (stateLock);
    // The queued flag stays true on this path, so Start goes on flagging the job rather than
    // adding it a second time.
    if (restartRequested.load() == 1 && ! shouldExit())
        return jobNeedsRunningAgain;
    queued = false;
    return jobHasFinished;
}

void AudioTimeStretchRenderJob::Render()
{
    // Pool renders and direct calls take turns here, so two renders of this job never overlap.
    const juce::ScopedLock sl (renderLock);
    // Counts renders begun, including those stopped part-way.
    ++renders;
    if (player.IsPreservePitch())
        renderTimeStretch();
    else
        renderVarispeed();
}

// Changes length and pitch together by resampling, with each step of source frames standing for
// outStep output frames. If step were 512, a ratio of 1.5 would give an outStep of 768, and a
// source of 1000 frames would give 1500, written as blocks of 768 and 732.
void AudioTimeStretchRenderJob::renderVarispeed()
{
    const Profiler profile ("Pitchstretch");
    auto source = player.GetSourceBuffer();   // held for the whole render
    if (source == nullptr || stopping())
        return;
    const juce::ScopedReadLock sampleLock (source->GetSampleLock());   // no shrink while it is read

    const auto inPool = juce::ThreadPoolJob::getCurrentThreadPoolJob() == this;
    const auto channels = RenderChannels (player, *source);
    // Narrowed to float as in renderTimeStretch, so both ways of rendering arrive at the same
    // length for the same ratio.
    const auto ratio = player.IsTimeStretching() ? (double) (float) player.GetStretchRatio() : 1.0;
    const auto rate = GetEngineSampleRate();
    // At least 1, because an outStep of 0 would never advance the write loop.
    const auto outStep = juce::jmax (1, (int) std::lround (ratio * step));
    const auto sourceFrames = source->getNumSamples();

    ResamplerPro resampler;
    resampler.Configure (channels, rate, step, ratio * rate, outStep);

    const auto total = (int) std::lround (sourceFrames * ratio);
    const auto rendered = NewRenderBuffer (*source, channels, total);

    int readPosition = 0, steps = 0;
    for (int writePosition = 0; writePosition < total && ! stopping(); writePosition += outStep)
    {
        // Called before each block with the number of blocks already done, and only when the pool
        // runs the render.
        if (inPool && stepHook)
            stepHook (steps);
        ++steps;

        const auto wanted = juce::jmin (outStep, total - writePosition);
        // Feeds the resampler until it holds more than the wanted frames. The limit of 64 rounds
        // ends the loop even if the resampler yields nothing.
        for (int rounds = 0; resampler.GetAvailable() <= wanted && rounds < 64; ++rounds)
        {
            const auto n = juce::jmin (step, sourceFrames - readPosition);
            if (n > 0)
            {
                // For mono both pointers name channel 0, so the second entry is valid too.
                const float* in[2] = { source->getReadPointer (0, readPosition),
                                       source->getReadPointer (channels > 1 ? 1 : 0, readPosition) };
                resampler.WriteAndProcess (in, channels, n);
                readPosition += n;
            }
            else
            {
                // Past the source's end silence goes in, so that the frames still due up to total
                // can come out.
                resampler.WriteSilence (channels);
            }
        }
        float* out[2] = { rendered->getWritePointer (0, writePosition),
                          rendered->getWritePointer (channels > 1 ? 1 : 0, writePosition) };
        resampler.Read (out, channels, wanted);
    }

    if (stopping())
        return;
    // Installed before the ready flag is set, so whoever sees the player ready finds this render
    // and not the one before it.
    player.SetRenderedBuffer (rendered.get());
    player.SetReady (true);
}

void AudioTimeStretchRenderJob::renderTimeStretch()
{
    const Profiler profile ("Timestretch");
    auto source = player.GetSourceBuffer();   // held for the whole render
    if (source == nullptr)
        return;
    const juce::ScopedReadLock sampleLock (source->GetSampleLock());   // no shrink while it is read

    const auto inPool = juce::ThreadPoolJob::getCurrentThreadPoolJob() == this;
    const auto channels = RenderChannels (player, *source);
    const auto stretch = (float) player.GetStretchRatio();
    const auto pitch = (float) player.GetPitchRatio();
    const auto rate = GetEngineSampleRate();

    // At a stretch and pitch of exactly 1 there is nothing to render: the source plays as it is,
    // sample for sample, rather than through a stretcher that would only smear it.
    const auto unity = stretch == 1.0f && pitch == 1.0f;
    std::unique_ptr<TimeStretcher> stretcher;
    if (player.IsTimeStretching() && ! unity)
        stretcher = TimeStretcher::Create (step, channels, rate, 0);

    if (stopping())
        return;   // a render that did not run is no render: nothing is installed
    // Also reached when Create returned no stretcher. The source itself then serves as the render,
    // without the edge fades applied below.
    if (stretcher == nullptr || ! player.IsTimeStretching())
    {
        player.SetRenderedBuffer (source.get());
        player.SetReady (true);
        return;
    }

    const auto maxInput = stretcher->GetMaxInputFramesNeeded (lowestStretch, highestStretch);
    stretcher->SetStretchPitchFactor (stretch, pitch);

    const auto sourceFrames = source->getNumSamples();
    const auto sourceChannels = source->getNumChannels();
    const auto total = (int) std::lround (sourceFrames * (double) stretch);
    const auto rendered = NewRenderBuffer (*source, channels, total);
    juce::AudioBuffer<float> input (channels, maxInput);
    input.clear();

    int readPosition = 0, steps = 0;
    for (int writePosition = 0; writePosition < total && ! stopping(); writePosition += step)
    {
        if (inPool && stepHook)
            stepHook (steps);
        ++steps;

        const auto wanted = juce::jmin (step, total - writePosition);
        // What the stretcher needs may exceed what the source has left. With 400 needed at
        // position 900 of 1000, available is 100 and the other 300 frames are silence. The
        // position then moves by the full 400 to 1300, and the next block's remainder of -300 is
        // limited to 0.
        const auto needed = juce::jlimit (0, maxInput, stretcher->GetInputFramesNeeded (wanted));
        const auto available = juce::jlimit (0, needed, sourceFrames - readPosition);
        for (int c = 0; c < channels; ++c)
        {
            // Cleared before copying, so the part the source cannot fill holds silence and not the
            // previous block's audio.
            input.clear (c, 0, needed);
            if (available > 0)
                input.copyFrom (c, 0, *source, juce::jmin (c, sourceChannels - 1), readPosition, available);
        }

        // With one channel, channels - 1 is 0 and both pointers name the same data.
        const float* in[2] = { input.getReadPointer (0), input.getReadPointer (channels - 1) };
        float* out[2] = { rendered->getWritePointer (0, writePosition), rendered->getWritePointer (channels - 1, writePosition) };
        stretcher->ProcessData (in, needed, out, wanted);
        readPosition += needed;
    }
    // Only a complete render is installed; a stopped one would play its unwritten part as silence.
    if (stopping())
        return;

    // Soft edges; in a render shorter than both fades together they overlap.
    const auto fade = juce::jmin (edgeFade, total);
    // An empty render has a fade of 0 and is left alone.
    for (int c = 0; c < channels && fade > 0; ++c)
    {
        rendered->applyGainRamp (c, 0, fade, 0.0f, 1.0f);
        // The ramps multiply where they meet: with an edgeFade of 200 and a total of 300, frames
        // 100 to 199 get both.
        rendered->applyGainRamp (c, total - fade, fade, 1.0f, 0.0f);
    }

    player.SetRenderedBuffer (rendered.get());
    stretcher.reset();
    player.SetReady (true);
}

//==============================================================================
juce::File AudioTimeStretchRenderJob::RenderCacheFileFor (const juce::File& audioFile)
{
    if (audioFile == juce::File())
        return {};

    // Files inside the library's sample folder get no cache. The empty File returned for them
    // means "no cache", and the functions below test for it before touching the disk.
    const auto samples = GetOptions().GetLibraryFolderPath (LibraryFolder::AudioSamples);
    if (samples.isNotEmpty() && audioFile.isAChildOf (juce::File (samples)))
        return {};

    // The source's own extension is dropped: kick.aif gets kick.wav in the cache folder beside it.
    return audioFile.getParentDirectory().getChildFile (cacheFolderName).getChildFile (audioFile.getFileNameWithoutExtension() + ".wav");
}

bool AudioTimeStretchRenderJob::IsRenderCacheValid (const BaseAudioPlayer&, const juce::File& audioFile, double stretchRatio,
                                                    double pitchRatio, bool preservePitch, double sampleRate)
{
    const auto cache = RenderCacheFileFor (audioFile);
    if (cache == juce::File() || ! cache.existsAsFile())
        return false;

    RenderCacheInfo info;
    // Read comes first because the other tests look at the fields it fills. The WAV is only
    // checked for existence, so its soundness rests on the order in which SaveRenderCache writes
    // the pair.
    return info.Read (cache) && info.IsOf (audioFile) && Same (info.stretchRatio, stretchRatio) && Same (info.pitchRatio, pitchRatio)
           && Same (info.sampleRate, sampleRate) && info.preservePitch == preservePitch;
}

void AudioTimeStretchRenderJob::DiscardRenderCache (const juce::File& audioFile)
{
    const auto cache = RenderCacheFileFor (audioFile);
    if (cache == juce::File())
        return;
    // The record goes first: if only this deletion happens, the WAV left behind has no record and
    // does not count as a cache.
    cache.withFileExtension (recordExtension).deleteFile();
    cache.deleteFile();
}

// Returns true only when both the WAV and its record were written. False covers failures as well
// as having nothing to do: no render, no source file, or a cache that is already valid.
bool AudioTimeStretchRenderJob::SaveRenderCache (AudioMemoryPlayer& player, const juce::File& audioFile)
{
    // With stretching off the ratio counts as 1, the value renderVarispeed uses then, so the
    // record describes what was rendered.
    const auto ratio = player.IsTimeStretching() ? player.GetStretchRatio() : 1.0;
    const auto rate = GetEngineSampleRate();
    const auto rendered = player.GetRenderedBuffer();
    if (rendered == nullptr || ! audioFile.existsAsFile()
        || IsRenderCacheValid (player, audioFile, ratio, player.GetPitchRatio(), player.IsPreservePitch(), rate))
        return false;

    const auto cache = RenderCacheFileFor (audioFile);
    if (cache == juce::File() || ! cache.getParentDirectory().createDirectory())
        return false;

    // The old record goes first: a write that fails part-way then leaves no record that would
    // vouch for a broken ".wav".
    const auto record = cache.withFileExtension (recordExtension);
    DiscardRenderCache (audioFile);
    // DiscardRenderCache reports no failure, so the files are looked for again. If an old one
    // could not be deleted, nothing new is written over it.
    if (record.exists() || cache.exists())
        return false;

    // The render is written under another name and renamed whole, then the record follows: a
    // write cut short leaves at most a stray temporary file and never a record.
    const auto partial = cache.getSiblingFile (cache.getFileName() + ".part");
    // FileOutputStream appends to an existing file, so a leftover from an earlier attempt would
    // end up in front of the new data.
    partial.deleteFile();
    {
        auto stream = std::make_unique<juce::FileOutputStream> (partial, cacheWriteBuffer);
        if (! stream->openedOk())
            return false;
        juce::WavAudioFormat wav;
        // The writer takes over the stream only if it is created; until then the unique_ptr keeps
        // it and frees it on the early return.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), rate, (unsigned int) rendered->getNumChannels(), cacheBitsPerSample, {}, 0));
        if (writer == nullptr)
            return false;
        stream.release();   // the writer owns it now
        if (! writer->writeFromAudioSampleBuffer (*rendered, 0, rendered->getNumSamples()) || ! writer->flush())
        {
            // Closes the file first, since some systems refuse to delete a file that is open.
            writer.reset();
            partial.deleteFile();
            return false;
        }
    }
    // The writer was destroyed at the end of the block above, so the file is closed before it
    // takes its final name.
    if (! partial.moveFileTo (cache))
    {
        partial.deleteFile();
        return false;
    }

    juce::XmlElement xml (QuickLoad::root);
    xml.setAttribute (QuickLoad::timestretchRatio, ratio);
    xml.setAttribute (QuickLoad::pitchRatio, player.GetPitchRatio());
    xml.setAttribute (QuickLoad::preservePitch, player.IsPreservePitch() ? 1 : 0);
    xml.setAttribute (QuickLoad::sampleRate, rate);
    xml.setAttribute (QuickLoad::sourceName, audioFile.getFileName());
    xml.setAttribute (QuickLoad::sourceSize, juce::String (audioFile.getSize()));
    xml.setAttribute (QuickLoad::sourceTime, juce::String (audioFile.getLastModificationTime().toMilliseconds()));
    // If this fails, the WAV stays without a record: IsRenderCacheValid rejects it, and the next
    // save deletes it and starts again.
    return SaveXmlFileSafely (xml, record, false);
}
