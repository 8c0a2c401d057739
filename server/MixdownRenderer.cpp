/*
 * Renders the song to audio files on a pool thread by calling the engine block by block.
 * StartRender checks the request, claims the busy flag and queues the job; runJob picks the path
 * for the mode, and every path ends in RenderToFile, which sets up playback, renders, trims the
 * latency and puts the song's state back. Stems and freezing wrap it in changes to routing, gain
 * and view that they undo afterwards. Song access goes through short server lock scopes that are
 * released between blocks. A stop is polled through shouldExit, and Finish then frees the object
 * for the next render.
 */
#include "server/MixdownRenderer.h"

#include "app/EngineGlobals.h"
#include "app/FileHelpers.h"
#include "app/NumericHelpers.h"
#include "app/WorkerThreadPool.h"
#include "engine/AudioFileStreamThread.h"
#include "engine/AudioInterfaceProcessor.h"
#include "platform/Log.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace
{
constexpr int outputBufferBytes = 32768;
constexpr int streamStopTimeoutMs = 2000;
constexpr int yieldEveryMs = 500, yieldForMs = 40;

// The largest absolute sample value over all channels of the range, compared with the silence
// threshold to find the end of a tail.
float peakOf (const juce::AudioBuffer<float>& buffer, int start, int count)
{
    float peak = 0.0f;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        peak = juce::jmax (peak, buffer.getMagnitude (c, start, count));
    return peak;
}

// JUCE compares extensions without regard to case, so "Mix.WAV" passes too.
bool isWav (const juce::File& f) { return f.hasFileExtension (".wav"); }
bool isOgg (const juce::File& f) { return f.hasFileExtension (".ogg"); }

/** A stem's file in the folder: one legal name, never a way out of the folder. */
juce::File stemFile (const juce::File& folder, int index, const juce::String& songName, const juce::String& trackName)
{
    auto name = juce::File::createLegalFileName (juce::String (index + 1) + " " + songName + " " + trackName + ".wav");
    // One pass is not enough: "a...b" becomes "a..b" after the first and "a.b" after the second.
    while (name.contains (".."))
        name = name.replace ("..", ".");
    return folder.getChildFile (name);
}
} // namespace

MixdownRenderer::MixdownRenderer() : juce::ThreadPoolJob (jobName)
{
    finished.signal();   // idle until a render is queued
}

MixdownRenderer::~MixdownRenderer()
{
    Cancel();
}

// The exit flag is set before the job is removed, so a running render sees it at its next check
// and ends by itself. The final wait has no time limit, which makes it certain that the job no
// longer uses this object when the destructor returns. The caller must not hold the server lock
// here, because the render needs it to reach its end.
void MixdownRenderer::Cancel()
{
    signalJobShouldExit();
    if (auto* pool = GetWorkerThreadPool())
        pool->RemoveJob (this);
    // A render taken off the queue before it ran never finishes by itself: waiting for it
    // would hang the caller.
    if (busy.load() && ! isRunning())
        Finish();
    finished.wait (-1);
}

bool MixdownRenderer::WaitForEnd (int timeoutMs) const
{
    return finished.wait (timeoutMs);
}

juce::String MixdownRenderer::GetLastError() const
{
    const juce::ScopedLock sl (resultLock);
    return lastError;
}

juce::StringArray MixdownRenderer::GetWrittenFiles() const
{
    const juce::ScopedLock sl (resultLock);
    return writtenFiles;
}

// Only the first error of a render is kept for GetLastError, as later ones are often its
// consequences; each one is still logged.
void MixdownRenderer::Fail (const juce::String& text)
{
    LogLine (text);
    const juce::ScopedLock sl (resultLock);
    if (lastError.isEmpty())
        lastError = text;
}

