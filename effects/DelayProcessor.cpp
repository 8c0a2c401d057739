/*
 * Runs a stereo echo of two delay lines, each a ring buffer with its own gain, feedback, rate, pan
 * and cut filters. Parameter changes, tempo and preparation are turned into a length in samples
 * and a redesign flag per line, which the audio block picks up before it runs. Each piece of a
 * block is stored in both rings, read back one delay later, fed back unfiltered, then filtered,
 * panned and added to the dry input. PrepareInternal must have sized the rings and set the rate
 * first; until then blocks pass unchanged.
 */
#include "effects/DelayProcessor.h"

#include "app/NumericHelpers.h"
#include "effects/EffectGain.h"
#include "effects/BlockPieces.h"
#include "effects/EffectParameter.h"
#include "effects/EffectXmlNames.h"
#include "effects/RingBuffer.h"
#include "platform/Threading.h"
#include "plugins/PluginPlayHead.h"

#include <cmath>

namespace
{
// Limits of the Rate knob: 1/64 of a bar to one bar with tempo sync, a tenth of a second to ten
// seconds without.
constexpr double shortestMeasures = 0.015625, longestMeasures = 1.0;
constexpr double shortestSeconds = 0.1, longestSeconds = 10.0;
} // namespace

DelayProcessor::DelayProcessor()
    : InternalPlugin (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo())
                                       .withOutput ("Output", juce::AudioChannelSet::stereo()))
{
    for (int l = 0; l < numLines; ++l)
    {
        // The order of these six additions has to match the line parameter offsets, because LineOf
        // recovers line and offset from the index by division and remainder.
        const juce::String number (l + 1);
        AddManagedParameter (MakeEffectParameter ("Gain " + number, "dB", -40.0, 0.0, -10.0), true);
        AddManagedParameter (MakeEffectParameter ("Feedback" + number, "%", 0.0, 100.0, 20.0), true);
        AddManagedParameter (MakeEffectParameter ("Rate" + number, "meas", shortestMeasures, longestMeasures, 0.5, 0.4), true);
        AddManagedParameter (MakeEffectParameter ("Pan" + number, "%", -100.0, 100.0, 0.0), true);
        AddManagedParameter (MakeEffectParameter ("Low Cut" + number, "Hz", 20.0, 20000.0, 20.0, 0.3), true);
        AddManagedParameter (MakeEffectParameter ("High Cut" + number, "Hz", 20.0, 20000.0, 20000.0, 0.3), true);

        auto& line = lines[(size_t) l];
        line.ring.clear();
        line.analyser.FeedOnlyWhileWatched();
    }

    // Changing the units also fills each line's cached rateUnits. The half-bar Rate is set again
    // afterwards, so it is stated in the units now in force.
    SetTempoSync (true);
    for (int l = 0; l < numLines; ++l)
    {
        auto* r = GetLineParameter (l, rateOffset);
        r->SetValue (0.5, ParameterValueObject::notifyAll);
        r->SetSkew (0.4);   // as built; switching the units later gives the measures' 0.3
    }
}

DelayProcessor::~DelayProcessor()
{
    // Done while the lines still exist: a parameter callback arriving during member destruction
    // would touch them.
    StopListeningToParameters();
}

int DelayProcessor::LineOf (const ParameterValueObject* parameter, int& offset) const noexcept
{
    for (int i = 0; i < numLines * parametersPerLine; ++i)
    {
        if (parameter != nullptr && parameter->HasSameIdentifier (GetManagedParameter (i)))
        {
            offset = i % parametersPerLine;
            return i / parametersPerLine;
        }
    }
    return -1;
}

// Caches each Rate's unit text as an enum, so that computing a delay needs no string comparison.
// Text that matches none of the three counts as milliseconds.
void DelayProcessor::RefreshUnits()
{
    for (int l = 0; l < numLines; ++l)
    {
        const auto units = GetLineParameter (l, rateOffset)->GetUnits();
        lines[(size_t) l].rateUnits = units == "meas" ? RateUnits::measures
                                    : units == "Hz"   ? RateUnits::hertz
                                    : units == "sec"  ? RateUnits::seconds
                                                      : RateUnits::milliseconds;
    }
}

void DelayProcessor::SetTempoSync (bool on)
{
    for (int l = 0; l < numLines; ++l)
    {
        auto* r = GetLineParameter (l, rateOffset);
        if (on)
            r->ChangeUnits (Quantisation::noteLengths, "meas", (float) shortestMeasures, (float) longestMeasures);
        else
            r->ChangeUnits (Quantisation::none, "sec", (float) shortestSeconds, (float) longestSeconds);
    }
    tempoSync = on;
    RefreshUnits();
}

