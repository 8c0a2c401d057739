/*
 * Records the input into a memory about one bar long and, as step patterns fire, plays slices of
 * it back with repeats, reversal, pitch changes and decay. Each piece is recorded first, then a
 * new step may set up a slice, the slice is read into the wet signal, and that is filtered, gated,
 * panned and added to the dry one. Reverb and crusher then work in turn on the sum. Slice edges,
 * read position, speed, repeat count and fading tail persist between pieces, so StartStep changes
 * them and PlaySlice carries on from there. Blocks longer than prepared are cut up, since the work
 * buffers hold one prepared block.
 */
#include "effects/GlitchProcessor.h"

#include "effects/BlockPieces.h"
#include "effects/EffectGain.h"
#include "effects/EffectParameter.h"
#include "effects/EffectXmlNames.h"
#include "effects/RingBuffer.h"

#include <cmath>

namespace
{
// In measures: at 120 bpm in 4/4 and 44100 Hz a bar has 88200 samples, so the shortest slice has
// 1378.
constexpr double shortestLength = 1.0 / 64.0;
constexpr double lengthSkew = 0.4;
constexpr int edgeFade = 200;             // samples over which a slice's edges fade in and out
// The largest share of the distance to the target speed that one piece covers. Ramp at 50 % gives
// 0.075.
constexpr double rampScale = 0.15;
constexpr float neutralPitch = 0.5f;

// Saving and loading both find a row by this name. A further sequence needs a case of its own, or
// it would share the gate's row.
const char* SequenceName (int s) noexcept
{
    switch (s)
    {
        case GlitchProcessor::repeatSequence:  return EffectXmlNames::repeatSeq;
        case GlitchProcessor::reverbSequence:  return EffectXmlNames::reverbSeq;
        case GlitchProcessor::crushSequence:   return EffectXmlNames::crushSeq;
        case GlitchProcessor::pitchSequence:   return EffectXmlNames::pitchSeq;
        case GlitchProcessor::reverseSequence: return EffectXmlNames::reverseSeq;
        default:                               return EffectXmlNames::gateSeq;
    }
}

/** Publishes an embedded processor's parameter under the glitch machine's name for it. */
void Rename (ParameterValueObject& p, const juce::String& prefix)
{
    const auto name = prefix + p.GetDisplayName();
    p.SetName (name);
    if (p.GetLabel().isNotEmpty())
        p.SetLabel (name);
}

/** x brought into [0, length). */
double Wrap (double x, int length) noexcept
{
    if (! std::isfinite (x) || length <= 0)
        return 0.0;
    const double r = std::fmod (x, (double) length);
    // fmod keeps the sign of x, so -3 in a length of 10 gives -3 and then 7.
    const double wrapped = r < 0.0 ? r + length : r;
    // A tiny negative remainder plus length can round to length itself, which is outside the range
    // and would index one past the end.
    return wrapped < (double) length ? wrapped : 0.0;
}
} // namespace

