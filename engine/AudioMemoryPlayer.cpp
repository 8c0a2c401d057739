/*
 * Plays audio held whole in memory. A source buffer is read from a file or recorded live, and a
 * rendered buffer is what RenderBlock copies from. Loading installs the source, then gets the
 * rendered buffer from a cached render or from the stretch job; StopRecording instead makes the
 * recorded source the played buffer. The player's lock guards both pointers and is shared with the
 * block methods, so slow work such as file reading is done without it. The ready flag goes down
 * when a load or a ratio change begins, and seeking is ignored until it is up again.
 */
#include "engine/AudioMemoryPlayer.h"

#include "app/EngineGlobals.h"
#include "app/Profiler.h"
#include "app/WorkerThreadPool.h"
#include "engine/AudioMemoryRecordingPool.h"
#include "engine/AudioThreadLog.h"
#include "engine/EngineHost.h"
#include "platform/Threading.h"

#include <cmath>

AudioMemoryPlayer::AudioMemoryPlayer() : BaseAudioPlayer (memoryPlayer), stretchJob (std::make_unique<AudioTimeStretchRenderJob> (*this))
{
    Reset();
}

AudioMemoryPlayer::~AudioMemoryPlayer()
{
    // The load job can reach stretchJob through OnFileLoaded, so it is withdrawn before stretchJob
    // is destroyed.
    WithdrawJob();
    stretchJob.reset();
}

void AudioMemoryPlayer::Reset()
{
    BaseAudioPlayer::Reset();
    // These follow the base reset so that they hold whatever it set.
    kind = memoryPlayer;
    timeStretching = true;
    playPosition = 0;
    recordedLength = 0;
}

void AudioMemoryPlayer::Unload()
{
    Reset();
}

void AudioMemoryPlayer::Reload()
{
    // An existing render is simply declared ready again; the file is read only when there is none.
    if (GetRenderedBuffer() != nullptr)
        SetReady (true);
    else
        Load (GetFile(), GetSongTempo(), nullptr);
}

bool AudioMemoryPlayer::HasAudio() const
{
    const juce::ScopedLock sl (lock);
    return sourceBuffer != nullptr;
}

void AudioMemoryPlayer::SetReady (bool isReady)
{
    // Only a change of the flag goes on, so repeated calls neither clear the loading mark nor
    // notify the GUI again.
    if (ready.exchange (isReady) == isReady)
        return;
    loading = false;
    if (auto host = GetEngineHost())
        host->NotifyGui (EngineIds::DT_PATTERN, EngineIds::DF_ACTIVE);
}

void AudioMemoryPlayer::OnRatioChanged()
{
    previousPitchRatio = GetPitchRatio();
    if (GetFile() == juce::File())
        return;
    // The flag goes down before the job starts; the other way round, a quick job could report
    // ready and then be overruled.
    SetReady (false);
    stretchJob->Start();
}

bool AudioMemoryPlayer::IsRecordingFull() const
{
    const juce::ScopedLock sl (lock);
    // Once this is true RecordBlock stores nothing more, though its count of recorded frames still
    // grows.
    return sourceBuffer != nullptr && recordedLength.load() >= sourceBuffer->getNumSamples();
}

//==============================================================================
void AudioMemoryPlayer::Load (const juce::File& newFile, double tempo, PeakData*)
{
    jassert (! IsAudioThread());   // reads the whole file
    kind = memoryPlayer;
    SetReady (false);
    // Raised after SetReady, which clears the loading mark whenever it changes the flag.
    loading = true;
    // A tempo of 0 or less keeps the song tempo the player already has.
    if (tempo > 0.0)
        songTempo = tempo;
    ReadFileInfo (newFile);

    const auto peaks = GetPeakData();
    if (auto buffer = loader.Load (newFile, this, peaks.get(), 0, 0, true))
        OnFileLoaded (buffer.get(), true);
}

void AudioMemoryPlayer::LoadRegion (const juce::File& newFile, double tempo, double original, PeakData* peaks,
                                    double startBeat, double endBeat, bool stretching, bool preserve)
{
    jassert (! IsAudioThread());
    kind = regionPlayer;
    SetReady (false);
    timeStretching = stretching;
    preservePitch = preserve;
    SetOriginalTempo (original);
    loading = true;
    TakeFile (newFile, tempo, peaks);

    // A stretched region is cut from the source at the file's own tempo, an unstretched one at the
    // song's. Beat 4 lies 2 s into a file at 120 beats per minute, but 2.67 s in at a song tempo
    // of 90.
    const auto regionTempo = stretching ? GetOriginalTempo() : GetSongTempo();
    regionStart = BeatsToFrames (startBeat, regionTempo);
    regionEnd = BeatsToFrames (endBeat, regionTempo);

    // The last argument of OnFileLoaded bars the render cache: the cache file is found from the
    // audio file alone, so different regions of one file would share it.
    if (auto buffer = loader.Load (newFile, this, GetPeakData().get(), regionStart.load(), regionEnd.load(), false))
        OnFileLoaded (buffer.get(), false);
}