// Linking copies the first line's settings onto the second and pans the two hard left and right;
// pan is the one setting not shared. Unlinking changes no values.
void DelayProcessor::SetLinking (bool on)
{
    if (on == linking.load())
        return;

    // Set before the copying, so callbacks from the SetValue calls already see the new state; they
    // find both lines nearly equal and copy nothing back.
    linking = on;
    if (on)
    {
        for (auto offset : { gainOffset, feedbackOffset, rateOffset, lowCutOffset, highCutOffset })
            GetLineParameter (1, offset)->SetValue (GetLineParameter (0, offset)->GetValueAsDouble(), ParameterValueObject::notifyAll);
        GetLineParameter (0, panOffset)->SetValue (-100.0, ParameterValueObject::notifyAll);
        GetLineParameter (1, panOffset)->SetValue (100.0, ParameterValueObject::notifyAll);
    }
    sendChangeMessage();
}

// Gets tempo and beats per bar, or returns false without a play head. PluginPlayHead answers from
// any caller; another play head is read only when fromBlock is set, and other callers get the
// values the last such read stored.
bool DelayProcessor::ReadTempo (double& bpm, int& numerator, bool fromBlock)
{
    auto* head = getPlayHead();
    if (head == nullptr)
        return false;

    if (auto* own = dynamic_cast<PluginPlayHead*> (head))
    {
        const auto info = own->GetInfo();
        bpm = info.bpm;
        numerator = info.timeSigNumerator;
        return true;
    }

    // A host's play head may only be asked for its position during the audio callback.
    if (fromBlock)
    {
        const auto& position = transport.Read (head);
        blockBpm = position.bpm;
        blockNumerator = position.numerator;
    }
    bpm = blockBpm.load();
    numerator = blockNumerator.load();
    return true;
}

double DelayProcessor::DelayMilliseconds (int l, bool haveTempo, double bpm, int numerator) const
{
    const double v = GetLineParameter (l, rateOffset)->GetValueAsDouble();

    switch (lines[(size_t) l].rateUnits.load())
    {
        case RateUnits::measures:
            // v bars of numerator beats at bpm beats a minute; nothing without a tempo.
            if (! haveTempo || numerator < 1 || ! (bpm > 0.0) || ! std::isfinite (bpm))
                return 0.0;
            // Half a bar of 4 beats at 120 bpm: 120 / 240 is 0.5 bars a second, so 0.5 / 0.5 *
            // 1000 = 1000 ms.
            return v / (bpm / (numerator * 60.0)) * 1000.0;
        case RateUnits::hertz:
            // The rate is echoes per second, so 4 Hz gives 250 ms; zero would divide by zero.
            return v > 0.0 ? 1000.0 / v : 0.0;
        case RateUnits::seconds:
            return v * 1000.0;
        case RateUnits::milliseconds:
            break;
    }
    return v;
}

void DelayProcessor::UpdateDelayTimes()
{
    double bpm = 0.0;
    int numerator = 0;
    const bool haveTempo = ReadTempo (bpm, numerator, false);
    UpdateDelayTimes (haveTempo, bpm, numerator);
}

// Stores each line's delay in samples: 1000 ms at 48000 Hz gives about 48000. Results that are
// negative or not finite become 0, which ProcessPiece then raises to the piece's length.
void DelayProcessor::UpdateDelayTimes (bool haveTempo, double bpm, int numerator) noexcept
{
    for (int l = 0; l < numLines; ++l)
    {
        const double ms = DelayMilliseconds (l, haveTempo, bpm, numerator);
        const double samples = (double) ((float) rate * 0.001f) * ms;
        lines[(size_t) l].delaySamples = std::isfinite (samples) ? juce::jmax (0.0, samples) : 0.0;
    }
}

void DelayProcessor::ApplyCuts (Line& line, int index) noexcept
{
    // The flag is cleared before the knobs are read, so a change arriving during the redesign sets
    // it again and is taken up by the next block.
    if (! line.cutsChanged.exchange (false) || rate <= 0.0)
        return;

    const double low = EffectCutFrequency (GetLineParameter (index, lowCutOffset)->GetValueAsDouble(), rate);
    const double high = EffectCutFrequency (GetLineParameter (index, highCutOffset)->GetValueAsDouble(), rate);
    for (auto& f : line.highPass)
        f.SetCoefficients (juce::IIRCoefficients::makeHighPass (rate, low));
    for (auto& f : line.lowPass)
        f.SetCoefficients (juce::IIRCoefficients::makeLowPass (rate, high));
}