//==================================================================================================
juce::String MixdownRenderer::StartRender (int newMode, AudioInterfaceProcessor* newEngine, SongData* newSong,
                                           const juce::String& fileName, double start, double end, int, bool withTail,
                                           bool keepPartial)
{
    if (newEngine == nullptr || newSong == nullptr)
        return "There is no song to render";
    if (newMode < 1 || newMode > 4)
        return "Unknown mixdown mode " + juce::String (newMode);

    // Modes 3 and 4 make up their own file names, so the target is checked for modes 1 and 2 only.
    if (newMode == 1 || newMode == 2)
    {
        if (! juce::File::isAbsolutePath (fileName))
            return "Cannot render to \"" + fileName + "\": not a full path";
        const juce::File target (fileName);
        if (newMode == 1)
        {
            if (! isWav (target) && ! isOgg (target))
                return "Cannot render to " + target.getFileName() + ": only .wav and .ogg files can be written";
            if (! target.getParentDirectory().isDirectory())
                return "Cannot render to " + target.getFullPathName() + ": the folder does not exist";
            if (target.isDirectory())
                return "Cannot render to " + target.getFullPathName() + ": it is a folder";
        }
        else if (! target.isDirectory())
            return "Cannot render the tracks to " + target.getFullPathName() + ": it is not a folder";
    }

    auto* pool = GetWorkerThreadPool();
    if (pool == nullptr)
        return "The worker pool is not running";
    // The exchange claims the renderer in one atomic step, so of two calls at the same time just
    // one gets through. It stands after all the checks because a refusal below it would leave busy
    // set with no job to clear it.
    if (busy.exchange (true))
        return "A mixdown is already running";

    // A job that has just finished may still be on its way out of the pool, which would not
    // take it again.
    pool->RemoveJob (this);

    mode = newMode;
    engine = newEngine;
    song = newSong;
    file = fileName;
    startBeat = start;
    // An end before the start gives an empty range instead of a negative one.
    endBeat = juce::jmax (start, end);
    tail = withTail;
    keepPartialFile = keepPartial;
    stopped = false;
    {
        const juce::ScopedLock sl (resultLock);
        lastError.clear();
        writtenFiles.clear();
    }
    // The reset has to come before the job is queued. Done afterwards, it could wipe out the
    // signal of a job that had already ended, and a waiter would then hang.
    finished.reset();
    pool->AddJob (this, "Rendering Song", true, true, false);
    return {};
}

juce::ThreadPoolJob::JobStatus MixdownRenderer::runJob()
{
    // Decaying reverbs and filters run into denormal numbers, which can slow the processing down
    // badly.
    const juce::ScopedNoDenormals noDenormals;
    lastYield = juce::Time::getMillisecondCounter();

    switch (mode)
    {
        case 1: RenderToFile (juce::File (file), startBeat, endBeat, tail, false); break;
        case 2: RenderStems(); break;
        case 3:
        {
            int selected = -1;
            {
                // The lock covers just the lookup of the selection; FreezeTrack takes it again for
                // its own work.
                const ScopedServerLock sl;
                selected = song->GetSelectedChildIndex();
            }
            FreezeTrack (selected);
            break;
        }
        case 4: FreezeAllTracks(); break;
        default: break;
    }

    Finish();
    return jobHasFinished;
}

void MixdownRenderer::Finish()
{
    {
        // Letting go of the song may delete it if this was the last reference, so it happens under
        // the server lock.
        const ScopedServerLock sl;
        song = nullptr;
    }
    engine = nullptr;
    // busy is cleared before the signal, so a thread woken by finished already sees IsRendering
    // return false.
    busy = false;
    finished.signal();
}

// Call this without the server lock: the message thread may need that lock to get through its
// pending work, and the pause would then be wasted.
void MixdownRenderer::Yield()
{
    const auto now = juce::Time::getMillisecondCounter();
    // The unsigned difference stays right when the millisecond counter wraps: from 4294967000 to
    // 300 it is 596, which is over 500 and so due for a pause. The callback below shares ownership
    // of the event because it may run after the wait has timed out and this call has returned.
    if (now - lastYield > (juce::uint32) yieldEveryMs)
    {
        // The pause is the message thread's: it ends once that thread has come round to a
        // message posted now, so an idle program loses no render time and a busy one still gets
        // up to the whole pause. Without a message loop it is the plain pause.
        auto turn = std::make_shared<juce::WaitableEvent>();
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr
            && juce::MessageManager::callAsync ([turn] { turn->signal(); }))
            turn->wait (yieldForMs);
        else
            juce::Thread::sleep (yieldForMs);
        lastYield = juce::Time::getMillisecondCounter();
    }
}

bool MixdownRenderer::RenderOneBlock (juce::AudioBuffer<float>& block)
{
    block.clear();
    // The server lock for this block only: the message thread edits the song between blocks.
    const ScopedServerLock sl;
    engine->ProcessBlock (nullptr, 0, 0, block.getArrayOfWritePointers(), block.getNumChannels(), block.getNumSamples(), true);
    return true;
}

