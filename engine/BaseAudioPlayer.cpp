/*
 * Holds what audio pattern players share: it sets tempo, stretch, pitch and gain, runs the
 * background load, wraps recording and names the file a song stores. Work specific to a kind of
 * player goes through virtual calls such as Load, RenderBlock, RecordBlock and OnRatioChanged,
 * made from the shared methods here. Settings are atomics, so the audio thread reads them without
 * waiting, while the file, buffers and peak data change hands under the lock. Setters store a
 * value first and then call OnRatioChanged, so a subclass reacts to the new state. Reset returns
 * the fields to their defaults, which is why a reload has to carry the settings across it.
 */
#include "engine/BaseAudioPlayer.h"

#include "app/AudioFormats.h"
#include "app/AudioHelpers.h"
#include "app/EngineGlobals.h"
#include "app/FileNames.h"
#include "app/NumericHelpers.h"
#include "app/OptionsData.h"
#include "app/WorkerThreadPool.h"
#include "engine/AudioMemoryRecordingPool.h"
#include "engine/EngineHost.h"
#include "platform/Threading.h"

#include <cmath>

namespace
{
// At 0.5 and above, neighbouring doubles lie further apart than this, so for those ratios the
// comparison amounts to equality.
constexpr double ratioTolerance = 1e-16;

double currentSongTempo()
{
    // The song's tempo as the server reports it; the model gives every player its tempo before
    // loading, so this is only the starting value.
    if (auto host = GetEngineHost())
        if (const auto bpm = host->CallServer (EngineIds::DT_SONG, EngineIds::DF_BPM); bpm > 0)
            return (double) bpm;
    // Used when there is no engine host or when it reports no positive tempo.
    return 120.0;
}

/** The first four groups of a new random UUID, "8-4-4-4" lower-case hexadecimal digits. */
juce::String randomFileId()
{
    return juce::Uuid().toDashedString().toLowerCase().upToLastOccurrenceOf ("-", false, false);
}
} // namespace

BaseAudioPlayer::BaseAudioPlayer (int k) : juce::ThreadPoolJob ("AudioPlayerJob"), kind (k) {}

BaseAudioPlayer::~BaseAudioPlayer()
{
    // The subclass part is already gone here and Load is pure virtual, so a subclass has to
    // withdraw the job in its own destructor, while its Load can still run.
    WithdrawJob();
}

void BaseAudioPlayer::WithdrawJob()
{
    // The exit flag is raised before the removal, so a load that is already running can see it and
    // stop early.
    signalJobShouldExit();
    if (auto* pool = GetWorkerThreadPool())
        pool->RemoveJob (this);
}

int BaseAudioPlayer::BeatsToFrames (double beats, double tempo) noexcept
{
    return (int) BeatsToSamples (beats, tempo);
}

double BaseAudioPlayer::FramesToBeats (double frames, double tempo) noexcept
{
    return SamplesToBeats (frames, tempo);
}

//==============================================================================
void BaseAudioPlayer::Unload()
{
    Reset();
}

void BaseAudioPlayer::Reset()
{
    RefAudioSampleBuffer::Ptr oldSource, oldRendered;
    PeakData::Ptr oldPeaks;
    // Asked before the player's lock: the server answers under its own lock, which the block
    // thread holds while it takes the player's.
    const auto tempo = currentSongTempo();
    {
        const juce::ScopedLock sl (lock);
        // A reset player reports noKind, whatever kind it was constructed with.
        kind = noKind;
        file = juce::File();
        length = 0;
        channelCount = 1;
        fileSampleRate = 0.0;
        regionStart = 0;
        regionEnd = 0;
        ready = false;
        loading = false;
        oldSource = std::move (sourceBuffer);
        oldRendered = std::move (renderedBuffer);
        oldPeaks = std::move (peakData);
        recordSkip = 0;
        gain = 1.0;
        previousGain = 1.0;
        timeStretching = false;
        preservePitch = true;
        stretchRatio = 1.0;
        previousStretchRatio = 1.0;
        songTempo = tempo;
        originalTempo = tempo;
        pitchRatio = 1.0;
        previousPitchRatio = 1.0;
        recordedFrames = 0;
        // A load job still waiting in the pool then finds no request and finishes without loading.
        pendingRequest = 0;
    }
    // The old buffers are released outside the lock.
}

