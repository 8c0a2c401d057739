/*
 * Holds one sample layer of a drum pad: a stereo source at the engine's rate, and a processed copy
 * that is played. Setters store a value and mark the layer; the render thread, or a direct call,
 * then runs Render, which builds the sound in renderBuffer from the source. SwapRenderedBuffer
 * exchanges the finished buffer with playBuffer. renderLock covers a whole render and swapLock the
 * exchange and its flags; where both are needed, renderLock is taken first. The start and end
 * points are kept in frames of the file, not of the converted source.
 */
#include "instruments/DrumSample.h"

#include "app/EngineGlobals.h"
#include "app/XmlFileHelpers.h"
#include "engine/ResamplingReader.h"
#include "instruments/AudioSampleBufferSource.h"
#include "instruments/DrumKitNames.h"
#include "instruments/DrumLimits.h"
#include "instruments/DrumSamplerRenderThread.h"
#include "instruments/SampleBankReport.h"
#include "platform/Threading.h"

#include <cmath>

namespace
{
constexpr int fadeFrames = 50;
constexpr float clickThreshold = 0.01f;

void FadeIn (juce::AudioBuffer<float>& b, int frames)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        b.applyGainRamp (c, 0, frames, 0.0f, 1.0f);
}

// The fade must not be longer than the buffer, or its start would be negative; Render limits it to
// the rendered length.
void FadeOut (juce::AudioBuffer<float>& b, int frames)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        b.applyGainRamp (c, b.getNumSamples() - frames, frames, 1.0f, 0.0f);
}
} // namespace

DrumSample::DrumSample (juce::AudioFormatReader& reader, const juce::File& f, int padNote) : file (f)
{
    SetDefaults();
    note = padNote;

    // Each early return leaves full unset, so the layer is never registered and Render does
    // nothing for it. The negated comparison also turns away a rate that is not a number.
    if (! (reader.sampleRate > 0.0) || reader.lengthInSamples <= 0 || reader.lengthInSamples >= DrumLimits::maxLoadableFrames)
        return;

    const double engineRate = GetEngineSampleRate();
    fileSampleRate = reader.sampleRate;
    playRate = engineRate;
    // One second at 44100 Hz becomes 48000 frames when the engine runs at 48000 Hz.
    const double converted = std::round ((double) reader.lengthInSamples * engineRate / reader.sampleRate);
    const int length = (int) juce::jlimit (0.0, DrumLimits::longestSeconds * reader.sampleRate, converted);
    if (length <= DrumLimits::shortestLayerFrames)
        return;

    sourceBuffer.setSize (2, length);
    sourceBuffer.clear();
    if (reader.sampleRate == engineRate)
    {
        reader.read (&sourceBuffer, 0, length, 0, true, true);
    }
    else
    {
        // A source of our own over the reader (which the caller owns) feeds the converter.
        juce::AudioFormatReaderSource readerSource (&reader, false);
        ResamplingReader resampler (&readerSource, false);
        resampler.Prepare (reader.sampleRate, (int) juce::jmin (2u, reader.numChannels), engineRate, 1.0, 0);
        resampler.GetNextAudioBlock (juce::AudioSourceChannelInfo (&sourceBuffer, 0, length));
    }
    // Rendering reads two source channels, so a mono file is copied to the right one.
    if (reader.numChannels == 1)
        sourceBuffer.copyFrom (1, 0, sourceBuffer, 0, 0, length);

    playBuffer.setSize (2, length);
    playBuffer.clear();
    renderBuffer.setSize (2, length);
    renderBuffer.clear();
    startSample = 0;
    endSample = (int) reader.lengthInSamples;
    // Has to be set before the Render call below, which returns at once on a layer that is not
    // full.
    full = true;

    peaks->Prepare (length, 2);
    peaks->AddSamples (sourceBuffer, 0, length);

    // The stretcher is made by the first render that needs it.
    Register();
    // Renders on the constructing thread and swaps at once, so a loaded layer has its sound when
    // the constructor returns.
    Render (true, nullptr);
}

// Makes a layer that knows its file and settings but has no audio; full stays unset.
DrumSample::DrumSample (const juce::File& f) : file (f)
{
    SetDefaults();
}