void AudioMemoryPlayer::LoadRegionAsync (const juce::File& newFile, double tempo, double original, PeakData* peaks,
                                         double startBeat, double endBeat, bool stretching, bool preserve)
{
    // The number selects the loader in runJob: 1 is Load, 2 is LoadRegion, 0 nothing. The
    // arguments wait in the pending members, which must all be filled before the job is added.
    pendingRequest = 2;
    pendingTimeStretching = stretching;
    pendingPreservePitch = preserve;
    SetOriginalTempo (original);
    pendingOriginalTempo = original;
    {
        const juce::ScopedLock sl (lock);
        pendingPeaks = peaks;
        pendingFile = newFile;
    }
    pendingTempo = tempo;
    regionStartBeat = startBeat;
    regionEndBeat = endBeat;
    if (auto* pool = GetWorkerThreadPool())
        pool->AddJob (this, "Loading", false, false);
}

juce::ThreadPoolJob::JobStatus AudioMemoryPlayer::runJob()
{
    juce::File f;
    PeakData::Ptr peaks;
    {
        // Copied out so that the load runs without the lock, which RenderBlock needs for every
        // block it plays.
        const juce::ScopedLock sl (lock);
        f = pendingFile;
        peaks = pendingPeaks;
    }

    if (pendingRequest.load() == 1)
        Load (f, pendingTempo.load(), nullptr);
    else if (pendingRequest.load() == 2)
        LoadRegion (f, pendingTempo.load(), pendingOriginalTempo.load(), peaks.get(), regionStartBeat.load(),
                    regionEndBeat.load(), pendingTimeStretching.load(), pendingPreservePitch.load());
    pendingRequest = 0;

    const juce::ScopedLock sl (lock);
    pendingPeaks = nullptr;
    return jobHasFinished;
}

void AudioMemoryPlayer::OnFileLoaded (RefAudioSampleBuffer* buffer, bool quickLoadAllowed)
{
    if (buffer == nullptr)
        return;

    // Keeps the buffer alive for the cache check below, even if another load replaces sourceBuffer
    // meanwhile.
    RefAudioSampleBuffer::Ptr source = buffer;
    {
        // Declared before the lock, so destroyed after it is released: after the swaps these hold
        // the previous source and peaks, and freeing a long buffer must not make the audio thread
        // wait.
        RefAudioSampleBuffer::Ptr oldSource = buffer;
        PeakData::Ptr oldPeaks = buffer->GetPeakData();
        const juce::ScopedLock sl (lock);
        file = juce::File (buffer->GetFileName());
        std::swap (sourceBuffer, oldSource);
        std::swap (peakData, oldPeaks);
    }

    if (! (quickLoadAllowed && takeRenderCache (*source)))
        stretchJob->Render();   // here, on this thread

    if (auto host = GetEngineHost())
        host->NotifyGui (EngineIds::DT_PATTERN, EngineIds::DF_PEAK_DATA_UPDATE);
}

bool AudioMemoryPlayer::takeRenderCache (const RefAudioSampleBuffer& source)
{
    // Without time stretching the render is as long as its source, hence 1.
    const auto ratio = IsTimeStretching() ? GetStretchRatio() : 1.0;
    const auto audioFile = GetFile();
    if (! AudioTimeStretchRenderJob::IsRenderCacheValid (*this, audioFile, ratio, GetPitchRatio(), IsPreservePitch(),
                                                         GetEngineSampleRate()))
        return false;

    const Profiler profile ("Quickload of audio file");
    // A loader of its own, unshared: the cache is rewritten when the parameters change, and a
    // shared copy would outlive that. The player's loader keeps the name of its source. The
    // render was made from the faded source: fading it again would play the cache otherwise
    // than the render it stands for.
    WavMemoryLoader cacheLoader;
    const auto cached = cacheLoader.Load (AudioTimeStretchRenderJob::RenderCacheFileFor (audioFile), this,
                                          GetPeakData().get(), 0, 0, false, false);

    // A cache whose audio does not read, or lacks the shape a render would give, is damaged: it
    // goes, so that the next save writes it anew, and the render runs instead.
    const auto channels = GetChannelCount() > 1 && source.getNumChannels() > 1 ? 2 : 1;
    // The length must match to the frame: 48000 source frames at a ratio of 1.5 call for 72000.
    // Two channels are expected only when both the player and the source have more than one.
    const auto frames = (int) std::lround (source.getNumSamples() * ratio);
    if (cached == nullptr || cached->getNumChannels() != channels || cached->getNumSamples() != frames)
    {
        if (! shouldExit())   // a load that was stopped says nothing about the file
            AudioTimeStretchRenderJob::DiscardRenderCache (audioFile);
        return false;
    }

    // The buffer goes in before the flag goes up, so whoever sees the player ready finds this
    // render.
    SetRenderedBuffer (cached.get());
    SetReady (true);
    return true;
}