int BaseAudioPlayer::GetLengthInEngineFrames() const
{
    // The rate is 0 until a file's figures are read, and the length is then 0 instead of a
    // division by zero. The negated test also turns NaN away.
    const auto rate = fileSampleRate.load();
    if (! (rate > 0.0))
        return 0;
    // A file of 44100 frames at 44100 Hz gives 48000 frames at an engine rate of 48000.
    return (int) std::llround (GetEngineSampleRate() / rate * (double) length.load());
}

int BaseAudioPlayer::GetPlayLength() const
{
    const auto frames = GetLengthInEngineFrames();
    if (! timeStretching.load())
        return frames;
    // The stretch applies to the length already rounded to the engine rate: 48000 frames at a
    // ratio of 1.2 give 57600.
    return (int) std::llround ((double) frames * stretchRatio.load());
}

//==============================================================================
void BaseAudioPlayer::LoadFileAsync (const juce::File& newFile, double tempo)
{
    {
        const juce::ScopedLock sl (lock);
        pendingFile = newFile;
    }
    pendingTempo = tempo;
    // Set after the file and tempo, and before the job is queued, so a job that sees the request
    // also finds what it has to load.
    pendingRequest = 1;
    if (auto* pool = GetWorkerThreadPool())
        pool->AddJob (this, {}, false, false);
}

juce::ThreadPoolJob::JobStatus BaseAudioPlayer::runJob()
{
    // Only a file request is served here; a region request (2) is left as it is.
    if (pendingRequest.load() == 1)
    {
        juce::File f;
        {
            const juce::ScopedLock sl (lock);
            // Copied so that the lock is not held during the load, which may take long.
            f = pendingFile;
        }
        Load (f, pendingTempo.load(), nullptr);
        pendingRequest = 0;
    }
    return jobHasFinished;
}

void BaseAudioPlayer::TakeFile (const juce::File& newFile, double tempo, PeakData* peaks)
{
    {
        // Declared before the lock, so after the swap the old peak data is let go only once the
        // lock is released.
        PeakData::Ptr fresh = peaks != nullptr ? peaks : new PeakData();
        const juce::ScopedLock sl (lock);
        file = newFile;
        std::swap (peakData, fresh);
    }
    // A tempo not above 0 keeps the present song tempo.
    if (tempo > 0.0)
        songTempo = tempo;
    ReadFileInfo (newFile);
}

void BaseAudioPlayer::ReadFileInfo (const juce::File& f)
{
    auto reader = CreateAudioFileReader (f);
    // The previous figures stay when no reader opens; after a Reset these are zero, so the player
    // has no length.
    if (reader == nullptr)
        return;
    fileSampleRate = reader->sampleRate;
    length = reader->lengthInSamples;
    channelCount = (int) reader->numChannels;
}

bool BaseAudioPlayer::IsAudioFileLongerThanOneMinute (const juce::File& f)
{
    auto reader = CreateAudioFileReader (f);
    return reader != nullptr && reader->sampleRate > 0.0 && (double) reader->lengthInSamples / reader->sampleRate > 60.0;
}

//==============================================================================
void BaseAudioPlayer::SetSongTempo (double tempo)
{
    if (! (tempo > 0.0) || ! std::isfinite (tempo))
        return;
    songTempo = tempo;
    const auto original = originalTempo.load();
    // The ratio is original over song tempo, so a slower song lengthens the audio: a 120 bpm file
    // in a 100 bpm song plays at 1.2 times its length.
    SetStretchRatio (original > 0.0 ? original / tempo : 1.0);
}