// Runs the engine and throws its output away until reverbs and echoes have died down. Quiet counts
// only after minimumTail, so a gap between two echoes does not end it early, and maximumTail
// bounds a sound that never fades. At 44100 Hz with blocks of 512, the first block that can end it
// is number 345, at about 4.005 seconds. Returns false when a stop cut it short.
bool MixdownRenderer::FlushTails()
{
    const int blockSize = GetEngineBlockSize();
    const double rate = GetEngineSampleRate();
    juce::AudioBuffer<float> block (2, blockSize);
    double seconds = 0.0;
    while (! shouldExit())
    {
        if (onBlock)
            onBlock (0, 0);
        RenderOneBlock (block);
        seconds += blockSize / rate;
        if (seconds >= maximumTail || (seconds > minimumTail && peakOf (block, 0, blockSize) < threshold))
            return true;
        Yield();
    }
    return false;
}

//==================================================================================================
bool MixdownRenderer::RenderToFile (const juce::File& target, double start, double end, bool withTail, bool useSelectedScene)
{
    // Returns true only for a complete file. A stopped render returns false even when its partial
    // file was kept, so the freeze code does not switch to it.
    if (song == nullptr || engine == nullptr)
        return false;

    if (! isWav (target) && ! isOgg (target))
    {
        Fail ("Cannot render to " + target.getFileName() + ": only .wav and .ogg files can be written");
        return false;
    }

    // Rendered beside the target, which it replaces only once complete.
    const auto temp = target.getParentDirectory().getNonexistentChildFile (
        "." + target.getFileNameWithoutExtension() + "-rendering", target.getFileExtension(), false);
    auto stream = std::make_unique<juce::FileOutputStream> (temp, outputBufferBytes);
    if (stream->failedToOpen())
    {
        Fail ("Cannot write " + target.getFullPathName() + ": " + stream->getStatus().getErrorMessage());
        // The stream is closed before the delete, since some systems refuse to delete an open
        // file.
        stream.reset();
        temp.deleteFile();
        return false;
    }

    if (auto* pool = GetWorkerThreadPool())
        pool->SetProgressText (mode <= 2 ? "Rendering " + target.getFileNameWithoutExtension() : juce::String ("Freezing"));

    const double rate = GetEngineSampleRate();
    std::unique_ptr<juce::AudioFormatWriter> writer;
    if (isWav (target))
        writer.reset (juce::WavAudioFormat().createWriterFor (stream.get(), rate, 2, 24, {}, 0));
    else
    {
        juce::OggVorbisAudioFormat ogg;
        // The quality is an index into the format's own list of options, here the third from the
        // end.
        writer.reset (ogg.createWriterFor (stream.get(), rate, 2, 24, {}, ogg.getQualityOptions().size() - 3));
    }
    // When no writer is created, the stream still belongs to this function, which closes it and
    // removes the temporary file.
    if (writer == nullptr)
    {
        Fail ("Cannot write " + target.getFullPathName() + ": the audio format refused the file");
        stream.reset();
        temp.deleteFile();
        return false;
    }
    stream.release();   // the writer owns it now

    // From here on the function must not return before the clean-up after the loop, which lifts
    // the bypass, resumes streaming and restores the loop setting.
    engine->SetEngineBypassed (true);

    int blockSize = 0, latency = 0;
    juce::int64 startFrame = 0, endFrame = 0;
    bool savedLoop = true, clipView = false;
    {
        const ScopedServerLock sl;
        blockSize = GetEngineBlockSize();
        // The latency is taken from the song for each file, since it can differ between the whole
        // mix and a single track.
        latency = song->ApplyDelayCompensation();
        const double tempo = song->GetTempo();
        startFrame = BeatsToSamples (start, tempo, rate);
        endFrame = BeatsToSamples (end, tempo, rate);
        song->ResetTrackState();
    }

    const juce::int64 length = juce::jmax ((juce::int64) 0, endFrame - startFrame);
    // With a 10 second range at 48000 Hz, length is 480000, tailFrom 672000 (4 seconds later) and
    // outputEnd 960000 (10 seconds later). Without a tail the output ends at length exactly.
    const juce::int64 tailFrom = length + (juce::int64) std::llround (minimumTail * rate);
    juce::int64 outputEnd = length + (withTail ? (juce::int64) std::llround (maximumTail * rate) : 0);

    // Sound left in the effects from earlier playback or from the previous file would otherwise
    // run into the start of this one.
    FlushTails();
    {
        const ScopedServerLock sl;
        // A song still playing (a stop asked for waits for the next block) starts afresh.
        if (song->IsPlaying())
            song->Stop();
        song->SetPlayStartMarker (start);
        song->SetPlayPosition (start);
        // Looping is off during the render, as the position would otherwise jump back at the
        // loop's end instead of running on to the end of the range. The old setting is put back
        // after the loop.
        savedLoop = song->GetLoop();
        song->SetLoop (false);
    }
    juce::Thread::sleep (50);

    {
        const ScopedServerLock sl;
        // The view decides what is rendered: clips in the clip view, the timeline otherwise. It is
        // remembered because a clip performance begun here also has to be ended.
        clipView = song->IsClipViewShown();
        if (clipView)
            song->BeginClipPerformance (useSelectedScene);
        else
            song->Play (false);
    }

    // The render thread refills the streaming players itself, after every block.
    auto* streaming = GetAudioFileStreamThread();
    // Rendering outruns real time, so a background thread could fall behind and leave gaps. The
    // thread is suspended before the players are moved to the start position, and their callbacks
    // are served once before the first block so that it has data.
    if (streaming != nullptr)
        streaming->SuspendStreaming (streamStopTimeoutMs);
    {
        const ScopedServerLock sl;
        song->PrepareStreamingPlayers (start);
    }
    if (streaming != nullptr)
        streaming->ServeCallbacks();

    // Kept frames are gathered over up to 50 blocks and written in one go, for example 25600
    // frames with blocks of 512.
    const int accumulatorSize = accumulatorBlocks * blockSize;
    juce::AudioBuffer<float> block (2, blockSize), accumulator (2, accumulatorSize);
    accumulator.clear();
    int accumulated = 0;
    juce::int64 rendered = 0, written = 0;   // engine frames rendered, output frames written
    bool writeFailed = false, wasStopped = false;

    BeginWorkerSubSteps ((int) (endFrame / accumulatorSize));

    while (written < outputEnd)
    {
        // With a latency of 700 and blocks of 512, the first block starts at output frame -700 and
        // is dropped whole (from is 512). The second starts at -188 and is kept from its frame 188
        // on, which gives 324 frames. File frame 0 is thus engine frame 700.
        const juce::int64 outputStart = rendered - latency;   // output frame of the block's first frame
        if (onBlock)
            onBlock (1, juce::jmax ((juce::int64) 0, outputStart));
        RenderOneBlock (block);
        if (streaming != nullptr)
            streaming->ServeCallbacks();
        rendered += blockSize;

        // The first L frames are the plug-ins' delay, not the song.
        const int from = (int) juce::jlimit ((juce::int64) 0, (juce::int64) blockSize, -outputStart);
        // The tail may end only with a block that lies wholly past the minimum tail. That quiet
        // block is still written, and outputEnd moves to its last frame, so the loop finishes on
        // this pass.
        if (withTail && from == 0 && outputStart >= tailFrom && peakOf (block, 0, blockSize) < threshold)
            outputEnd = juce::jmin (outputEnd, outputStart + blockSize);

        // The upper limit cuts the last block at the end of the range: with outputEnd 1000 and a
        // block starting at 512, 488 frames are kept. During the latency the count is 0.
        const int count = (int) juce::jlimit ((juce::int64) 0, (juce::int64) (blockSize - from), outputEnd - (outputStart + from));
        for (int c = 0; c < 2; ++c)
            accumulator.copyFrom (c, accumulated, block, c, from, count);
        accumulated += count;

        const bool reachedEnd = written + accumulated >= outputEnd;
        const bool stopRequested = shouldExit();
        // One more block adds at most blockSize frames, so writing as soon as a full block might
        // not fit keeps the copy above within the accumulator. The end and a stop also write what
        // is left over.
        if (accumulated + blockSize > accumulatorSize || reachedEnd || stopRequested)
        {
            if (accumulated > 0 && ! writer->writeFromAudioSampleBuffer (accumulator, 0, accumulated))
            {
                Fail ("Cannot write " + target.getFullPathName() + ": the disk refused the audio");
                // Leaving by break rather than return lets the clean-up below run after a disk
                // error as well.
                writeFailed = true;
                break;
            }
            written += accumulated;
            accumulated = 0;

            // A stop is acted on only after the gathered audio has been written, so a kept partial
            // file reaches up to the stop.
            if (stopRequested)
            {
                wasStopped = true;
                if (auto* pool = GetWorkerThreadPool())
                    pool->SetProgressText ("Stopping");
                const ScopedServerLock sl;
                // A stop in mid-song leaves notes sounding in the instruments, and they have to be
                // released.
                song->AllNotesOff();
                break;
            }
            AdvanceWorkerSubStep();
            // Progress and the pause come once per write, not once per block, and with no lock
            // held.
            Yield();
        }
    }

    {
        const ScopedServerLock sl;
        song->ResetTrackState();
    }
    // Without a tail the effects may still be ringing at the end of the range, and that sound is
    // drained before the engine is heard again. After a stop FlushTails would return at once
    // anyway.
    if (! withTail && ! wasStopped)
        FlushTails();
    {
        const ScopedServerLock sl;
        song->SetLoop (savedLoop);
        if (clipView)
            song->EndClipPerformance();
    }
    if (streaming != nullptr)
        streaming->ResumeStreaming();
    engine->SetEngineBypassed (false);

    // Closing the writer completes the file, so it must come before the file is moved or deleted.
    writer.reset();   // closes the file

    if (writeFailed || (wasStopped && ! keepPartialFile))
    {
        temp.deleteFile();
        if (wasStopped)
            stopped = true;
        return false;
    }
    if (! temp.replaceFileIn (target))
    {
        Fail ("Cannot replace " + target.getFullPathName());
        temp.deleteFile();
        return false;
    }

    {
        const juce::ScopedLock sl (resultLock);
        writtenFiles.add (target.getFullPathName());
    }
    // The partial file has replaced the target and is listed as written, but the stop is still
    // reported.
    if (wasStopped)
        stopped = true;
    return ! wasStopped;
}

