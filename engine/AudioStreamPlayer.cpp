#include "engine/AudioStreamPlayer.h"

#include "app/AudioFormats.h"
#include "app/EngineGlobals.h"
#include "app/OptionsData.h"
#include "engine/AudioFileStreamThread.h"
#include "engine/AudioMemoryRecordingPool.h"
#include "engine/AudioStreamRecorder.h"
#include "engine/AudioThreadLog.h"
#include "platform/Log.h"
#include "platform/Threading.h"

#include <cmath>

namespace
{
// Jumps that land on another trigger without playing a frame; past this many in a row the rest
// of the read goes straight on, as jumps that chase each other would never end.
constexpr int maxJumpsInPlace = 8;
constexpr int stretchStep = 1024;
constexpr int minimumStretchInput = 5120;   // 1024 x the stretch limit: one varispeed step
} // namespace

AudioStreamPlayer::AudioStreamPlayer() : BaseAudioPlayer (streamPlayer)
{
    retiredRecorders.reserve (4);
    Reset();
}

AudioStreamPlayer::~AudioStreamPlayer()
{
    disposing = true;
    // The recorder's thread may be loading the take into this player: it goes first, so that
    // nothing registers this player with the streaming thread again.
    releaseRecorders();
    WithdrawJob();
    unregisterFromStreamThread();
}

void AudioStreamPlayer::unregisterFromStreamThread()
{
    if (auto* thread = GetAudioFileStreamThread())
        thread->Unregister (this);
}

void AudioStreamPlayer::wakeStreamThread()
{
    if (auto* thread = GetAudioFileStreamThread())
        thread->Wake();
}

void AudioStreamPlayer::releaseRecorders()
{
    // The recorder's thread must be done with a recorder before it goes.
    for (auto* r : { recorder.get(), preparedRecorder.get() })
        if (r != nullptr)
            r->Detach();
    for (auto& r : retiredRecorders)
        r->Detach();
    retiredRecorders.clear();
    recorder.reset();
    preparedRecorder.reset();
}

//==============================================================================
void AudioStreamPlayer::Reset()
{
    BaseAudioPlayer::Reset();
    const juce::ScopedLock sl (lock);
    kind = streamPlayer;
    timeStretching = false;
    playPosition = 0;
    stretcherMaxInput = 10000;
    stretchRestart = true;
    currentBuffer = 0;
    readOffset = 0;
    refillRequested = false;
    primed = false;
    restartFrame = 0;
    ++generation;
}

void AudioStreamPlayer::Unload()
{
    unregisterFromStreamThread();
    std::unique_ptr<ResamplingReader> oldReader;
    std::unique_ptr<juce::AudioFormatReader> oldPeakReader;
    {
        const juce::ScopedLock sl (lock);
        ready = false;
        oldReader = std::move (reader);
        varispeed.reset();
        stretcher.reset();
        stretchInput.setSize (0, 0);
        halves[0].setSize (0, 0);
        halves[1].setSize (0, 0);
        bufferSize = 0;
    }
    {
        const juce::ScopedLock sl (peakReaderLock);
        oldPeakReader = std::move (peakReader);
    }
    releaseRecorders();
    SetPeakData (nullptr);
    Reset();
}

void AudioStreamPlayer::Reload()
{
    const auto keptGain = GetGain();
    Load (GetFile(), GetSongTempo(), nullptr);
    // The same gain again, without a ramp.
    gain = keptGain;
    previousGain = keptGain;
}

void AudioStreamPlayer::Load (const juce::File& newFile, double tempo, PeakData* peaks)
{
    jassert (! IsAudioThread());   // opens files and waits for the streaming thread
    SetReady (false);
    loading = true;
    // Off the streaming thread's list before anything it reads changes.
    unregisterFromStreamThread();
    {
        // The stretcher is made for the file's channel count: the next stretched read makes it anew.
        const juce::ScopedLock sl (lock);
        stretcher.reset();
        stretchInput.setSize (0, 0);
    }

    allocateHalves();
    TakeFile (newFile, tempo, peaks);
    setSource (newFile);

    if (! recordingFinished.load())
        if (auto p = GetPeakData())
            p->StartRender (newFile);

    {
        // What the halves held belongs to the previous source.
        const juce::ScopedLock sl (lock);
        restartLocked();
    }
    SetReady (true);
}