void BaseAudioPlayer::applyStretchRatio (double ratio)
{
    if (ratio < 1.0 / stretchLimit || ratio > stretchLimit)
        return;
    // An unchanged ratio ends here, so OnRatioChanged is not called for nothing.
    if (std::abs (ratio - stretchRatio.load()) <= ratioTolerance)
        return;
    previousStretchRatio = stretchRatio.load();
    stretchRatio = ratio;
    OnRatioChanged();
}

void BaseAudioPlayer::SetStretchRatio (double ratio)
{
    // NaN would pass the range test in applyStretchRatio, because both of its comparisons are
    // false for NaN.
    if (std::isfinite (ratio))
        applyStretchRatio (ratio);
}

void BaseAudioPlayer::SetOriginalTempo (double tempo)
{
    if (! (tempo > 0.0) || ! std::isfinite (tempo))
        return;

    // Octave errors in a tempo are folded into 20 to 240 bpm: 15 becomes 30, and 300 becomes 150.
    // The checks above matter here, as 0 or infinity would loop forever.
    while (tempo < 20.0)
        tempo *= 2.0;
    while (tempo > 240.0)
        tempo *= 0.5;

    acceptOriginalTempo (tempo);
}

void BaseAudioPlayer::DivideOriginalTempo (double divisor)
{
    // Unlike SetOriginalTempo this does not fold the result into 20 to 240 bpm, so halving or
    // doubling takes effect as asked.
    if (divisor > 0.0 && std::isfinite (divisor))
        acceptOriginalTempo (originalTempo.load() / divisor);
}

void BaseAudioPlayer::acceptOriginalTempo (double tempo)
{
    const auto song = songTempo.load();
    // A song tempo not above 0 gives ratio 0, which the range test refuses. The original tempo is
    // stored only after that test, so a refused tempo changes neither it nor the stretch.
    const auto ratio = song > 0.0 ? tempo / song : 0.0;
    if (ratio < 1.0 / stretchLimit || ratio > stretchLimit)
        return;

    originalTempo = tempo;
    applyStretchRatio (ratio);
}

void BaseAudioPlayer::SetOriginalTempoFromRatio (double a, double b)
{
    // The two numbers are a ratio to the song tempo: 3 and 2 in a 120 bpm song give an original
    // tempo of 180.
    if (b != 0.0)
        SetOriginalTempo (a / b * songTempo.load());
}

void BaseAudioPlayer::SetPitchRatio (double ratio)
{
    if (! std::isfinite (ratio))
        return;
    ratio = juce::jlimit (0.25, 4.0, ratio);
    if (ratio == pitchRatio.load())
        return;

    // Stretch and pitch count together only when stretching with the pitch preserved. With a
    // stretch of 3 a pitch ratio of 1.5 makes 4.5 and is refused; with stretching off the same
    // ratio is accepted.
    const auto stretch = timeStretching.load() && preservePitch.load() ? stretchRatio.load() : 1.0;
    const auto product = ratio * stretch;
    if (product < 0.25 || product > 4.0)
        return;

    pitchRatio = ratio;
    OnRatioChanged();
}

int BaseAudioPlayer::GetPitchSemitones() const noexcept
{
    // Rounds to the nearest semitone: a ratio of 1.5 is about 7.02 semitones and gives 7.
    return (int) std::lround (12.0 * std::log2 (pitchRatio.load()));
}

void BaseAudioPlayer::SetPitchSemitones (int semitones, bool absolute)
{
    // A relative step starts from the rounded semitone, so a ratio between semitones snaps to one:
    // 1.5 moved up by 1 becomes 8 semitones, about 1.587.
    if (! absolute)
        semitones += GetPitchSemitones();
    SetPitchRatio (std::pow (2.0, semitones / 12.0));
}

