/*
 * Keeps the minimum and maximum of an audio signal at several resolutions, so that a waveform can
 * be drawn without reading the audio. Level 0 has one peak per framesPerPeak frames, and each
 * further level joins pairs of the one below. Peaks come either from blocks passed to AddSamples
 * or from a pool job, which reads the peak file beside the audio or, failing that, renders the
 * audio through AddSamples and writes that file. GetPeaks then picks the level that suits the
 * zoom. One lock per object guards the levels and the running state, and a program-wide list of
 * claims keeps two jobs off the same file.
 */
#include "engine/PeakData.h"

#include "app/AudioFormats.h"
#include "app/EngineGlobals.h"
#include "app/FileNames.h"
#include "app/WorkerThreadPool.h"
#include "engine/EngineHost.h"

#include <cmath>

namespace
{
// Files whose peaks a job is reading or rendering now, with the job that holds each.
juce::CriticalSection claimsLock;
juce::Array<std::pair<juce::String, const PeakData*>> claims;

// The views hear about growing peaks at most once a second, program-wide.
std::atomic<juce::uint32> lastUpdateNotification { 0 };
constexpr juce::uint32 updateIntervalMs = 1000;

// A job that finds its file claimed by another tries again after this pause.
constexpr int claimRetryMs = 20;

// A NaN counts as silence, so a span of nothing but NaN gives 0 and 0 instead of keeping its
// inverted start values.
inline float sanitise (float sample) noexcept
{
    return std::isnan (sample) ? 0.0f : sample;
}

// The order of the fields matters: the brace lists that fill this struct, and toPeak, rely on
// maximum before minimum and left before right.
struct Extremes
{
    float maxLeft, minLeft, maxRight, minRight;
};

// The extremes of a span start from -1 for the maximum and +1 for the minimum; a missing right
// channel gives 0.
Extremes spanExtremes (const float* left, const float* right, int count) noexcept
{
    // Starting the wrong way round lets the first sample set both ends: 0.2 and then -0.5 give a
    // maximum of 0.2 and a minimum of -0.5.
    Extremes e { -1.0f, 1.0f, right != nullptr ? -1.0f : 0.0f, right != nullptr ? 1.0f : 0.0f };
    for (int i = 0; i < count; ++i)
    {
        const auto l = sanitise (left[i]);
        e.maxLeft = juce::jmax (e.maxLeft, l);
        e.minLeft = juce::jmin (e.minLeft, l);
        if (right != nullptr)
        {
            const auto r = sanitise (right[i]);
            e.maxRight = juce::jmax (e.maxRight, r);
            e.minRight = juce::jmin (e.minRight, r);
        }
    }
    return e;
}

PeakLevel::Peak toPeak (const Extremes& e) noexcept
{
    return { PeakLevel::ToByte (e.maxLeft), PeakLevel::ToByte (e.minLeft), PeakLevel::ToByte (e.maxRight),
             PeakLevel::ToByte (e.minRight) };
}

// One signed byte for each maximum and minimum. Audio with more than two channels still stores
// just left and right, so 100 peaks of six channels take 400 bytes.
int bytesPerPeak (int channels) noexcept
{
    return channels > 1 ? 4 : 2;
}
} // namespace

PeakData::PeakData() : juce::ThreadPoolJob ("Peak Renderer") {}

PeakData::~PeakData()
{
    // Raised first, so that a render under way gives up at its next chunk instead of running to
    // the end of the audio.
    signalJobShouldExit();
    if (auto* pool = GetDiskLoaderPool())
        pool->RemoveJob (this);
    // Claims hold bare pointers: an entry left behind would keep other objects off the path, and
    // could match a new object at the same address.
    releaseClaim();
}

// The extension is added to the full name, so a.wav and a.aiff in one folder get different peak
// files.
juce::File PeakData::GetPeakFile (const juce::File& audioFile)
{
    return juce::File (audioFile.getFullPathName() + FileNames::audioPeakExtension);
}