void AudioMemoryPlayer::SaveRenderCache (const juce::File& audioFile)
{
    AudioTimeStretchRenderJob::SaveRenderCache (*this, audioFile);
}

void AudioMemoryPlayer::SetRenderedBuffer (RefAudioSampleBuffer* buffer)
{
    RefAudioSampleBuffer::Ptr old = buffer;
    const juce::ScopedLock sl (lock);
    std::swap (renderedBuffer, old);
    // The buffer this replaces goes after the lock, on this thread.
}

//==============================================================================
void AudioMemoryPlayer::SetPosition (double beat)
{
    if (! HasAudio() || ! IsReady())
        return;
    const auto target = BeatsToFrames (beat, GetSongTempo());
    // A seek past either end stops at 0 or at the play length.
    if (target != playPosition.load())
        playPosition = juce::jlimit (0, juce::jmax (0, GetPlayLength()), target);
}

void AudioMemoryPlayer::RenderBlock (const Block& block)
{
    if (block.buffer == nullptr || block.count <= 0)
        return;

    auto& out = *block.buffer;
    const auto n = block.count;
    auto position = playPosition.load();
    // The play position counts from the start of the file, but a region's render begins at the
    // region. With a region start of 96000 and a ratio of 1.5, 144000 is taken off, so play
    // position 150000 reads rendered frame 6000.
    if (GetKind() == regionPlayer)
        position -= IsTimeStretching() ? (int) std::lround (regionStart.load() * GetStretchRatio()) : regionStart.load();

    {
        const juce::ScopedLock sl (lock);
        const auto* played = renderedBuffer.get();
        if (played == nullptr || played->getNumChannels() == 0)
        {
            out.clear (block.start, n);
        }
        else
        {
            // Frames before the start of the audio and past its end are silent.
            const auto lead = juce::jlimit (0, n, -position);
            // At position -100 a block of 512 clears 100 frames, then copies 412 from frame 0.
            // With 300 frames left it copies 300 and clears 212. Wholly outside the audio nothing
            // is copied.
            const auto from = juce::jmax (0, position);
            const auto copied = juce::jlimit (0, n - lead, played->getNumSamples() - from);
            // A mono recording sits in a stereo buffer until the pool trims it: its trim size
            // tells how many channels hold audio.
            const auto channels = juce::jmin (played->getNumChannels(), played->GetTrimChannels());
            for (int c = 0; c < out.getNumChannels(); ++c)
            {
                // Outputs beyond the audio's channels repeat its last one, so mono is heard on
                // every output.
                const auto sourceChannel = juce::jmin (c, channels - 1);
                if (lead > 0)
                    out.clear (c, block.start, lead);
                if (copied > 0)
                    out.copyFrom (c, block.start + lead, *played, sourceChannel, from, copied);
                if (lead + copied < n)
                    out.clear (c, block.start + lead + copied, n - lead - copied);
            }
        }
    }

    // The exchange lets one block post the line, not each block of a long lead-in.
    if (position < 0 && ! loggedNegativePosition.exchange (true))
        AudioThreadLog::Post (negativePositionLine);

    // Advances the member, not the local position, which may have the region start taken off. It
    // moves on even when there was no buffer to play, so the player keeps time.
    playPosition = playPosition.load() + n;
}

//==============================================================================
void AudioMemoryPlayer::StartRecording (int)
{
    {
        // A player that already holds a source, loaded or recorded, keeps it and starts nothing.
        const juce::ScopedLock sl (lock);
        if (sourceBuffer != nullptr)
            return;
    }

    auto buffer = TakeMemoryBuffer();
    {
        const juce::ScopedLock sl (lock);
        sourceBuffer = std::move (buffer);
    }
    recordedLength = 0;
    // The blocks arrive at the engine's rate, so that becomes the rate of the source.
    fileSampleRate = GetEngineSampleRate();
}