void BaseAudioPlayer::SetTimeStretching (bool on)
{
    // The exchange stores the new mode and returns the old one in a single step, so setting the
    // same mode again triggers nothing.
    if (timeStretching.exchange (on) != on)
        OnRatioChanged();
}

void BaseAudioPlayer::SetPreservePitch (bool on)
{
    if (preservePitch.exchange (on) != on)
        OnRatioChanged();
}

void BaseAudioPlayer::SetGain (double newGain)
{
    if (! std::isfinite (newGain))
        return;
    previousGain = gain.load();
    gain = newGain;
}

void BaseAudioPlayer::SetGainWithoutRamp (double newGain)
{
    if (! std::isfinite (newGain))
        return;
    gain = newGain;
    previousGain = newGain;
}

//==============================================================================
juce::File BaseAudioPlayer::GetFile() const
{
    const juce::ScopedLock sl (lock);
    return file;
}

void BaseAudioPlayer::SetFileName (const juce::File& f)
{
    const juce::ScopedLock sl (lock);
    file = f;
}

void BaseAudioPlayer::UnloadAndLoad (const juce::File& target, bool keepPeaks)
{
    jassert (! IsAudioThread());
    // Read before Unload, which puts these settings back to their defaults.
    const bool stretching = timeStretching.load(), preserve = preservePitch.load();
    const double tempo = songTempo.load(), original = originalTempo.load(), pitch = pitchRatio.load(),
                 playGain = gain.load();
    // This reference keeps the peak data alive while Unload drops the player's own.
    const auto peaks = keepPeaks ? GetPeakData() : PeakData::Ptr();

    Unload();
    // Restored before the load, while there is no audio to restart: the stream starts with them.
    songTempo = tempo;
    timeStretching = stretching;
    preservePitch = preserve;
    // Needs the restored song tempo, because the stretch ratio is worked out from both tempos.
    acceptOriginalTempo (original);
    pitchRatio = pitch;
    previousPitchRatio = pitch;
    SetGain (playGain);
    Load (target, tempo, peaks.get());
    SetReady (true);
}

void BaseAudioPlayer::ApplyGain (const Block& block)
{
    // Returning here leaves previousGain alone, so a pending ramp waits for the first block that
    // is really rendered.
    if (! IsReady() || ! HasAudio() || block.buffer == nullptr || block.count <= 0)
        return;

    RenderBlock (block);

    const auto from = (float) previousGain.load();
    const auto to = (float) gain.load();
    // A steady gain of 1 needs no pass over the samples; any other steady gain is still applied,
    // as a ramp between equal values.
    if (from != to || to != 1.0f)
        ApplyStartGainRamp (juce::AudioSourceChannelInfo (block.buffer, block.start, block.count), from, to, block.count);
    // The gain read for this block is stored, not a fresh read, so a change made meanwhile is
    // still ramped in the next block.
    previousGain = (double) to;
}

//==============================================================================
void BaseAudioPlayer::BeginRecording (int channels)
{
    channelCount = juce::jlimit (1, 2, channels);
    recordSkip = juce::jmax (0, GetOptions().audio_recording_latency_samples.load());
    StartRecording (channelCount.load());
}

void BaseAudioPlayer::RecordInput (const Block& block)
{
    if (block.buffer == nullptr || block.count <= 0)
        return;

    // Works on a copy, so the caller's block keeps its range. With a skip of 300 and blocks of
    // 256, the first block is dropped whole, leaving 44; the second loses its first 44 frames and
    // records 212.
    Block rest = block;
    const auto skip = juce::jmin (recordSkip.load(), rest.count);
    if (skip > 0)
    {
        rest.start += skip;
        rest.count -= skip;
        recordSkip = recordSkip.load() - skip;
    }
    if (rest.count <= 0)
        return;

    // Samples and peaks come from the same trimmed block, so the waveform lines up with the take.
    RecordBlock (rest);

    PeakData* peaks = nullptr;
    {
        const juce::ScopedLock sl (lock);
        if (peakData == nullptr)
            peakData = TakePeakData();
        peaks = peakData.get();
    }
    if (peaks != nullptr)
        peaks->AddSamples (*rest.buffer, rest.start, rest.count);
}