void AudioStreamPlayer::TakeGatheredFile (const juce::File& target)
{
    // The stream reads its file while it plays: it must read the copy, not go on with the
    // original, which may be moved, changed or deleted. A take still being written keeps its
    // recorder, which the unload would end; its peaks were made while it was recorded.
    if (! IsRecordingWritten())
    {
        SetFileName (target);
        return;
    }
    UnloadAndLoad (target, recordingFinished.load());
}

void AudioStreamPlayer::allocateHalves()
{
    if (bufferSize != 0)
        return;

    // The random part keeps the refills of many players out of one another's blocks.
    const auto size = juce::jlimit (44100, 128000, GetOptions().read_audio_buffer_size.load())
                      + juce::Random::getSystemRandom().nextInt (4000);
    const juce::ScopedLock sl (lock);
    for (auto& half : halves)
    {
        half.setSize (2, size);
        half.clear();
    }
    bufferSize = size;
}

void AudioStreamPlayer::setSource (const juce::File& newFile)
{
    std::unique_ptr<ResamplingReader> fresh;
    if (auto r = CreateAudioFileReader (newFile))
    {
        const auto rate = r->sampleRate;
        const auto channels = (int) r->numChannels;
        auto* source = new juce::AudioFormatReaderSource (r.release(), true);
        fresh = std::make_unique<ResamplingReader> (source, true);
        fresh->Prepare (rate, channels, GetEngineSampleRate(), 1.0, 0);
    }

    {
        const juce::ScopedLock sl (lock);
        if (reader != nullptr)
            LogLine (setSourceTwiceLine);
        std::swap (reader, fresh);
        readPosition = 0;
    }
    // The old reader closes its file here, outside the lock.
}

bool AudioStreamPlayer::HasAudio() const
{
    const juce::ScopedLock sl (lock);
    return reader != nullptr;
}

bool AudioStreamPlayer::IsStreamPrimed() const
{
    const juce::ScopedLock sl (lock);
    return primed;
}

void AudioStreamPlayer::SetReady (bool isReady)
{
    ready = isReady;
    if (! isReady)
        return;

    loading = false;
    recordingFinished = false;
    // A player made ready by copying another one has its file but no reader yet.
    if (! HasAudio() && GetFile() != juce::File())
    {
        allocateHalves();
        setSource (GetFile());
    }
    if (auto* thread = GetAudioFileStreamThread())
        thread->Register (this);
}

//==============================================================================
void AudioStreamPlayer::restartLocked() noexcept
{
    restartFrame = playPosition.load();
    currentBuffer = 0;
    readOffset = 0;
    refillRequested = false;
    primed = false;
    stretchRestart = true;
    ++generation;
}

void AudioStreamPlayer::RestartStream()
{
    {
        const juce::ScopedLock sl (lock);
        restartLocked();
    }
    wakeStreamThread();
}

void AudioStreamPlayer::OnRatioChanged()
{
    if (HasAudio())
        RestartStream();
}

void AudioStreamPlayer::SetJump (int id, double trigger, double target)
{
    if (jumpList.Set (id, trigger, target))
        RestartStream();
}

void AudioStreamPlayer::RemoveJump (int id)
{
    if (jumpList.Remove (id))
        RestartStream();
}

void AudioStreamPlayer::SetPosition (double beat)
{
    const auto target = BeatsToFrames (beat, GetSongTempo());
    {
        const juce::ScopedLock sl (lock);
        const auto current = playPosition.load();
        if (target == current || ! primed)
            return;

        AudioThreadLog::Post ("setting AudioStreamPlayer position : current sample %d new %d", current, target);
        playPosition = juce::jlimit (0, juce::jmax (0, GetPlayLength()), target);
        restartLocked();
    }
    wakeStreamThread();
}