DrumSample::DrumSample (const DrumSample& other) : juce::SynthesiserSound(), DrumSamplerSoundListener(), file (other.file)
{
    SetDefaults();
    full = other.full;
    gain = other.gain.load();
    pitch = other.pitch.load();
    pan = other.pan.load();
    lowCutPosition = other.lowCutPosition.load();
    highCutPosition = other.highCutPosition.load();
    timestretch = other.timestretch.load();
    startSample = other.startSample.load();
    endSample = other.endSample.load();
    velocityLow = other.velocityLow.load();
    velocityHigh = other.velocityHigh.load();
    fileSampleRate = other.fileSampleRate;
    playRate = other.playRate;
    note = other.note.load();

    // The source never changes after construction; what plays is taken under the swap lock.
    sourceBuffer.makeCopyOf (other.sourceBuffer);
    bool settled = false;
    {
        // Held so that the copied sound and the answer whether it is up to date belong together; a
        // swap between the two reads could make them disagree.
        const juce::ScopedLock sl (other.swapLock);
        playBuffer.makeCopyOf (other.playBuffer);
        settled = other.IsRenderSettled();
    }
    renderBuffer.setSize (2, playBuffer.getNumSamples());
    if (full)
    {
        peaks->Prepare (sourceBuffer.getNumSamples(), 2);
        peaks->AddSamples (sourceBuffer, 0, sourceBuffer.getNumSamples());
    }

    if (full)
    {
        Register();
        // What the other had rendered plays at once; a render it still owed is made here.
        if (! settled)
        {
            // With a render thread the owed render is left to it; without one it has to be made on
            // this thread.
            if (registered)
                MarkForRender();
            else
                Render (true, nullptr);
        }
    }
}

DrumSample::~DrumSample()
{
    jassert (! IsAudioThread());   // last references are let go elsewhere
    // Unregister (waiting for a render of this layer to stop) before taking the lock.
    cancelled = true;
    if (registered)
        if (auto* thread = GetDrumSamplerRenderThread())
            thread->RemoveSample (this);

    const juce::ScopedLock sl (renderLock);
    stretcher.reset();
}

// These values leave the sound untouched: pitch 0.5 is unshifted, and filter positions 0 and 1
// make Render skip the filters. The end of -1 stands until a constructor or ReadXml sets one.
void DrumSample::SetDefaults()
{
    gain = 1.0;
    pan = 0.0;
    pitch = 0.5;
    lowCutPosition = 0.0;
    highCutPosition = 1.0;
    lowCut.SetPosition (0.0);
    highCut.SetPosition (1.0);
    timestretch = true;
    startSample = 0;
    endSample = -1;
    velocityLow = 0;
    velocityHigh = 127;
}

// Without a render thread registered stays false, which tells the destructor that there is nothing
// to remove and the copy constructor to render for itself.
void DrumSample::Register()
{
    if (auto* thread = GetDrumSamplerRenderThread())
    {
        thread->AddSample (this);
        registered = true;
    }
}

// Maps 0..1 to a factor of 0.5..2, an octave down to an octave up: 0 gives 0.5, 0.25 gives 0.75,
// 0.75 gives 1.5 and 1 gives 2. Both halves meet at 1 for position 0.5.
double DrumSample::PitchFactor (double p) noexcept
{
    return p > 0.5 ? 2.0 * p : p + 0.5;
}

void DrumSample::MarkForRender()
{
    // The flag goes up before the thread is notified, so that a thread woken at once already sees
    // the work.
    renderNeeded = true;
    if (auto* thread = GetDrumSamplerRenderThread())
        thread->Notify();
}

void DrumSample::SetGain (double x)
{
    if (! full || x == gain.load())
        return;
    gain = x;
    MarkForRender();
}

void DrumSample::SetPan (double x)
{
    // The voice applies the pan when a hit starts, so a note's own pan is heard from its first
    // frame; nothing is rendered again.
    pan = x;
}

float DrumSample::GetPanGain (int channel) const noexcept
{
    const double p = pan.load();
    if (channel == 0)
        return p > 0.0 ? (float) (1.0 - p) : 1.0f;
    return p < 0.0 ? (float) (1.0 + p) : 1.0f;
}