GlitchProcessor::GlitchProcessor()
    : InternalPlugin (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo())
                                       .withOutput ("Output", juce::AudioChannelSet::stereo()))
{
    filter.SetFilterType (4);
    gate.sustainEnabled = false;   // after the attack the level holds until the gate closes
    gate.holdAtPeak = true;

    for (auto& s : sequences)
        s.ResetTo (stepsPerBar);
    auto& pitch = sequences[(size_t) pitchSequence];
    pitch.SetMode (true);
    // A pitch step of 0 stands for the strongest chance of Pitch Down, so the row must start at
    // the middle value to leave the speed alone.
    for (int i = 0; i < stepsPerBar; ++i)
        pitch.SetStep (i, neutralPitch);

    AddManagedParameter (MakeEffectParameter ("Dry", "dB", -80.0, 0.0, 0.0, 3.0), false);
    AddManagedParameter (MakeEffectParameter ("Wet", "dB", -80.0, 0.0, 0.0, 3.0), false);
    auto* length = AddManagedParameter (MakeEffectParameter ("Length", "meas", shortestLength, 1.0, 0.5, lengthSkew), false);
    length->ChangeUnits (Quantisation::noteLengths, "meas", (float) shortestLength, 1.0f);
    length->SetSkew (lengthSkew);
    AddManagedParameter (MakeEffectParameter ("Repeats", {}, 1.0, 16.0, 8.0), false)->ChangeUnits (Quantisation::wholeNumbers, {}, 0.0f, 0.0f);
    AddManagedParameter (MakeEffectParameter ("Decay", "dB", 0.0, 3.0, 0.2), false);
    AddManagedParameter (MakeEffectParameter ("Pan", {}, 0.0, 1.0, 0.5), false);
    AddManagedParameter (MakeEffectParameter ("Pitch Up", "semi", 0.0, 12.0, 2.0), false)->ChangeUnits (Quantisation::wholeNumbers, {}, 0.0f, 0.0f);
    AddManagedParameter (MakeEffectParameter ("Pitch Down", "semi", 0.0, 12.0, 2.0), false)->ChangeUnits (Quantisation::wholeNumbers, {}, 0.0f, 0.0f);
    AddManagedParameter (MakeEffectParameter ("Ramp", "%", 0.0, 100.0, 50.0), false);

    // The filter LFO's rate runs in measures.
    filter.GetLFO().SetTempoSync (true);
    // The filter's own parameter objects are published, not copies, so a change made here is a
    // change in the filter. The order of these additions fixes the indices by which they are read
    // later.
    for (int i = 0; i < 4; ++i)
    {
        auto* p = filter.GetManagedParameter (i);
        Rename (*p, "Filter ");
        AddManagedParameter (p, false);
    }

    AddManagedParameter (MakeEffectParameter ("Reverb Mix", "%", 0.0, 100.0, 50.0), false);
    for (int i = 0; i < reverb.GetNumManagedParameters(); ++i)
    {
        auto* p = reverb.GetManagedParameter (i);
        Rename (*p, "Reverb ");
        AddManagedParameter (p, false);
    }

    AddManagedParameter (MakeEffectParameter ("Crusher Mix", "%", 0.0, 100.0, 50.0), false);
    for (int i = 0; i < crusher.GetNumManagedParameters(); ++i)
    {
        auto* p = crusher.GetManagedParameter (i);
        Rename (*p, "Crusher ");
        AddManagedParameter (p, false);
    }

    gate.attack->SetName ("Gate Attack");
    gate.release->SetName ("Gate Release");
    AddManagedParameter (gate.attack, false);
    AddManagedParameter (gate.release, false);

    // Last in the constructor, because it prepares the embedded processors and reads the gate's
    // attack and release times. It lets the processor work before a host has prepared it.
    PrepareInternal (getSampleRate() > 0.0 ? getSampleRate() : 44100.0, getBlockSize() > 0 ? getBlockSize() : 512);
}

GlitchProcessor::~GlitchProcessor()
{
    // Listening ends here, while the embedded processors whose parameters are published still
    // exist.
    StopListeningToParameters();
}

void GlitchProcessor::SetSeed (juce::int64 seed) noexcept
{
    // Each row gets a different seed, so that the rows do not all start their generators alike,
    // while one seed still sets them all.
    for (size_t i = 0; i < sequences.size(); ++i)
        sequences[i].SetSeed (seed + (juce::int64) i);
}

void GlitchProcessor::setPlayHead (juce::AudioPlayHead* playHead)
{
    InternalPlugin::setPlayHead (playHead);
    filter.setPlayHead (playHead);

    // Room for a bar at the song's tempo is made in the background, for the first blocks to
    // take.
    TransportReader now;
    // A local reader is used, so the one that belongs to the blocks is left untouched.
    const auto& position = now.Read (playHead);
    const double samples = 60.0 / position.bpm * position.numerator * (sampleRate > 0.0 ? sampleRate : 44100.0);
    if (std::isfinite (samples))
        bar.Reserve ((int) samples);
}