void DelayProcessor::PrepareInternal (double sampleRate, int blockSize)
{
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return;
    blockSize = juce::jmax (1, blockSize);

    setPlayConfigDetails (2, 2, sampleRate, blockSize);
    rate = sampleRate;
    preparedBlockSize = blockSize;

    const int ringLength = (int) (sampleRate * ringSeconds);
    for (int l = 0; l < numLines; ++l)
    {
        auto& line = lines[(size_t) l];
        if (line.ring.getNumSamples() != ringLength)
            line.ring.setSize (2, ringLength);
        line.ring.clear();
        line.writePos = 0;

        // The cuts are redesigned for the rate from the knobs as they stand.
        line.cutsChanged = true;
        ApplyCuts (line, l);
        for (auto* f : { &line.highPass[0], &line.highPass[1], &line.lowPass[0], &line.lowPass[1] })
            f->Reset();

        line.analyser.prepareToPlay (sampleRate, blockSize);
    }

    if (scratch.getNumSamples() != blockSize)
        scratch.setSize (2, blockSize);

    // The lengths are known from now on, and again at the first block that has a position.
    UpdateDelayTimes();
    // Forces the next block that has a position to recompute the lengths even if its tempo equals
    // lastTempo.
    tempoSeen = false;
}

void DelayProcessor::ParameterChanged (ParameterValueObject* parameter)
{
    if (rate <= 0.0 || getPlayHead() == nullptr)
        return;

    int offset = -1;
    const int l = LineOf (parameter, offset);
    if (l < 0)
        return;

    // Only flagged here; ApplyCuts swaps the coefficients at the start of a block, never in the
    // middle of one.
    if (offset == lowCutOffset || offset == highCutOffset)
        lines[(size_t) l].cutsChanged = true;

    if (linking.load() && offset != panOffset)
    {
        auto* other = GetLineParameter (1 - l, (LineParameter) offset);
        const double v = parameter->GetValueAsDouble();
        // This test ends the mutual copying: setting the other line calls back here for that line,
        // which then finds the two equal.
        if (! IsNearlyEqual (other->GetValueAsDouble(), v))
            other->SetValue (v, ParameterValueObject::notifyAll);
    }

    if (offset == rateOffset)
    {
        if (! IsAudioThread())
            RefreshUnits();
        UpdateDelayTimes();
    }

    if (! IsAudioThread())
        sendChangeMessage();
}

void DelayProcessor::ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Embedded, this runs under the owner's lock: this one keeps parameter changes out of it.
    const juce::ScopedLock sl (processLock);
    ApplyDeferredParameterChanges();

    const int n = buffer.getNumSamples();
    if (n <= 0 || buffer.getNumChannels() < 2 || lines[0].ring.getNumSamples() == 0 || rate <= 0.0)
        return;

    double bpm = 0.0;
    int numerator = 0;
    if (ReadTempo (bpm, numerator, true) && (! tempoSeen || bpm != lastTempo))
    {
        UpdateDelayTimes (true, bpm, numerator);
        lastTempo = bpm;
        tempoSeen = true;
    }

    for (int l = 0; l < numLines; ++l)
        ApplyCuts (lines[(size_t) l], l);

    // The scratch buffer and the longest allowed delay both rely on no piece exceeding
    // preparedBlockSize.
    ProcessInPieces (buffer, preparedBlockSize, [this] (juce::AudioBuffer<float>& piece, int) { ProcessPiece (piece); });

    // A broken sample would circle in the rings for good.
    if (! std::isfinite (buffer.getRMSLevel (1, 0, n) + buffer.getRMSLevel (0, 0, n)))
    {
        for (auto& line : lines)
            line.ring.clear();
        buffer.clear();
    }
}