void BaseAudioPlayer::FinishRecording (int totalFrames)
{
    // The shortfall is passed on before the counter is cleared: a take of 48000 frames with 47900
    // recorded misses 100. Recording more than the total counts as none missing.
    StopRecording (totalFrames, juce::jmax (0, totalFrames - recordedFrames.load()));
    length = totalFrames;
    fileSampleRate = GetEngineSampleRate();
    recordedFrames = 0;
}

//==============================================================================
void BaseAudioPlayer::SetPeakData (PeakData* peaks)
{
    PeakData::Ptr old;
    const juce::ScopedLock sl (lock);
    old = std::move (peakData);
    peakData = peaks;
}

PeakData::Ptr BaseAudioPlayer::GetPeakData() const
{
    // The counted reference is taken under the lock, so the caller's peak data survives a Reset on
    // another thread.
    const juce::ScopedLock sl (lock);
    return peakData;
}

int BaseAudioPlayer::GetPeakCount() const
{
    const auto peaks = GetPeakData();
    return peaks != nullptr ? peaks->GetPeakCount() : 0;
}

bool BaseAudioPlayer::IsPeakDataReady() const
{
    const auto peaks = GetPeakData();
    return peaks != nullptr && ! peaks->IsRendering() && peaks->GetPeakCount() > 0;
}

RefAudioSampleBuffer::Ptr BaseAudioPlayer::GetSourceBuffer() const
{
    const juce::ScopedLock sl (lock);
    return sourceBuffer;
}

RefAudioSampleBuffer::Ptr BaseAudioPlayer::GetRenderedBuffer() const
{
    const juce::ScopedLock sl (lock);
    return renderedBuffer;
}

void BaseAudioPlayer::CopyFrom (const BaseAudioPlayer& other)
{
    if (&other == this)
        return;

    juce::File otherFile;
    RefAudioSampleBuffer::Ptr source, rendered;
    PeakData::Ptr peaks;
    {
        // The two locks are held one after the other, never together, so players copying from each
        // other at once cannot deadlock.
        const juce::ScopedLock sl (other.lock);
        otherFile = other.file;
        source = other.sourceBuffer;
        rendered = other.renderedBuffer;
        peaks = other.peakData;
    }

    {
        const juce::ScopedLock sl (lock);
        file = otherFile;
        std::swap (sourceBuffer, source);
        std::swap (renderedBuffer, rendered);
        std::swap (peakData, peaks);
    }

    fileSampleRate = other.fileSampleRate.load();
    length = other.length.load();
    channelCount = other.channelCount.load();
    gain = other.gain.load();
    // Takes the other player's current gain instead of its previous one, so the copy starts
    // without a ramp.
    previousGain = other.gain.load();
    timeStretching = other.timeStretching.load();
    preservePitch = other.preservePitch.load();
    stretchRatio = other.stretchRatio.load();
    previousStretchRatio = other.previousStretchRatio.load();
    songTempo = other.songTempo.load();
    originalTempo = other.originalTempo.load();
    pitchRatio = other.pitchRatio.load();
    SetReady (true);
}

double BaseAudioPlayer::GetLengthInBeats (double tempo, bool stretched) const
{
    if (! (fileSampleRate.load() > 0.0))
        return 0.0;
    const auto frames = stretched ? GetPlayLength() : GetLengthInEngineFrames();
    // Frames become minutes, then beats: 96000 frames at 48000 Hz last 2 seconds, which is 4 beats
    // at 120 bpm.
    return (double) frames / GetEngineSampleRate() / 60.0 * tempo;
}