void PeakData::StartRender (const juce::File& audioFile)
{
    {
        const juce::ScopedLock sl (lock);
        file = audioFile.getFullPathName();
    }

    auto* pool = GetDiskLoaderPool();
    if (pool == nullptr)
        return;
    // Set before the job is queued: the job clears it at its end, which may come before AddJob
    // returns.
    renderPending = true;
    pool->AddJob (this, {}, false, false);
}

void PeakData::Prepare (juce::int64 frames, int channels)
{
    const auto perPeak = GetFramesPerPeak();
    // With 256 frames per peak, 1000 frames give 1000 / 256 + 1 = 4, so the loop below makes
    // levels with room for 4, 2 and 1 peaks. Negative lengths count as 0 and give a single level
    // with room for one.
    auto room = (int) juce::jlimit<juce::int64> (1, std::numeric_limits<int>::max() - 1, juce::jmax<juce::int64> (0, frames) / perPeak + 1);

    std::vector<PeakLevel> fresh;
    fresh.emplace_back (channels, room);
    while (room > 1)
    {
        room /= 2;
        fresh.emplace_back (channels, room);
    }

    // The new levels were allocated before taking the lock, so threads that add or read peaks wait
    // only for the swap.
    const juce::ScopedLock sl (lock);
    levels.swap (fresh);
    // A partial peak from earlier audio would otherwise open the new peaks.
    resetPartialPeakLocked();
    // A real ratio is above zero, so -1 matches none and the next GetPeaks chooses its level
    // afresh.
    cachedPeaksPerPixel = -1.0;
    cachedLevel = 0;
    // The old levels are freed here, after the lock.
}

void PeakData::PrepareForRecording()
{
    {
        const juce::ScopedLock sl (lock);
        // Levels that exist are kept, so a repeated call does not wipe peaks already recorded.
        if (! levels.empty())
            return;
        framesPerPeak = recordingFramesPerPeak;
    }
    // Room for one hour of stereo at the engine's rate, 172,800,000 frames at 48 kHz. Prepare
    // reads framesPerPeak, so the recording value has to be set before this.
    Prepare ((juce::int64) std::llround (GetEngineSampleRate() * 3600.0), 2);
}

int PeakData::GetPeakCount() const
{
    const juce::ScopedLock sl (lock);
    // Frames still gathering in the partial peak are not counted until they fill it.
    return levels.empty() ? 0 : levels.front().GetCount();
}

int PeakData::GetFramesPerPeak() const
{
    const juce::ScopedLock sl (lock);
    return framesPerPeak;
}

bool PeakData::HasLevels() const
{
    const juce::ScopedLock sl (lock);
    return ! levels.empty();
}

int PeakData::GetNumLevels() const
{
    const juce::ScopedLock sl (lock);
    return (int) levels.size();
}

bool PeakData::GetPeak (int level, int index, PeakLevel::Peak& peak) const
{
    const juce::ScopedLock sl (lock);
    // An unknown level or index returns false and leaves the caller's peak as it was.
    if (! juce::isPositiveAndBelow (level, (int) levels.size()))
        return false;
    const auto& l = levels[(size_t) level];
    if (! juce::isPositiveAndBelow (index, l.GetCount()))
        return false;
    peak = l.Get (index);
    return true;
}

//==============================================================================
void PeakData::resetPartialPeakLocked() noexcept
{
    // A partial peak starts where a whole one does, so a peak is the same whether its frames
    // came in one block or in several.
    partialFrames = 0;
    runningMaxLeft = runningMaxRight = -1.0f;
    runningMinLeft = runningMinRight = 1.0f;
}