void DrumSample::SetPitch (double x)
{
    // Keeps PitchFactor within 0.5..2.
    x = juce::jlimit (0.0, 1.0, x);
    if (! full || x == pitch.load())
        return;
    pitch = x;
    MarkForRender();
}

void DrumSample::SetLowCut (double x)
{
    // The low cut must stay strictly below the high cut. A value that would cross it, or is not a
    // number, is ignored and the old one stays; SetHighCut mirrors this.
    if (! full || x == lowCutPosition.load() || ! (x < highCutPosition.load()))
        return;
    lowCutPosition = x;
    MarkForRender();
}

void DrumSample::SetHighCut (double x)
{
    if (! full || x == highCutPosition.load() || ! (x > lowCutPosition.load()))
        return;
    highCutPosition = x;
    MarkForRender();
}

void DrumSample::SetTimeStretch (bool on)
{
    if (on == timestretch.load())
        return;
    timestretch = on;
    // At pitch 0.5 Render copies the source directly, so the choice between stretching and
    // resampling makes no difference to the sound.
    if (pitch.load() != 0.5)
        MarkForRender();
}

// A 44100 Hz file in a 48000 Hz engine gives 0.91875, so 48000 source frames stand for 44100 file
// frames. A layer that was not loaded may have no play rate, and gets 1.
double DrumSample::FileFramesPerSourceFrame() const noexcept
{
    return playRate > 0.0 ? fileSampleRate / playRate : 1.0;
}

int DrumSample::SourceLengthInFileFrames() const noexcept
{
    return (int) std::round (sourceBuffer.getNumSamples() * FileFramesPerSourceFrame());
}

void DrumSample::SetStartPosition (double x)
{
    if (! full)
        return;
    // Position 0.25 in a 48000-frame source is source frame 12000, stored as file frame 11025 when
    // the file is at 44100 Hz.
    const int frame = (int) std::round (juce::jlimit (0.0, 1.0, x) * sourceBuffer.getNumSamples() * FileFramesPerSourceFrame());
    // A start at or past the end is refused, not moved, so the played range cannot become empty
    // here; SetEndPosition keeps the same rule from its side.
    if (frame == startSample.load() || frame >= endSample.load())
        return;
    startSample = frame;
    MarkForRender();
}

void DrumSample::SetEndPosition (double x)
{
    if (! full)
        return;
    const int frame = (int) std::round (juce::jlimit (0.0, 1.0, x) * sourceBuffer.getNumSamples() * FileFramesPerSourceFrame());
    if (frame == endSample.load() || frame <= startSample.load())
        return;
    endSample = frame;
    MarkForRender();
}

double DrumSample::GetStartPosition() const
{
    const double length = sourceBuffer.getNumSamples() * FileFramesPerSourceFrame();
    return full && length > 0.0 ? startSample.load() / length : 0.0;
}

double DrumSample::GetEndPosition() const
{
    const double length = sourceBuffer.getNumSamples() * FileFramesPerSourceFrame();
    return full && length > 0.0 ? endSample.load() / length : 0.0;
}