int AudioStreamPlayer::advanceThroughJumps (int position, int frames, double tempo) const
{
    // The play position follows the same jumps as the reads, at the same frames.
    int done = 0;
    for (int inPlace = 0; done < frames && inPlace < maxJumpsInPlace;)
    {
        JumpList::Jump jump;
        const auto rest = frames - done;
        if (! jumpList.FindJump (position, rest, tempo, jump))
            break;
        const auto toTrigger = JumpList::ToFrame (jump.trigger, tempo) - position;
        inPlace = toTrigger > 0 ? 0 : inPlace + 1;
        done += toTrigger;
        position = JumpList::ToFrame (jump.target, tempo);
    }
    return position + (frames - done);
}

void AudioStreamPlayer::RenderBlock (const Block& block)
{
    if (block.buffer == nullptr || block.count <= 0)
        return;

    auto& out = *block.buffer;
    const auto n = block.count;
    bool wake = false;

    {
        const juce::ScopedLock sl (lock);
        if (bufferSize <= 0)
        {
            out.clear (block.start, n);
            return;
        }

        auto copyOrClear = [&] (int half, int from, int to, int count)
        {
            if (count <= 0)
                return;
            const auto channels = juce::jmin (out.getNumChannels(), halves[half].getNumChannels());
            if (primed)
                for (int c = 0; c < channels; ++c)
                    out.copyFrom (c, block.start + to, halves[half], c, from, count);
            else
                for (int c = 0; c < channels; ++c)
                    out.clear (c, block.start + to, count);
        };

        const auto available = juce::jlimit (0, n, bufferSize - readOffset);
        copyOrClear (currentBuffer, readOffset, 0, available);

        bool restart = false;
        if (available == n)
        {
            readOffset += n;
        }
        else
        {
            const auto remainder = juce::jmin (n - available, bufferSize);
            if (primed && refillRequested)
            {
                // The next half is not back from the disk: the rest of this block stays silent
                // and the stream restarts where the song will be, rather than wait for it.
                underruns.fetch_add (1, std::memory_order_relaxed);
                AudioThreadLog::Post (underrunLine, 0, 0, false);
                for (int c = 0; c < juce::jmin (out.getNumChannels(), halves[0].getNumChannels()); ++c)
                    out.clear (c, block.start + available, n - available);
                restart = true;
            }
            else if (primed)
            {
                currentBuffer = 1 - currentBuffer;
                refillRequested = true;
                wake = true;
                copyOrClear (currentBuffer, 0, available, remainder);
                readOffset = remainder;
            }
            else if (currentBuffer == 0)
            {
                currentBuffer = 1;
                copyOrClear (currentBuffer, 0, available, remainder);
                readOffset = remainder;
            }
            else
            {
                // Both halves went by before the first fill: start again from here.
                copyOrClear (currentBuffer, 0, available, remainder);
                restart = true;
            }
        }

        const auto tempo = IsTimeStretching() ? GetSongTempo() : GetOriginalTempo();
        playPosition = advanceThroughJumps (playPosition.load(), n, tempo);

        if (restart)
        {
            restartLocked();
            wake = true;
        }
    }

    if (wake)
        wakeStreamThread();
}

//==============================================================================
bool AudioStreamPlayer::NeedsRefill()
{
    const juce::ScopedLock sl (lock);
    return reader != nullptr && (refillRequested || ! primed);
}

void AudioStreamPlayer::FillBuffers()
{
    if (! IsReady())
        return;

    juce::uint32 startedAt;
    bool priming;
    int target = 0;
    int start = 0;
    {
        const juce::ScopedLock sl (lock);
        if (reader == nullptr || bufferSize <= 0)
            return;
        startedAt = generation;
        priming = ! primed;
        if (priming)
        {
            start = restartFrame;
            if (IsTimeStretching())
                start = (int) std::lround ((double) start / GetStretchRatio());
        }
        else if (refillRequested)
        {
            target = 1 - currentBuffer;
        }
        else
        {
            return;
        }
    }

    if (priming)
    {
        readPosition = start;
        seekReader (start);
        fill (halves[0]);
        fill (halves[1]);

        const juce::ScopedLock sl (lock);
        if (generation == startedAt)
        {
            primed = true;
            // While it waited the audio thread may have moved on into the second half; the first
            // then needs the audio that follows.
            refillRequested = currentBuffer == 1;
        }
    }
    else
    {
        fill (halves[target]);

        const juce::ScopedLock sl (lock);
        if (generation == startedAt)
            refillRequested = false;
    }
    readyEvent.signal();
}