// Adds a peak to level 0 and carries it upwards for as long as it completes a pair. The fourth
// peak makes level 0 even, so peaks 2 and 3 join into level 1; that now has two, which join into
// level 2; that has one, and the loop stops. An odd last peak reaches the coarser levels only once
// its partner arrives. The caller holds the lock and has checked that there are levels.
void PeakData::addPeakLocked (const PeakLevel::Peak& peak)
{
    levels.front().Append (peak);
    for (size_t k = 1; k < levels.size(); ++k)
    {
        const auto& lower = levels[k - 1];
        const auto n = lower.GetCount();
        if (n <= 0 || (n % 2) != 0)
            break;
        levels[k].Append (PeakLevel::Combine (lower.Get (n - 2), lower.Get (n - 1)));
    }
}

void PeakData::notifyPeakUpdate()
{
    const auto now = juce::Time::getMillisecondCounter();
    auto last = lastUpdateNotification.load();
    // The unsigned difference stays right when the millisecond counter wraps. If several threads
    // get this far together, the exchange lets one of them notify and the others leave.
    if (now - last <= updateIntervalMs || ! lastUpdateNotification.compare_exchange_strong (last, now))
        return;
    if (auto host = GetEngineHost())
        host->NotifyGui (EngineIds::DT_PATTERN, EngineIds::DF_PEAK_DATA_UPDATE);
}

// Folds a block into the peaks, using its first two channels at most. With 100 frames per peak and
// 30 carried over, a block of 250 first gives 70 to finish the open peak, then fills one whole
// peak, and leaves 80 for the next call. A range that does not lie inside the buffer is ignored as
// a whole.
void PeakData::AddSamples (const juce::AudioBuffer<float>& buffer, int start, int numFrames)
{
    if (numFrames <= 0 || buffer.getNumChannels() <= 0 || start < 0 || start + numFrames > buffer.getNumSamples())
        return;

    const float* left = buffer.getReadPointer (0, start);
    const float* right = buffer.getNumChannels() > 1 ? buffer.getReadPointer (1, start) : nullptr;
    bool added = false;

    {
        const juce::ScopedLock sl (lock);
        if (levels.empty())
            return;

        const int perPeak = framesPerPeak;
        int i = 0;

        // Merges a span into the running extremes; it serves both ends of the block, finishing an
        // old partial peak and starting a new one.
        auto fold = [&] (int from, int count)
        {
            const auto e = spanExtremes (left + from, right != nullptr ? right + from : nullptr, count);
            runningMaxLeft = juce::jmax (runningMaxLeft, e.maxLeft);
            runningMinLeft = juce::jmin (runningMinLeft, e.minLeft);
            runningMaxRight = juce::jmax (runningMaxRight, e.maxRight);
            runningMinRight = juce::jmin (runningMinRight, e.minRight);
            partialFrames += count;
        };

        // A partial peak from the previous blocks is completed first.
        if (partialFrames > 0)
        {
            // A block too short to finish the peak is used up here: i reaches numFrames and the
            // steps below do nothing.
            const auto take = juce::jmin (perPeak - partialFrames, numFrames);
            fold (0, take);
            i = take;
            if (partialFrames >= perPeak)
            {
                addPeakLocked (toPeak ({ runningMaxLeft, runningMinLeft, runningMaxRight, runningMinRight }));
                resetPartialPeakLocked();
                added = true;
            }
        }

        for (; numFrames - i >= perPeak; i += perPeak)
        {
            addPeakLocked (toPeak (spanExtremes (left + i, right != nullptr ? right + i : nullptr, perPeak)));
            added = true;
        }

        // What does not fill a peak is carried into the next block, so the peaks keep step
        // with the audio.
        if (i < numFrames)
            fold (i, numFrames - i);
    }

    // Done after the lock is released, so the host is not called while other threads wait for the
    // peaks.
    if (added)
        notifyPeakUpdate();
}

//==============================================================================
bool PeakData::AnswerOutsideTheAudio (int pixel, double framesPerPixel, float& maxLeft, float& minLeft,
                                      float& maxRight, float& minRight) noexcept
{
    // The negated comparison also turns away NaN, which a plain test for <= 0 would let through.
    if (! (framesPerPixel > 0.0))
        return false;
    if (pixel < 0)
        maxLeft = minLeft = maxRight = minRight = 0.0f;
    return pixel < 0;
}