void GlitchProcessor::PrepareInternal (double newRate, int blockSize)
{
    // A rate that is zero, negative or not finite leaves the previous preparation as it was.
    if (! (newRate > 0.0) || ! std::isfinite (newRate))
        return;
    blockSize = juce::jmax (1, blockSize);

    setPlayConfigDetails (2, 2, newRate, blockSize);
    sampleRate = newRate;
    preparedBlockSize = blockSize;

    // Both buffers hold one prepared block. Pieces use views of their first samples, so nothing
    // has to be resized while audio runs.
    for (auto* b : { &wetBuffer, &sendBuffer })
    {
        if (b->getNumSamples() != blockSize)
            b->setSize (2, blockSize);
        b->clear();
    }

    const auto& position = transport.Read (getPlayHead());
    const double samples = 60.0 / position.bpm * position.numerator * newRate;
    bar.Allocate (std::isfinite (samples) ? (int) samples : blockSize);
    // Follows the allocation, because it takes the summary's length from the bar memory.
    ClearSummary();

    // Every embedded processor is prepared, so that the crusher's and the reverb's cuts and
    // memories suit the rate.
    filter.PrepareInternal (newRate, blockSize);
    crusher.PrepareInternal (newRate, blockSize);
    reverb.PrepareInternal (newRate, blockSize);
    // The rate is set before the two times below, which are converted with it.
    gate.sampleRate = (double) (int) newRate;
    gate.SetAttackTime (gate.attack->GetValueAsDouble());
    gate.SetReleaseTime (gate.release->GetValueAsDouble());
}

void GlitchProcessor::ClearSummary() noexcept
{
    // Relaxed order is enough, as each bin is a separate value and none announces that another is
    // ready.
    for (auto& bin : summary)
        bin.store (0.0f, std::memory_order_relaxed);
    summaryLength = bar.GetLength();
}

void GlitchProcessor::UpdateSummary (const juce::AudioBuffer<float>& barView, int start, int n) noexcept
{
    const int length = barView.getNumSamples();
    // When the bar length changes, every bin covers other samples than before, so the old values
    // are dropped.
    if (length != summaryLength)
        ClearSummary();
    if (length <= 0 || n <= 0)
        return;
    // Bin b covers [b * length / bins, (b + 1) * length / bins); the bins the written samples
    // touch are summed again in full.
    const auto binStart = [length] (juce::int64 b) { return (int) (b * length / summaryBins); };
    const auto binOf = [length] (int sample) { return (int) (((juce::int64) sample * summaryBins) / length); };
    const float* left = barView.getReadPointer (0);
    // Only the left channel is summarised. A write longer than the bar goes round it, so no more
    // than its length counts.
    const int written = juce::jmin (n, length);
    const int first = binOf (start);
    const int last = binOf ((start + written - 1) % length);
    // Handles a write across the bar's end: if it starts in the second-last bin and ends in bin 1,
    // the count is 4. A full bar is a separate case, because its first and last bin can be the
    // same, which would count as just one.
    const int count = written == length ? summaryBins : (last - first + summaryBins) % summaryBins + 1;
    for (int k = 0; k < count; ++k)
    {
        const int b = (first + k) % summaryBins;
        const int from = binStart (b), to = binStart (b + 1);
        double sum = 0.0;
        for (int i = from; i < to; ++i)
            sum += (double) left[i] * left[i];
        // The root mean square of the bin's samples. A bar shorter than the number of bins leaves
        // some of them empty, and those read 0 instead of dividing by zero.
        summary[(size_t) b].store (to > from ? (float) std::sqrt (sum / (to - from)) : 0.0f, std::memory_order_relaxed);
    }
}

// A Length of 0.5 in a bar of 88200 samples gives 44100. The result is held to the memory in use,
// which can be shorter than the bar until it has grown, and to at least one sample.
int GlitchProcessor::SliceLength (double samplesPerBar, int barLength) const noexcept
{
    const double l = samplesPerBar * GetManagedParameter (lengthIndex)->GetValueAsDouble();
    return std::isfinite (l) ? juce::jlimit (1, barLength, (int) l) : barLength;
}