//==============================================================================
void DrumSample::Render (bool swap, juce::Thread* thread)
{
    if (! full || ! (renderNeeded.load() || swap))
        return;

    // Held to the end, so two renders never share the stretcher, the filters or renderBuffer.
    const juce::ScopedLock sl (renderLock);
    {
        // A swap is never in progress while the render buffer is written.
        const juce::ScopedLock swapping (swapLock);
        rendering = true;
        // Cleared before the settings are read: a setter that runs during this render raises it
        // again, and the change is picked up by another render.
        renderNeeded = false;
        renderReady = false;
    }
    // Clears the flag on every way out, including the early return of an interrupted stretch.
    const struct Done { std::atomic<bool>& flag; ~Done() { flag = false; } } done { rendering };

    const double ratio = FileFramesPerSourceFrame();
    // From here on positions are source frames: file frame 11025 divided by 0.91875 is 12000.
    const int g = (int) std::round (startSample.load() / ratio);
    const int e = (int) std::round (endSample.load() / ratio);
    const int longest = juce::jmin (sourceBuffer.getNumSamples(), (int) (DrumLimits::longestSeconds * playRate));
    int n = e - g;
    // An empty or overlong range falls back to the longest length allowed; whatever then lies past
    // the end of the source stays silent.
    if (n <= 0 || n > longest)
        n = longest;

    const double p = pitch.load();
    const double f = PitchFactor (p);
    if (p != 0.5 && timestretch.load() && stretcher == nullptr)
    {
        // Kept for later renders once made. If none can be had, the stretch setting itself is
        // switched off, so later renders resample without trying again.
        stretcher = PitchShifter::Create (2, playRate);
        if (stretcher == nullptr)
            timestretch = false;   // resampled instead
    }
    const bool stretch = timestretch.load() && stretcher != nullptr;
    // Resampling changes the length with the pitch: 48000 frames become 24000 at factor 2 and
    // 96000 at factor 0.5. Stretching keeps the length.
    if (! stretch && p != 0.5)
        n = (int) ((float) n / (float) f);
    // The edge tests below read frames 0 and n - 1, so at least one frame is needed.
    n = juce::jmax (1, n);

    if (renderBuffer.getNumSamples() != n || renderBuffer.getNumChannels() != 2)
        renderBuffer.setSize (2, n);
    renderBuffer.clear();

    if (p == 0.5)
    {
        const int available = juce::jlimit (0, n, sourceBuffer.getNumSamples() - g);
        for (int c = 0; c < 2; ++c)
            if (available > 0)
                renderBuffer.copyFrom (c, 0, sourceBuffer, c, g, available);
    }
    else if (stretch)
    {
        if (! stretcher->Render (sourceBuffer, g, renderBuffer, n, f, thread, &cancelled))
        {
            // renderReady is still false at this point, so the half-written buffer cannot be
            // swapped in and the old sound goes on playing.
            renderNeeded = true;   // asked to exit: render again next time
            return;
        }
    }
    else
    {
        // The range start is passed as the origin, so the resampler's position 0 is the first
        // frame to be heard. Both rates are the same, which leaves the pitch factor as the sole
        // change of speed.
        AudioSampleBufferSource source (&sourceBuffer, false, g);
        ResamplingReader resampler (&source, false);
        resampler.Prepare (playRate, 2, playRate, 1.0 / f, 0);
        resampler.GetNextAudioBlock (juce::AudioSourceChannelInfo (&renderBuffer, 0, n));
        for (int c = 0; c < 2; ++c)
            renderBuffer.setSample (c, n - 1, 0.0f);
    }

    if (const double gn = gain.load(); gn != 1.0)
        renderBuffer.applyGain ((float) gn);

    float* channels[2] { renderBuffer.getWritePointer (0), renderBuffer.getWritePointer (1) };
    if (const double hc = highCutPosition.load(); hc != 1.0)
    {
        highCut.SetPosition (hc);
        // Each render filters a new sound from its start, so state left from the previous one must
        // not ring into it.
        highCut.Reset();
        highCut.ProcessChannels (channels, n, 2);
    }
    if (const double lc = lowCutPosition.load(); lc != 0.0)
    {
        lowCut.SetPosition (lc);
        lowCut.Reset();
        lowCut.ProcessChannels (channels, n, 2);
    }

    // A sound shorter than 50 frames is faded over its whole length.
    const int fade = juce::jmin (fadeFrames, n);
    // An edge at or below 0.01 is left alone, so a sample that starts near silence keeps its
    // attack unsoftened; the end is judged separately.
    if (std::abs (renderBuffer.getSample (0, 0)) > clickThreshold)
        FadeIn (renderBuffer, fade);
    if (std::abs (renderBuffer.getSample (0, n - 1)) > clickThreshold)
        FadeOut (renderBuffer, fade);

    ++renders;
    lastRenderThread = juce::Thread::getCurrentThreadId();
    // The buffer is announced as ready under the swap lock, after the last write to it. With swap
    // set it is exchanged before the lock is let go, so no reader sees it as pending.
    const juce::ScopedLock swapping (swapLock);
    renderReady = true;
    if (swap)
        SwapLocked();
}