// Gives the extremes for one pixel. Pixels are meant to be asked for from left to right, with
// firstPixel set on the first, because pixelFraction carries the rounding remainder from one call
// to the next.
bool PeakData::GetPeaks (int pixel, double framesPerPixel, float& maxLeft, float& minLeft, float& maxRight,
                         float& minRight, bool firstPixel)
{
    if (pixel < 0 || ! (framesPerPixel > 0.0))
        return AnswerOutsideTheAudio (pixel, framesPerPixel, maxLeft, minLeft, maxRight, minRight);

    const juce::ScopedLock sl (lock);
    const double q = framesPerPixel / framesPerPeak;
    if (q != cachedPeaksPerPixel)
    {
        int level = 0;
        // Counts the halvings that bring the peaks per pixel down to one: 10.5 goes 10, 5, 2, 1,
        // which is level 3. This is redone only when the zoom changes.
        for (auto whole = (juce::int64) q; whole > 1; whole /= 2)
            ++level;
        cachedLevel = level;
        cachedPeaksPerPixel = q;
    }

    // One entry of the chosen level covers d peaks of level 0. At 10.5 peaks per pixel d is 8, so
    // a pixel spans 1.3125 entries and pixel 3 starts at 3.9375.
    const double d = std::pow (2.0, cachedLevel);
    const double e = pixel * q / d;
    if (firstPixel)
        pixelFraction = e - std::floor (e);
    // Adds up how far each pixel reaches beyond a single entry; in that example 0.3125 after pixel
    // 0, 0.625, 0.9375, then 1.25 at pixel 3.
    pixelFraction = q / d - 1.0 + pixelFraction;

    // Zoomed out further than the coarsest level, there is nothing to read and the outputs stay
    // untouched.
    if (! juce::isPositiveAndBelow (cachedLevel, (int) levels.size()))
        return false;

    const auto& level = levels[(size_t) cachedLevel];
    const auto index = (juce::int64) e;

    // An entry outside the level changes nothing, so the values the caller passed in stand.
    auto read = [&] (juce::int64 i, bool combine)
    {
        if (i < 0 || i >= level.GetCount())
            return;
        const auto& p = level.Get ((int) i);
        const auto ml = PeakLevel::ToLevel (p.maxLeft), nl = PeakLevel::ToLevel (p.minLeft);
        const auto mr = PeakLevel::ToLevel (p.maxRight), nr = PeakLevel::ToLevel (p.minRight);
        maxLeft = combine ? juce::jmax (maxLeft, ml) : ml;
        minLeft = combine ? juce::jmin (minLeft, nl) : nl;
        maxRight = combine ? juce::jmax (maxRight, mr) : mr;
        minRight = combine ? juce::jmin (minRight, nr) : nr;
    };

    read (index, false);
    // At 1.25, pixel 3 also takes in entry 4, since pixel 4 starts at 5.25 and would pass it by;
    // 0.25 is carried on.
    if (pixelFraction > 1.0)
    {
        read (index + 1, true);
        pixelFraction -= 1.0;
    }
    return true;
}

//==============================================================================
void PeakData::installLevelZero (PeakLevel&& level)
{
    std::vector<PeakLevel> fresh;
    fresh.push_back (std::move (level));
    // The file stores level 0 alone, so the coarser levels are built here, outside the lock. A
    // level of one peak or none stays the only one.
    while (fresh.back().GetCount() > 1)
        fresh.push_back (fresh.back().MakeCoarser());

    const juce::ScopedLock sl (lock);
    levels.swap (fresh);
    // Changes under the same lock as the levels, so a reader cannot pair new peaks with an old
    // spacing.
    framesPerPeak = defaultFramesPerPeak;
    resetPartialPeakLocked();
    cachedPeaksPerPixel = -1.0;
}