void GlitchProcessor::ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int n = buffer.getNumSamples();
    if (sampleRate <= 0.0 || n <= 0 || buffer.getNumChannels() < 2)
        return;

    // Taken as a copy, so all pieces of the block work from the same transport state.
    const auto position = transport.Read (getPlayHead());
    UpdatePlayHeadInfo (n);

    ProcessInPieces (buffer, preparedBlockSize, [&] (juce::AudioBuffer<float>& piece, int start)
    {
        // While playing, each piece starts later in the song by its offset in beats; stopped, they
        // all see the same position.
        const double ppq = position.ppqPosition + (position.isPlaying ? start * position.bpm / 60.0 / sampleRate : 0.0);
        ProcessPiece (piece, position, ppq);
    });
}

void GlitchProcessor::ProcessPiece (juce::AudioBuffer<float>& piece, const TransportReader::State& position, double ppq) noexcept
{
    const int n = piece.getNumSamples();

    // The reader keeps the last valid tempo and meter, so a bar is never empty.
    const double samplesPerBar = 60.0 / position.bpm * position.numerator * sampleRate;
    bar.RequestLength ((int) samplesPerBar);
    const int barLength = bar.GetLength();
    // A view of the memory without copying. Its length is the one in use, which the ring
    // arithmetic below relies on.
    juce::AudioBuffer<float> barView (bar.Get().getArrayOfWritePointers(), 2, 0, barLength);

    // Record.
    const double barPosition = (ppq - position.ppqPositionOfLastBarStart) / position.numerator * samplesPerBar;
    const int writeStart = (int) Wrap (std::round (barPosition), barLength);
    // The input is recorded before anything below changes the piece, so the memory holds the plain
    // signal and a slice can read what has just arrived.
    WriteToRingBuffer (barView, writeStart, piece, 1.0f, 1.0f);
    UpdateSummary (barView, writeStart, n);

    // Steps are sixteenth notes from the song's start.
    const int numSteps = sequences[repeatSequence].GetNumSteps();
    // With 16 steps, beat 5.3 gives 21.2, so 21, and modulo 16 that is step 5.
    const int step = (int) (ppq * 4.0) % numSteps;
    const int previous = (int) (lastPosition * 4.0f) % numSteps;
    if (step != previous)
        StartStep (step, samplesPerBar, barLength);
    lastPosition = (float) ppq;

    juce::AudioBuffer<float> wet (wetBuffer.getArrayOfWritePointers(), 2, 0, n);
    wet.clear();
    // A last index of -1 means that no slice is playing; PlaySlice sets it after the final repeat.
    if (sequences[repeatSequence].GetLastIndex() != -1)
        PlaySlice (n, samplesPerBar, barLength);

    // The fading continuation of a position the reading left.
    const int fromTail = juce::jmin (tailCount, n);
    for (int c = 0; c < 2; ++c)
    {
        wet.addFrom (c, 0, tail[c], fromTail);
        // What is left of the tail moves to the front, so the next piece can start at index 0. The
        // target lies before the source, which std::copy allows even where they overlap.
        std::copy (tail[c] + fromTail, tail[c] + tailCount, tail[c]);
    }
    tailCount -= fromTail;

    filter.ProcessBlockInternal (wet, noMidi);

    // The gate envelope drives the dry and the wet signal where its switches say so.
    if (gateOpen)
        gate.StartAttack();
    else
        gate.StartRelease();
    // One envelope level serves the whole piece; the ramps below spread the change over its
    // samples.
    const float env = gate.Advance (n);

    float dry = (float) EffectDecibelsToGain (GetManagedParameter (dryIndex)->GetValueAsDouble());
    // Only a closed gate with its switch on puts the envelope in place of the Dry level; an open
    // gate leaves that level as set.
    if (! gateOpen && gateDry.load())
        dry = env;
    piece.applyGainRamp (0, n, dryGain, dry);
    dryGain = dry;

    float wetLevel = (float) EffectDecibelsToGain (GetManagedParameter (wetIndex)->GetValueAsDouble());
    if (! gateOpen && gateWet.load())
        wetLevel = env;
    wet.applyGainRamp (0, n, wetGain, wetLevel);
    wetGain = wetLevel;

    const double q = GetManagedParameter (panIndex)->GetNormalisedValue();
    // The channels get the gains for q and 1 - q, which are equal at the middle setting of 0.5.
    wet.applyGain (0, 0, n, EffectPanGain (q));
    wet.applyGain (1, 0, n, EffectPanGain (1.0 - q));

    for (int c = 0; c < 2; ++c)
        piece.addFrom (c, 0, wet, c, 0, n);

    // The reverb comes first, so the crusher also works on its output. Both receive the dry signal
    // together with the slices.
    Mix (piece, reverb, reverbMixIndex);
    Mix (piece, crusher, crusherMixIndex);
}