void AudioStreamPlayer::fill (juce::AudioBuffer<float>& half)
{
    half.clear();
    // At a stretch and pitch of exactly 1 a stretcher would only smear the file: it plays as it is.
    const auto unity = (float) GetStretchRatio() == 1.0f && (float) GetPitchRatio() == 1.0f;
    if (! IsTimeStretching() || (IsPreservePitch() && unity))
        readSource (half, 0, bufferSize);
    else if (! IsPreservePitch())
        readVarispeed (half, 0, bufferSize);
    else
        readStretched (half, 0, bufferSize);
}

void AudioStreamPlayer::seekReader (int position)
{
    // The reader keeps its queued samples when asked for the frame its file is already at, but
    // those samples come before that frame: they are dropped first.
    const auto sourceFrame = (juce::int64) std::llround ((double) position * reader->GetRatio());
    if (reader->GetSourcePosition() == sourceFrame && reader->GetResampler().GetAvailable() > 0)
        reader->GetResampler().Clear();
    reader->SetPosition (position);
}

void AudioStreamPlayer::readSource (juce::AudioBuffer<float>& buffer, int start, int count)
{
    // Jumps count in beats of the source at the original tempo, from the read position.
    const auto tempo = GetOriginalTempo();
    for (int inPlace = 0; count > 0;)
    {
        JumpList::Jump jump;
        if (inPlace >= maxJumpsInPlace || ! jumpList.FindJump (readPosition, count, tempo, jump))
        {
            reader->GetNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, start, count));
            readPosition += count;
            return;
        }

        const auto toTrigger = JumpList::ToFrame (jump.trigger, tempo) - readPosition;
        inPlace = toTrigger > 0 ? 0 : inPlace + 1;
        if (toTrigger > 0)
            reader->GetNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, start, toTrigger));
        start += toTrigger;
        count -= toTrigger;
        readPosition = JumpList::ToFrame (jump.target, tempo);
        seekReader (readPosition);
    }
}

void AudioStreamPlayer::prepareStretcher()
{
    {
        const juce::ScopedLock sl (lock);
        stretcherMaxInput = stretchStep;
        stretcher.reset();
        stretchInput.setSize (0, 0);

        const auto channels = GetChannelCount();
        stretcher = TimeStretcher::Create (stretchStep, channels, GetEngineSampleRate(), 0);
        if (stretcher != nullptr)
        {
            stretcher->GetInputFramesNeeded (stretchStep);
            stretcherMaxInput = stretcher->GetMaxInputFramesNeeded (1.0f / (float) stretchLimit, (float) stretchLimit);
        }
        // Never below one varispeed step, so that those reads fit even without a stretcher.
        stretchInput.setSize (juce::jlimit (1, 2, channels), juce::jmax (minimumStretchInput, stretcherMaxInput));
        stretchInput.clear();
    }
    SetSongTempo (GetSongTempo());
}