//==================================================================================================
void MixdownRenderer::RenderStems()
{
    const juce::File folder (file);
    if (! folder.isDirectory())
        return;

    RackData::Ptr master;
    double savedGain = 1.0;
    int count = 0;
    bool clipView = false;
    juce::String songName;
    {
        const ScopedServerLock sl;
        // The master rack is set to unity gain so that its level is not part of the stems.
        master = song->GetRackBank()->GetMasterRack();
        if (master != nullptr)
        {
            savedGain = master->GetGain();
            master->SetGain (1.0);
        }
        count = song->GetCount();
        clipView = song->IsClipViewShown();
        songName = song->GetName();
    }

    ResetWorkerProgress (count);
    for (int i = 0; i < count && ! shouldExit() && ! stopped; ++i)
    {
        juce::File target;
        {
            const ScopedServerLock sl;
            auto* track = song->GetTrack (i);
            // Muted tracks, the master track and tracks with nothing to play in the current view
            // get no file. A send track qualifies even without patterns, since its sound comes
            // from other tracks.
            const bool eligible = track != nullptr && ! track->GetMute() && ! track->IsMasterTrack()
                                  && ((clipView ? track->HasClipPatterns() : track->GetCount() > 0) || track->IsSendTrack());
            if (eligible)
            {
                // The number is the track's position, so skipped tracks leave gaps: with the
                // second track muted, the files start with 1 and 3. It also keeps tracks of the
                // same name apart.
                target = stemFile (folder, i, songName, track->GetName());
                song->RenderTrackAlone (i);
                song->RouteRenderTo (i, true);
            }
        }

        if (target != juce::File())
        {
            // The result is not checked: after a failed stem the routing is put back and the next
            // track follows, while a stop ends the loop through its condition.
            RenderToFile (target, startBeat, endBeat, tail, false);
            const ScopedServerLock sl;
            song->RouteRenderTo (i, false);
            song->RenderTrackAlone (-1);
        }
        AdvanceWorkerProgress();
    }

    // Reached after a stop too, so the master gain comes back in every case.
    const ScopedServerLock sl;
    if (master != nullptr)
        master->SetGain (savedGain);
}