// The caller must hold swapLock. The sound that was playing ends up in renderBuffer, where the
// next render overwrites it.
void DrumSample::SwapLocked() noexcept
{
    std::swap (playBuffer, renderBuffer);
    renderReady = false;
}

bool DrumSample::SwapRenderedBuffer() noexcept
{
    // Does not wait: if a render or a copy holds the lock, the swap is put off to a later call.
    if (! renderReady.load() || ! swapLock.tryEnter())
        return false;

    // Read again under the lock, since a new render may have started after the first test and be
    // writing to the buffer.
    const bool ready = renderReady.load();
    if (ready)
        SwapLocked();
    swapLock.exit();
    return ready;
}

bool DrumSample::GetPeakLevels (int pixel, double zoom, float& maxLeft, float& minLeft, float& maxRight, float& minRight)
{
    if (! full || ! (zoom > 0.0) || ! peaks->HasLevels())
        return false;

    // At 48000 Hz and zoom 100 one pixel covers 240 frames.
    const double framesPerPixel = (double) (juce::int64) playRate / (2.0 * zoom);
    if (! peaks->GetPeaks (pixel, framesPerPixel, maxLeft, minLeft, maxRight, minRight, true))
        return false;

    // The peaks were taken from the unprocessed source, so the gain is applied here; a gain change
    // needs no new peaks.
    const float g = (float) gain.load();
    maxLeft *= g;
    minLeft *= g;
    maxRight *= g;
    minRight *= g;
    return true;
}

//==============================================================================
void DrumSample::ReadXml (const juce::XmlElement& element)
{
    // The present values serve as fallbacks, so an attribute that is absent leaves its setting as
    // it was.
    int start = GetIntAttributeSafely (element, DrumKitNames::startSample, startSample.load());
    int end = GetIntAttributeSafely (element, DrumKitNames::endSample, endSample.load());

    if (full)
    {
        // The range can be checked only when audio is loaded. For a length of 44100, a start of
        // 50000 becomes 0 and an end of 60000 becomes 44100. No render is marked here, so the new
        // range is heard after the next one that takes place.
        const int length = SourceLengthInFileFrames();
        if (start < 0 || end < start || start >= length)
            start = 0;
        if (end < start || end > length)
            end = length;
    }

    startSample = start;
    endSample = end;
    velocityLow = GetIntAttributeSafely (element, DrumKitNames::velocityLow, velocityLow.load());
    velocityHigh = GetIntAttributeSafely (element, DrumKitNames::velocityHigh, velocityHigh.load());
}

// Without a state file the full path is written. Otherwise just the file name is, and a sample
// from outside the state's folder is first copied into the sampler folder beside it. Returns false
// if that copy failed; the element is filled in either way.
bool DrumSample::WriteXml (juce::XmlElement& element, const juce::File& stateFile, SampleBankReport& report)
{
    bool ok = true;

    if (stateFile == juce::File())
    {
        element.setAttribute (DrumKitNames::fileName, file.getFullPathName());
    }
    else
    {
        const auto folder = stateFile.getParentDirectory();
        if (folder.isDirectory() && ! file.isAChildOf (folder))
        {
            const auto copies = folder.getChildFile (DrumKitNames::samplerFolder);
            // The random suffix keeps two samples with the same name from different folders apart.
            const auto name = file.getFileNameWithoutExtension() + "-" + juce::Uuid().toString().substring (0, 8)
                              + file.getFileExtension();
            const auto copy = copies.getChildFile (name);
            // On success the layer refers to the copy from now on, so the next save to this folder
            // finds it inside and does not copy again.
            if (copies.createDirectory() && file.existsAsFile() && file.copyFileTo (copy))
                file = copy;
            else
            {
                report.Add (stateFile.getFullPathName(), "sample", file.getFullPathName(),
                            "could not be copied into " + juce::String (DrumKitNames::samplerFolder));
                ok = false;
            }
        }
        element.setAttribute (DrumKitNames::fileName, file.getFileName());
    }

    element.setAttribute (DrumKitNames::startSample, startSample.load());
    element.setAttribute (DrumKitNames::endSample, endSample.load());
    return ok;
}