// Both rings are written before either echo is mixed in, because the echoes are added to the same
// piece and the second line would otherwise record the first one's output.
void DelayProcessor::ProcessPiece (juce::AudioBuffer<float>& piece) noexcept
{
    const int n = piece.getNumSamples();

    // Both lines store the same input.
    for (auto& line : lines)
        WriteToRingBuffer (line.ring, line.writePos, piece, 1.0f, 1.0f);

    juce::AudioBuffer<float> echo (scratch.getArrayOfWritePointers(), 2, 0, n);

    for (int l = 0; l < numLines; ++l)
    {
        auto& line = lines[(size_t) l];
        const int ringSize = line.ring.getNumSamples();

        const float g = (float) EffectDecibelsToGain (GetLineParameter (l, gainOffset)->GetValueAsDouble());
        const double p = GetLineParameter (l, panOffset)->GetNormalisedValue();
        // The two gains mirror each other around p = 0.5, where they are equal.
        const float left = EffectPanGain (p), right = EffectPanGain (1.0 - p);

        // At least one block; at most what the ring holds beside the block being written.
        const int longest = juce::jmax (n, ringSize - preparedBlockSize);
        // A delay under n would read samples of this piece before their feedback is added; one
        // beyond the upper limit would read samples this piece has just overwritten. With
        // 512-sample pieces, a delay of 100 becomes 512.
        const int d = juce::jlimit (n, longest, (int) line.delaySamples.load());
        // Adding ringSize keeps the remainder from going negative: position 100, delay 48000 and
        // ring 96000 give 48100.
        const int readPos = (line.writePos - d + ringSize) % ringSize;
        line.writePos = (line.writePos + n) % ringSize;

        echo.clear();
        ReadFromRingBuffer (echo, line.ring, readPos, 1.0f, 1.0f);

        // The unfiltered echo goes back onto the input just written.
        const float fb = (float) (GetLineParameter (l, feedbackOffset)->GetValueAsDouble() / 100.0);
        // writePos has already moved on, so n is taken off to reach the stored input. At 20 % an
        // echo of 1 returns as 0.2, then 0.04. Gain, pan and cuts shape only what is heard, not
        // what recirculates.
        AddToRingBuffer (line.ring, (line.writePos - n + ringSize) % ringSize, echo, fb, fb);

        // Both channels' cuts in one pass, so that their four chains run side by side.
        {
            float* const e0 = echo.getWritePointer (0);
            float* const e1 = echo.getWritePointer (1);
            // The filters run on local copies, which must be written back below or the next piece
            // would start from stale state.
            auto hp0 = line.highPass[0], lp0 = line.lowPass[0], hp1 = line.highPass[1], lp1 = line.lowPass[1];
            for (int i = 0; i < n; ++i)
            {
                e0[i] = lp0.Process (hp0.Process (e0[i]));
                e1[i] = lp1.Process (hp1.Process (e1[i]));
            }
            for (auto* f : { &hp0, &lp0, &hp1, &lp1 })
                f->SnapState();
            line.highPass[0] = hp0;
            line.lowPass[0] = lp0;
            line.highPass[1] = hp1;
            line.lowPass[1] = lp1;
        }

        for (int c = 0; c < 2; ++c)
        {
            const float* e = echo.getReadPointer (c);
            // Both echo channels go to both outputs, so a line is heard as a mono sum placed by
            // its pan. Gain ramps from the last piece's value to avoid a step; the pan factor is
            // the current one at both ends.
            piece.addFromWithRamp (0, 0, e, n, line.lastGain * left, g * left);
            piece.addFromWithRamp (1, 0, e, n, line.lastGain * right, g * right);
        }

        // The analyser sees the echo after the cuts but before gain and pan.
        if (analyserFeed.load())
            line.analyser.FeedBuffer (echo.getReadPointer (0), echo.getReadPointer (1), n);

        line.lastGain = g;
    }
}

void DelayProcessor::PreLoadState (juce::ValueTree& state)
{
    // The tempo sync first, so that the Rates read next are taken in their saved units.
    SetTempoSync ((bool) state.getProperty (EffectXmlNames::quantize, true));
    // Stored directly instead of through SetLinking, whose copying and hard panning would replace
    // settings of the second line. A state without these properties loads as synced and unlinked.
    linking = (bool) state.getProperty (EffectXmlNames::linking, false);
}

void DelayProcessor::PostLoadState (juce::ValueTree& state)
{
    PreLoadState (state);
    // Needs both the units and the loaded Rates in place, as the length depends on both.
    UpdateDelayTimes();
    sendChangeMessage();
}

void DelayProcessor::SaveExtraState (juce::ValueTree& state)
{
    state.setProperty (EffectXmlNames::quantize, tempoSync.load(), nullptr);
    state.setProperty (EffectXmlNames::linking, linking.load(), nullptr);
    if (! IsAudioThread())
        sendChangeMessage();
}