void AudioStreamPlayer::readStretched (juce::AudioBuffer<float>& buffer, int start, int count)
{
    if (stretcher == nullptr || stretchInput.getNumSamples() == 0)
        prepareStretcher();
    if (stretcher == nullptr || stretchInput.getNumSamples() == 0)
        return;   // more channels than a stretcher takes: the half stays silent

    bool restart;
    {
        const juce::ScopedLock sl (lock);
        restart = stretchRestart;
        stretchRestart = false;
    }

    if (restart)
    {
        stretcher->Reset();
        stretcher->SetStretchPitchFactor ((float) GetStretchRatio(), (float) GetPitchRatio());
    }
    previousStretchRatio = GetStretchRatio();
    previousPitchRatio = GetPitchRatio();

    const auto channels = stretcher->GetNumChannels();
    const float* in[2] = { stretchInput.getReadPointer (0), stretchInput.getReadPointer (channels - 1) };
    for (int done = 0; done < count;)
    {
        const auto step = juce::jmin (stretchStep, count - done);
        const auto needed = juce::jlimit (0, stretchInput.getNumSamples(), stretcher->GetInputFramesNeeded (step));
        if (needed > 0)
        {
            stretchInput.clear (0, needed);
            readSource (stretchInput, 0, needed);
        }
        float* out[2] = { buffer.getWritePointer (0, start + done),
                          buffer.getWritePointer (juce::jmin (channels - 1, buffer.getNumChannels() - 1), start + done) };
        stretcher->ProcessData (in, needed, out, step);
        done += step;
    }

    // A restart begins softly: the stretcher starts cold where the stream jumped.
    if (restart)
    {
        const auto fade = juce::jmin (count, (int) std::lround (GetEngineSampleRate() / 512.0));
        for (int c = 0; c < juce::jmin (channels, buffer.getNumChannels()) && fade > 0; ++c)
            buffer.applyGainRamp (c, start, fade, 0.0f, 1.0f);
    }

    // A mono file feeds both sides.
    if (channels == 1)
        for (int c = 1; c < buffer.getNumChannels(); ++c)
            buffer.copyFrom (c, start, buffer, 0, start, count);
}

void AudioStreamPlayer::readVarispeed (juce::AudioBuffer<float>& buffer, int start, int count)
{
    if (stretchInput.getNumSamples() == 0)
        prepareStretcher();

    bool restart;
    {
        const juce::ScopedLock sl (lock);
        if (varispeed == nullptr)
        {
            varispeed = std::make_unique<ResamplerPro>();
            stretchRestart = true;
        }
        restart = stretchRestart;
        stretchRestart = false;
    }

    const auto ratio = GetStretchRatio();
    const auto channels = juce::jlimit (1, 2, stretchInput.getNumChannels());
    const auto rate = GetEngineSampleRate();
    if (restart)
    {
        previousStretchRatio = ratio;
        previousPitchRatio = GetPitchRatio();
        varispeed->Configure (channels, rate, stretchStep, rate * ratio, (int) std::lround (ratio * stretchStep));
    }

    const auto inputFrames = juce::jlimit (1, stretchInput.getNumSamples(), (int) std::lround (stretchStep / ratio));
    const float* in[2] = { stretchInput.getReadPointer (0), stretchInput.getReadPointer (channels > 1 ? 1 : 0) };
    for (int done = 0; done < count;)
    {
        const auto step = juce::jmin (stretchStep, count - done);
        for (int rounds = 0; varispeed->GetAvailable() <= step && rounds < 64; ++rounds)
        {
            readSource (stretchInput, 0, inputFrames);
            varispeed->WriteAndProcess (in, channels, inputFrames);
        }
        float* outPointers[2] = { buffer.getWritePointer (0, start + done),
                                  buffer.getWritePointer (juce::jmin (1, buffer.getNumChannels() - 1), start + done) };
        varispeed->Read (outPointers, channels, step);
        done += step;
    }

    // A mono file feeds both sides.
    if (channels == 1)
        for (int c = 1; c < buffer.getNumChannels(); ++c)
            buffer.copyFrom (c, start, buffer, 0, start, count);
}

//==============================================================================
void AudioStreamPlayer::StartRecording (int channels)
{
    // Each take has a recorder of its own. One prepared beforehand costs the audio thread
    // nothing; without one it is made here, which allocates and waits for the recorder
    // thread's pass.
    auto next = std::move (preparedRecorder);
    if (next != nullptr)
        next->SetChannelCount (channels);
    else
        next = std::make_unique<AudioStreamRecorder> (channels);

    // The previous take may still be being written: it finishes on its own and goes off the
    // audio thread.
    if (recorder != nullptr)
    {
        if (retiredRecorders.size() < retiredRecorders.capacity())
            retiredRecorders.push_back (std::move (recorder));
        else
            recorder->Detach();
    }
    recorder = std::move (next);
}