// The insert works in place on a copy, which is then crossfaded with the untouched piece. It runs
// even when its share is 0, so its internal state keeps moving between the steps that use it.
void GlitchProcessor::Mix (juce::AudioBuffer<float>& piece, InternalPlugin& insert, int insertMixIndex) noexcept
{
    const int n = piece.getNumSamples();
    juce::AudioBuffer<float> send (sendBuffer.getArrayOfWritePointers(), 2, 0, n);
    for (int c = 0; c < 2; ++c)
        send.copyFrom (c, 0, piece, c, 0, n);
    insert.ProcessBlockInternal (send, noMidi);

    // The insert's own Mix, which StartStep switches, times the amount set here. With the switch
    // at 1 and Reverb Mix at 50 %, m is 0.5; with it at 0 the piece passes unchanged.
    const float m = (float) (insert.GetMixParameter()->GetNormalisedValue() * GetManagedParameter (insertMixIndex)->GetNormalisedValue());
    for (int c = 0; c < 2; ++c)
    {
        piece.applyGain (c, 0, n, 1.0f - m);
        piece.addFrom (c, 0, send, c, 0, n, m);
    }
}

// Sets up everything that can change at a step boundary. The rows for crusher, reverb and gate are
// asked at every step, those for reverse and pitch only while a slice is playing.
void GlitchProcessor::StartStep (int step, double samplesPerBar, int barLength) noexcept
{
    const int l = SliceLength (samplesPerBar, barLength);
    int newRead = readPosition;

    SetSwitchParameter (*crusher.GetMixParameter(), sequences[crushSequence].Fires (step));
    SetSwitchParameter (*reverb.GetMixParameter(), sequences[reverbSequence].Fires (step));

    auto& repeat = sequences[repeatSequence];
    if (repeat.Fires (step))
    {
        // The slice starts where this step lies in the bar: step 4 of 16 in 88200 samples is
        // 22050.
        repeatStart = (int) Wrap (std::floor (step * samplesPerBar / repeat.GetNumSteps()), barLength);
        // The end may wrap. A slice of 44100 samples from 66150 ends at 22050, so the end can be
        // smaller than the start.
        repeatEnd = (barLength + repeatStart + l) % barLength;
        repeatCount = 0;
        // The direction is still that of the step before. If it turns below, the edge test in
        // PlaySlice moves the reading to the opposite edge.
        newRead = targetRate > 0.0 ? repeatStart : repeatEnd;
        remaining = l;
    }

    // True for a slice begun earlier as well, so a later step can still turn it round or change
    // its pitch.
    if (remaining > 0)
    {
        if (sequences[reverseSequence].Fires (step))
        {
            targetRate = -1.0;
            // The current speed changes sign at once, so that only its size glides. Otherwise the
            // reading would slow down through zero before it turned.
            if (rateStart > 0.0)
                rateStart = -rateStart;
        }
        else
        {
            targetRate = 1.0;
            if (rateStart < 0.0)
                rateStart = -rateStart;
        }

        auto& pitch = sequences[pitchSequence];
        // The number is drawn before the step is looked at, so the generator advances equally
        // whether or not the step asks for a pitch.
        const float r = pitch.NextRandom();
        const float v = pitch.GetStep (step);
        double semitones = 0.0;
        bool pitched = true;
        // The distance from the middle is the chance: 0.2 goes down when the number drawn is below
        // 0.6, and 0.9 goes up when it is below 0.8. Exactly 0.5 passes neither test.
        if (v < 0.5f && (0.5f - v) * 2.0f > r)
            semitones = -GetManagedParameter (pitchDownIndex)->GetValueAsDouble();
        else if (v > 0.5f && (v - 0.5f) * 2.0f > r)
            semitones = GetManagedParameter (pitchUpIndex)->GetValueAsDouble();
        else
            pitched = false;

        if (! pitched)
        {
            pitch.SetLastIndex (-1);
        }
        else
        {
            pitch.SetLastIndex (step);
            // Twelve semitones up double the speed and twelve down halve it.
            const double ratio = std::pow (2.0, semitones / 12.0);
            if (ratio != 1.0)
            {
                targetRate *= ratio;
                // At a higher speed more samples are needed to fill the same time, so the end
                // moves out: 2 semitones turn 10000 samples into 11224. It is worked out from the
                // plain slice length, so successive pitch steps do not add up.
                repeatEnd = (int) Wrap (repeatStart + barLength + (double) (int) (std::abs (targetRate) * l), barLength);
            }
        }

        if (newRead != readPosition)
        {
            // The tail is taken from the old position, so this must come before readPosition is
            // overwritten.
            FadeOutFrom (readPosition, barLength);
            readPosition = newRead;
        }
    }

    // Decided at every step, whether or not a slice is playing.
    gateOpen = sequences[gateSequence].Fires (step);
    repeatStartFraction = repeatStart / samplesPerBar;
    repeatEndFraction = repeatEnd / samplesPerBar;
}