// The result tells apart a peak file that is missing, unopenable or not newer than the audio
// (absent) from a newer one with bad contents (invalid); runJob needs that to decide whether to
// overwrite it.
PeakData::FileCheck PeakData::readPeakFile (const juce::File& audioFile)
{
    const auto peakFile = GetPeakFile (audioFile);
    if (! audioFile.existsAsFile() || ! peakFile.existsAsFile()
        || ! (audioFile.getLastModificationTime() < peakFile.getLastModificationTime()))
        return FileCheck::absent;

    juce::FileInputStream in (peakFile);
    if (! in.openedOk())
        return FileCheck::absent;

    const auto size = in.getTotalLength();
    if (size < fileHeaderSize)
        return FileCheck::invalid;

    const auto version = in.readInt();
    const auto count = in.readInt();
    // Going through an unsigned byte keeps channel counts above 127 from turning negative.
    const auto channels = (int) (juce::uint8) in.readByte();

    // Everything the header announces must be there before anything is allocated for it.
    if (version != fileVersion || count < 0 || channels < 1
        || fileHeaderSize + (juce::int64) count * bytesPerPeak (channels) > size)
        return FileCheck::invalid;

    PeakLevel level (channels, count);
    juce::HeapBlock<juce::int8> bytes ((size_t) count * (size_t) bytesPerPeak (channels));
    const auto wanted = (int) ((size_t) count * (size_t) bytesPerPeak (channels));
    // A file with no peaks is valid and skips the read. A short read returns before anything is
    // installed, so the present levels survive.
    if (wanted > 0 && in.read (bytes.get(), wanted) != wanted)
        return FileCheck::invalid;

    for (int i = 0; i < count; ++i)
    {
        const auto* b = bytes.get() + (size_t) i * (size_t) bytesPerPeak (channels);
        PeakLevel::Peak p;
        p.maxLeft = b[0];
        p.minLeft = b[1];
        if (channels > 1)
        {
            p.maxRight = b[2];
            p.minRight = b[3];
        }
        level.Append (p);
    }

    installLevelZero (std::move (level));
    return FileCheck::read;
}

bool PeakData::ReadPeakFile (const juce::File& audioFile)
{
    return readPeakFile (audioFile) == FileCheck::read;
}