void AudioStreamPlayer::PrepareRecorder()
{
    jassert (! IsAudioThread());
    if (preparedRecorder == nullptr)
        preparedRecorder = std::make_unique<AudioStreamRecorder> (2);
    // The peaks the take's blocks add to, so that its first block takes none from the pool.
    if (GetPeakData() == nullptr)
        SetPeakData (TakePeakData().get());
}

bool AudioStreamPlayer::IsRecordingWritten() const
{
    if (recorder != nullptr && ! recorder->IsFinished())
        return false;
    for (auto& r : retiredRecorders)
        if (! r->IsFinished())
            return false;
    return true;
}

juce::File AudioStreamPlayer::GetRecordingFile() const
{
    return recorder != nullptr ? recorder->GetFile() : GetFile();
}

void AudioStreamPlayer::RecordBlock (const Block& block)
{
    if (recorder == nullptr || block.buffer == nullptr || block.count <= 0)
        return;
    recorder->Write (*block.buffer, block.start, block.count);
    recordedFrames = recordedFrames.load() + block.count;
}

void AudioStreamPlayer::StopRecording (int, int missingFrames)
{
    if (recorder == nullptr)
        return;
    recordingFinished = true;
    // The file is taken first: once told to finish, the recorder's thread may load the take
    // into this player before this returns.
    SetFileName (recorder->GetFile());
    recorder->Finish (this, missingFrames);
    recordedFrames = recordedFrames.load() + juce::jmax (0, missingFrames);
}

bool AudioStreamPlayer::GetRecordingFailure (juce::File& failedFile, juce::String& reason) const
{
    // The audio thread swaps the recorder only under the server lock, which the caller holds.
    if (recorder == nullptr || ! recorder->HasFailed())
        return false;
    failedFile = recorder->GetFile();
    reason = recorder->GetFailure();
    return true;
}

int AudioStreamPlayer::GetDroppedRecordingFrames() const
{
    // As for the failure: the caller's server lock keeps the recorder in place.
    return recorder != nullptr ? recorder->GetDroppedFrames() : 0;
}

bool AudioStreamPlayer::IsRecordingBehind() const
{
    return recorder != nullptr && recorder->IsFlushPending();
}

void AudioStreamPlayer::OnRecordingFinished (const juce::File& recorded)
{
    if (disposing.load())
        return;

    Load (recorded, GetSongTempo(), nullptr);
    if (auto p = GetPeakData())
        if (p->GetPeakCount() == 0 && ! p->IsRendering())
            p->StartRender (recorded);
}

//==============================================================================
bool AudioStreamPlayer::GetPeakRange (int pixel, double framesPerPixel, float& maxLeft, float& minLeft,
                                      float& maxRight, float& minRight)
{
    if (pixel < 0 || ! (framesPerPixel > 0.0))
        return PeakData::AnswerOutsideTheAudio (pixel, framesPerPixel, maxLeft, minLeft, maxRight, minRight);

    const juce::ScopedLock sl (peakReaderLock);
    if (peakReader == nullptr)
        peakReader = CreateAudioFileReader (GetFile());
    if (peakReader == nullptr)
        return false;

    const auto start = (juce::int64) std::llround (pixel * framesPerPixel);
    const auto count = (juce::int64) juce::jmax (1.0, std::round (framesPerPixel));
    juce::Range<float> ranges[2];
    peakReader->readMaxLevels (start, count, ranges, juce::jmin (2, (int) peakReader->numChannels));
    const auto& right = ranges[peakReader->numChannels > 1 ? 1 : 0];
    maxLeft = ranges[0].getEnd();
    minLeft = ranges[0].getStart();
    maxRight = right.getEnd();
    minRight = right.getStart();
    return true;
}