void GlitchProcessor::PlaySlice (int n, double samplesPerBar, int barLength) noexcept
{
    const auto& source = bar.Get();
    const float* left = source.getReadPointer (0);
    const float* right = source.getReadPointer (1);
    float* wetLeft = wetBuffer.getWritePointer (0);
    float* wetRight = wetBuffer.getWritePointer (1);

    const double ramp = GetManagedParameter (rampIndex)->GetNormalisedValue() * rampScale;
    const int repeats = (int) GetManagedParameter (repeatsIndex)->GetValueAsDouble();
    const double decayDb = GetManagedParameter (decayIndex)->GetValueAsDouble();
    // The width of the zones beyond the slice's edges in which the reading counts as having just
    // left it.
    const double twoBlocks = 2.0 * n;

    double p = Wrap (readPosition, barLength);
    double speed = rateStart;
    for (int i = 0; i < n; ++i)
    {
        // The speed moves only part of the way in each piece. From 1 towards 2 with a ramp of
        // 0.075 it reaches about 1.075, then about 1.144, closing in ever more slowly.
        speed = rateStart + (targetRate - rateStart) * ramp * i / n;
        p += speed;

        if (--remaining <= 0)
        {
            // The first pass counts as one of the repeats: with Repeats at 8, the count reaches 8
            // at the end of the eighth pass.
            if (++repeatCount >= repeats)
            {
                sequences[repeatSequence].SetLastIndex (-1);   // the rest of this block still plays
            }
            else
            {
                remaining = (int) (std::abs (targetRate) * SliceLength (samplesPerBar, barLength));
                repeatEnd = (repeatStart + remaining + barLength) % barLength;
                p = targetRate > 0.0 ? repeatStart : repeatEnd;
            }
        }

        // Only narrow zones are tested, because a slice may wrap. From 66150 to 22050, a position
        // of 70000 is inside although it is greater than the end. With 512 samples, the zones are
        // 22050 to 23074 and 65126 to 66150, and a reading found there goes on from the other
        // edge.
        if ((p >= repeatEnd && p < repeatEnd + twoBlocks) || (p >= repeatStart - twoBlocks && p <= repeatStart))
            p = speed > 0.0 ? repeatStart : repeatEnd;

        p = Wrap (p, barLength);
        readIndex = juce::jmin (barLength - 1, (int) p);

        double g = 1.0;
        // The distance to the nearer edge sets the fade: 0 samples give -80 dB, 100 give -40 dB,
        // and from 200 on there is no fade. This hides the jump from one edge to the other.
        const int d = juce::jmin (std::abs ((int) (p - repeatStart)), std::abs ((int) (p - repeatEnd)));
        if (d < edgeFade)
            g = std::pow (10.0, -80.0 * (1.0 - d / (double) edgeFade) / 20.0);
        // The first pass keeps its level. With Decay at 0.2 dB, the third has a count of 2 and is
        // 0.4 dB lower.
        if (repeatCount > 0)
            g *= EffectDecibelsToGain (-decayDb * repeatCount);

        wetLeft[i] = (float) g * left[readIndex];
        wetRight[i] = (float) g * right[readIndex];
    }

    readPosition = (int) p;
    // The next piece starts its glide from the speed reached here.
    rateStart = speed;
    repeatStartFraction = repeatStart / samplesPerBar;
    repeatEndFraction = repeatEnd / samplesPerBar;
}