void AudioMemoryPlayer::RecordBlock (const Block& block)
{
    if (block.buffer == nullptr || block.count <= 0)
        return;

    {
        const juce::ScopedLock sl (lock);
        if (auto* target = sourceBuffer.get())
        {
            const auto at = recordedLength.load();
            // With 200 frames of room left, a block of 512 stores its first 200 and drops the
            // rest.
            const auto n = juce::jlimit (0, block.count, target->getNumSamples() - at);
            if (n > 0)
            {
                const auto channels = juce::jmin (GetChannelCount(), target->getNumChannels());
                // A block with fewer channels than the recording repeats its last one, so a mono
                // block fills both sides of a stereo recording.
                for (int c = 0; c < channels; ++c)
                    target->copyFrom (c, at, *block.buffer, juce::jmin (c, block.buffer->getNumChannels() - 1), block.start, n);
                recordedLength = at + n;
            }
        }
    }
    // Counts every frame that arrived, including those that found no room, so it can exceed
    // recordedLength.
    recordedFrames = recordedFrames.load() + block.count;
}

void AudioMemoryPlayer::StopRecording (int totalFrames, int missingFrames)
{
    RefAudioSampleBuffer* recording = nullptr;
    {
        const juce::ScopedLock sl (lock);
        recording = sourceBuffer.get();
        const auto recorded = recordedLength.load();
        if (recording == nullptr || recorded <= 0 || recorded >= recording->getNumSamples())
            return;

        // Missing frames are written as silence behind the recorded ones, as far as the buffer has
        // room, instead of playing whatever it held there.
        const auto silence = juce::jlimit (0, recording->getNumSamples() - recorded, missingFrames);
        if (silence > 0)
            recording->clear (recorded, silence);
        recordedLength = recorded + silence;
        // Set before the buffer becomes the played one, because RenderBlock takes its channel
        // count from the trim size.
        recording->SetTrimSize (juce::jmax (1, GetChannelCount()), juce::jmax (0, totalFrames));
        renderedBuffer = recording;   // the old played buffer is none: this player was recording
    }
    ReturnBuffer (recording);
    // Last, when the buffer is in place. Source and render are now the same buffer, so the
    // recording plays as it was made, unstretched.
    SetReady (true);
}

//==============================================================================
bool AudioMemoryPlayer::GetPeakRange (int pixel, double framesPerPixel, float& maxLeft, float& minLeft,
                                      float& maxRight, float& minRight)
{
    // Written as a negated comparison so that a NaN zoom is turned away too.
    if (pixel < 0 || ! (framesPerPixel > 0.0))
        return PeakData::AnswerOutsideTheAudio (pixel, framesPerPixel, maxLeft, minLeft, maxRight, minRight);

    const auto source = GetSourceBuffer();
    if (source == nullptr)
        return false;
    const juce::ScopedReadLock sampleLock (source->GetSampleLock());   // no shrink while it is read
    if (source->getNumChannels() == 0)
        return false;

    auto start = (juce::int64) std::llround (pixel * framesPerPixel);
    if (GetKind() == regionPlayer)
    {
        const auto rate = GetFileSampleRate();
        // Pixels count frames at the file's rate, the region start at the engine's. A start of
        // 96000 at 48 kHz is 88200 in a 44.1 kHz file; it is taken off because the source holds
        // only the region.
        start -= (juce::int64) std::llround (rate / GetEngineSampleRate() * regionStart.load());
    }
    // Zoomed in to 0.25 frames per pixel, a pixel still reads one whole frame.
    const auto count = (juce::int64) juce::jmax (1.0, std::round (framesPerPixel));
    const auto from = juce::jlimit<juce::int64> (0, source->getNumSamples(), start);
    const auto to = juce::jlimit<juce::int64> (0, source->getNumSamples(), start + count);
    // A pixel beside the audio is no failure: the caller's values stay as they were.
    if (to <= from)
        return true;

    // Only widens the range passed in, so the caller must supply the starting values and can
    // gather several sources into one range.
    auto grow = [&] (int channel, float& high, float& low)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (source->getReadPointer (channel, (int) from), (int) (to - from));
        high = juce::jmax (high, range.getEnd());
        low = juce::jmin (low, range.getStart());
    };
    grow (0, maxLeft, minLeft);
    // A mono source leaves the right-hand values untouched.
    if (source->getNumChannels() > 1)
        grow (1, maxRight, minRight);
    return true;
}