bool PeakData::WritePeakFile (const juce::File& audioFile, bool replaceAnyway) const
{
    if (! audioFile.existsAsFile())
        return false;

    const auto peakFile = GetPeakFile (audioFile);
    // A peak file at least as new as the audio is kept unless the caller insists, as runJob does
    // for an invalid one; its date alone would protect it.
    if (! replaceAnyway && peakFile.existsAsFile()
        && ! (peakFile.getLastModificationTime() < audioFile.getLastModificationTime()))
        return false;

    // The contents are gathered in memory under the lock, so the slow disk write below holds up
    // nobody who adds or reads peaks.
    juce::MemoryBlock data;
    {
        const juce::ScopedLock sl (lock);
        if (levels.empty())
            return false;

        const auto& level = levels.front();
        const auto channels = level.GetChannels();
        juce::MemoryOutputStream out (data, false);
        out.preallocate ((size_t) fileHeaderSize + (size_t) level.GetCount() * (size_t) bytesPerPeak (channels));
        out.writeInt (fileVersion);
        out.writeInt (level.GetCount());
        // The limit fits the count into its byte without changing the size of a peak: 300 channels
        // are stored as 255, and both mean four bytes to the reader.
        out.writeByte ((char) (juce::uint8) juce::jlimit (1, 255, channels));
        for (int i = 0; i < level.GetCount(); ++i)
        {
            const auto& p = level.Get (i);
            out.writeByte ((char) p.maxLeft);
            out.writeByte ((char) p.minLeft);
            if (channels > 1)
            {
                out.writeByte ((char) p.maxRight);
                out.writeByte ((char) p.minRight);
            }
        }
    }

    // A reader (or a second job) sees the old file or the whole new one, never a part.
    juce::TemporaryFile temp (peakFile, juce::TemporaryFile::useHiddenFile);
    {
        // The inner scope closes the stream before the temporary file takes the target's place.
        juce::FileOutputStream out (temp.getFile(), 16384);
        if (! out.openedOk() || ! out.write (data.getData(), data.getSize()))
            return false;
        // Buffered bytes may reach the disk only now, so a full disk can show up first in the
        // status after the flush.
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}

bool PeakData::RenderFromAudioFile (const juce::File& audioFile)
{
    auto reader = CreateAudioFileReader (audioFile);
    if (reader == nullptr)
        return false;

    const auto length = reader->lengthInSamples;
    const auto channels = (int) reader->numChannels;
    {
        const juce::ScopedLock sl (lock);
        // Set before Prepare, which sizes the levels by it; an earlier recording may have left
        // another spacing.
        framesPerPeak = defaultFramesPerPeak;
    }
    Prepare (length, channels);

    // A whole number of peaks, so only the last, shorter chunk can leave a partial one.
    const int chunk = 16 * defaultFramesPerPeak;
    juce::AudioBuffer<float> buffer (channels > 1 ? 2 : 1, chunk);
    for (juce::int64 position = 0; position < length; position += chunk)
    {
        // Returning false keeps runJob from writing a peak file for half-rendered audio.
        if (shouldExit())
            return false;
        const auto n = (int) juce::jmin<juce::int64> (chunk, length - position);
        reader->read (&buffer, 0, n, position, true, channels > 1);
        AddSamples (buffer, 0, n);
    }
    return true;
}

//==============================================================================
bool PeakData::claim (const juce::String& path)
{
    // Looking and adding happen under one hold of the lock, so two jobs cannot both find the path
    // free. A job that already has the claim gets true again.
    const juce::ScopedLock sl (claimsLock);
    for (const auto& c : claims)
        if (c.first == path)
            return c.second == this;
    claims.add ({ path, this });
    return true;
}

void PeakData::releaseClaim()
{
    const juce::ScopedLock sl (claimsLock);
    // Runs backwards because removing an entry shifts those after it. Without a claim of its own
    // the call does nothing.
    for (int i = claims.size(); --i >= 0;)
        if (claims.getReference (i).second == this)
            claims.remove (i);
}

// Drops the claims of running jobs too, after which another job could take up the same file.
void PeakData::ClearRenderClaims()
{
    const juce::ScopedLock sl (claimsLock);
    claims.clear();
}

// Reads or renders the peaks of the stored file on a pool thread. With levels already present, or
// no path, it goes straight to the notification.
juce::ThreadPoolJob::JobStatus PeakData::runJob()
{
    juce::String path;
    {
        const juce::ScopedLock sl (lock);
        path = file;
    }

    if (! HasLevels() && path.isNotEmpty())
    {
        if (! claim (path))
        {
            // Another job reads or renders this file; once it is done the peak file is there.
            if (shouldExit())
            {
                renderPending = false;
                return jobHasFinished;
            }
            // The pause keeps retries from spinning, and returning instead of looping gives the
            // thread back to the pool between tries. renderPending stays set meanwhile.
            juce::Thread::sleep (claimRetryMs);
            return jobNeedsRunningAgain;
        }

        // The claim is held until the peak file is written, so no second job renders or
        // writes the same file meanwhile.
        const juce::File audioFile (path);
        // Read only once the claim is held: the job that had it before may just have written the
        // file.
        const auto check = readPeakFile (audioFile);
        if (check != FileCheck::read && RenderFromAudioFile (audioFile))
            WritePeakFile (audioFile, check == FileCheck::invalid);
        releaseClaim();
    }

    // Cleared before the views are told, so a view that asks in response finds the job done. This
    // notice bypasses the once-a-second limit, which could otherwise swallow the last update.
    renderPending = false;
    if (auto host = GetEngineHost())
        host->NotifyGui (EngineIds::DT_PATTERN, EngineIds::DF_PEAK_DATA_UPDATE);
    return jobHasFinished;
}