void GlitchProcessor::FadeOutFrom (int position, int barLength) noexcept
{
    // The old position keeps sounding forward at normal speed while it falls from 0 dB to
    // -80 dB, overlapping the start of the new slice.
    const auto& source = bar.Get();
    // Wrapped again, as the position may have been set while the bar had another length.
    int a = (int) Wrap (position, barLength);
    for (int c = 0; c < tailLength; ++c)
    {
        // The gain falls evenly in decibels: 0 dB at the first sample and -40 dB halfway.
        const float g = (float) std::pow (10.0, ((double) (tailLength - c) / tailLength * 80.0 - 80.0) / 20.0);
        // Entries past the current count are left over from earlier tails and are cleared first.
        // Those before it are still to sound, so the new tail is added to them.
        if (c >= tailCount)
            tail[0][c] = tail[1][c] = 0.0f;
        tail[0][c] += g * source.getSample (0, a);
        tail[1][c] += g * source.getSample (1, a);
        a = (a + 1) % barLength;
    }
    tailCount = tailLength;
}

void GlitchProcessor::SaveExtraState (juce::ValueTree& state)
{
    filter.AddStateToValueTree (state);
    reverb.AddStateToValueTree (state);
    crusher.AddStateToValueTree (state);

    for (int s = 0; s < numSequences; ++s)
    {
        auto child = state.getOrCreateChildWithName (SequenceName (s), nullptr);
        // A ValueTree is a handle to shared data, so what is written through child appears in
        // state.
        sequences[(size_t) s].SaveToValueTree (child);
    }
    state.setProperty (EffectXmlNames::gateDry, gateDry.load(), nullptr);
    state.setProperty (EffectXmlNames::gateWet, gateWet.load(), nullptr);
}

void GlitchProcessor::PostLoadState (juce::ValueTree& state)
{
    filter.LoadStateFromValueTree (state);
    reverb.LoadStateFromValueTree (state);
    crusher.LoadStateFromValueTree (state);

    for (int s = 0; s < numSequences; ++s)
    {
        auto& sequence = sequences[(size_t) s];
        // The lookup does not create the row, so a missing one can be told from one that was
        // saved.
        const auto child = state.getChildWithName (SequenceName (s));
        if (child.isValid())
        {
            sequence.LoadFromValueTree (child);
        }
        else
        {
            // A missing row reads 0: no chance; for the pitch row its neutral value, which
            // leaves the speed alone.
            for (int i = 0; i < sequence.GetNumSteps(); ++i)
                sequence.SetStep (i, s == pitchSequence ? neutralPitch : 0.0f);
        }
    }

    // Without a saved switch the gate leaves that signal alone.
    gateDry = (bool) state.getProperty (EffectXmlNames::gateDry, false);
    gateWet = (bool) state.getProperty (EffectXmlNames::gateWet, false);

    // Length is put back into note lengths once the state has been loaded, with its skew set after
    // the units, in the same order as in the constructor.
    auto* length = GetManagedParameter (lengthIndex);
    length->ChangeUnits (Quantisation::noteLengths, "meas", 0.0f, 0.0f);
    length->SetSkew (lengthSkew);
}