bool MixdownRenderer::FreezeTrack (int index)
{
    // These references keep the track and its rack alive while the lock is released between blocks
    // and the song can be edited.
    TrackData::Ptr track;
    RackData::Ptr rack;
    double gain = 1.0, pan = 0.0, lowCut = 0.0, highCut = 1.0, lastEnd = 0.0;
    bool wasTimeline = true, hasPatterns = false;
    juce::String songPath;
    {
        const ScopedServerLock sl;
        track = song->GetTrack (index);
        rack = track != nullptr ? track->GetOutputRack() : nullptr;
        if (track == nullptr || rack == nullptr || track->IsSendTrack() || track->IsMasterTrack() || track->IsFrozen())
        {
            Fail ("This track cannot be frozen");
            return false;
        }
        wasTimeline = song->IsTimelineViewShown();
        song->RenderTrackAlone (index);
        // Gain, pan and filters are saved and set to neutral values, so that they do not become
        // part of the frozen files. They are restored once the renders are over, and nothing in
        // between may return early.
        gain = rack->GetGain();
        pan = rack->GetPan();
        lowCut = rack->GetFilterLowCut();
        highCut = rack->GetFilterHighCut();
        rack->SetGain (1.0);
        rack->SetPan (0.0);
        rack->SetFilterLowCut (0.0);
        rack->SetFilterHighCut (1.0);
        hasPatterns = track->GetCount() > 0;
        lastEnd = track->GetLastPatternEnd();
        songPath = song->GetFilePath();
    }

    // An empty file name means that there is no timeline part to freeze; complete then stays true
    // and just the clips are handled.
    juce::File frozenFile;
    bool complete = true;
    if (hasPatterns && lastEnd > 0.0)
    {
        {
            const ScopedServerLock sl;
            song->ShowTimelineView();
        }
        frozenFile = juce::File (MakeRecordingFileName ("FrozenTrack", songPath));
        // A name that is not a full path counts as a failure and nothing is rendered. The range
        // runs from beat 0 to the end of the last pattern, plus the tail.
        complete = juce::File::isAbsolutePath (frozenFile.getFullPathName())
                   && RenderToFile (frozenFile, 0.0, lastEnd, true, false);
    }

    int slots = 0;
    {
        const ScopedServerLock sl;
        // RenderToFile looks at the view shown to choose between clips and timeline, so the switch
        // has to come before the clip renders.
        song->ShowClipView();
        slots = track->GetClipSlotCount();
    }
    for (int scene = 0; scene < slots && ! shouldExit() && ! stopped; ++scene)
    {
        ClipPatternData::Ptr clip;
        double length = 0.0;
        {
            const ScopedServerLock sl;
            clip = track->GetClipPattern (scene);
            if (clip == nullptr || clip->IsFrozen())
                continue;
            length = clip->GetLoopLength();
            // The last argument of RenderToFile below makes it play the selected scene, so this
            // clip's scene is selected first.
            song->GetClipSceneList()->SetSelectedChild (scene);
        }
        const juce::File clipFile (MakeRecordingFileName ("FrozenPattern", songPath));
        // Two passes of the loop are rendered without a tail: a 4 beat clip gives beats 0 to 8,
        // and its second pass starts with whatever still rings from the first. On failure or a
        // stop the file is deleted, including a partial one that RenderToFile kept.
        if (length > 0.0 && RenderToFile (clipFile, 0.0, 2.0 * length, false, true))
        {
            const ScopedServerLock sl;
            clip->Freeze (clipFile, true);
        }
        else
            clipFile.deleteFile();
        AdvanceWorkerProgress();
    }

    {
        const ScopedServerLock sl;
        rack->SetGain (gain);
        rack->SetPan (pan);
        rack->SetFilterLowCut (lowCut);
        rack->SetFilterHighCut (highCut);
        song->RenderTrackAlone (-1);
        if (wasTimeline)
            song->ShowTimelineView();
    }

    // Only a complete file replaces the live track.
    if (frozenFile != juce::File())
    {
        // A stop during the clip renders also discards a timeline file that was already complete.
        if (complete && ! stopped && frozenFile.existsAsFile())
        {
            const ScopedServerLock sl;
            track->Freeze (frozenFile, true);
            NotifyGui (DT_TRACK, DF_FREEZE);
        }
        else
            frozenFile.deleteFile();
    }
    AdvanceWorkerProgress();
    return complete && ! stopped;
}

void MixdownRenderer::FreezeAllTracks()
{
    int count = 0, clips = 0;
    {
        const ScopedServerLock sl;
        count = song->GetCount();
        clips = song->CountClipPatterns();
    }
    ResetWorkerProgress (count + clips);
    for (int i = 0; i < count && ! shouldExit() && ! stopped; ++i)
    {
        bool eligible = false;
        {
            const ScopedServerLock sl;
            auto* track = song->GetTrack (i);
            // Tracks that FreezeTrack would refuse are left out here, because a refusal would be
            // recorded as the render's error. Empty tracks are skipped as well.
            eligible = track != nullptr && track->GetOutputRack() != nullptr && track->IsNormalTrack() && ! track->IsFrozen()
                       && (track->GetCount() > 0 || track->HasClipPatterns());
        }
        if (eligible)
            FreezeTrack (i);
    }
}