bool BaseAudioPlayer::GetWaveformPeaks (int pixel, double pixelsPerBeat, float& maxLeft, float& minLeft,
                                        float& maxRight, float& minRight, bool firstPixel)
{
    const auto peaks = GetPeakData();
    if (peaks == nullptr)
        return false;

    const auto k = kind.load();
    const auto fileRate = fileSampleRate.load();
    // Stream and region players are measured in frames of the file, other kinds in frames at the
    // engine rate.
    const auto rate = fileRate > 0.0 && (k == streamPlayer || k == regionPlayer) ? fileRate : GetEngineSampleRate();
    // At 48000 Hz, 120 bpm and 100 pixels per beat, a pixel covers 240 frames.
    const auto framesPerPixel = rate / (songTempo.load() / 60.0 * pixelsPerBeat);

    bool found;
    // Peaks serve while a pixel covers at least half a peak's frames. Closer in they are too
    // coarse, so the audio itself is read first, with the peaks as the fallback.
    if (framesPerPixel >= (double) (peaks->GetFramesPerPeak() / 2))
        found = peaks->GetPeaks (pixel, framesPerPixel, maxLeft, minLeft, maxRight, minRight, firstPixel);
    else
        found = GetPeakRange (pixel, framesPerPixel, maxLeft, minLeft, maxRight, minRight)
                || peaks->GetPeaks (pixel, framesPerPixel, maxLeft, minLeft, maxRight, minRight, firstPixel);

    if (found)
    {
        const auto g = (float) gain.load();
        maxLeft *= g;
        minLeft *= g;
        maxRight *= g;
        minRight *= g;
    }
    return found;
}

juce::File BaseAudioPlayer::GetStoredFileName (const juce::File& songFile, MovedFilesMap& moved)
{
    const auto source = GetFile();
    if (source == juce::File() || songFile.getFileNameWithoutExtension() == FileNames::autoSaveName)
        return source;

    // Gathered earlier in this save, for another pattern that plays the same file.
    if (const auto gathered = moved.Find (source); gathered != juce::File())
    {
        // This player is registered too, so the map knows it shares the gathered file.
        moved.Add (source, gathered, this);
        return gathered;
    }

    const auto folder = songFile.getParentDirectory().getChildFile (FileNames::audioFilesFolder);
    auto target = folder.getChildFile (source.getFileName());
    // A file that is gone has nothing to gather: the song keeps its name, as it always did.
    if (! source.existsAsFile())
        return target;
    // A name is free if nothing holds it or the source itself does, and no other file of this save
    // has claimed it. Claims matter because the copies are not made yet, so the disk alone does
    // not show them.
    const auto taken = [&] (const juce::File& f) { return (f.exists() && f != source) || moved.IsClaimed (f); };
    // If "kick.wav" is taken, "kick #2.wav" is tried, then "kick #3.wav".
    for (int n = 2; taken (target); ++n)
        target = folder.getChildFile (source.getFileNameWithoutExtension() + " #" + juce::String (n)
                                      + source.getFileExtension());

    // The file already lies in the song's folder under this name, so no copy is recorded.
    if (target == source)
        return target;

    // A fresh take is moved and keeps its name; any other file is copied under a name of its
    // own, so that another song's file of that name never stands for it.
    const bool take = source.isAChildOf (juce::File (GetOptions().GetLibraryFolderPath (LibraryFolder::RecordedAudio)));
    if (! take)
    {
        const auto name = target.getFileNameWithoutExtension();
        // The identifier follows the name chosen above, including any " #2", and is drawn again in
        // the unlikely case that the result is taken.
        do
            target = folder.getChildFile (name + "-" + randomFileId() + source.getFileExtension());
        while (taken (target));
    }
    // Only the plan is recorded here; the returned path may not exist until the save carries it
    // out.
    moved.Add (source, target, this, take);
    return target;
}
