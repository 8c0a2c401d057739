/*
 * Shapes a stereo buffer in place with one biquad design that can be exchanged while audio runs.
 * Each block advances the LFO, turns Freq, LFO value and external modulation into one cutoff,
 * refreshes the resonance, and then filters and feeds the analyser. The design holds its own rate,
 * cutoff and control values, and the apply methods compare with those rather than keeping copies.
 * Parameter changes, blocks and type changes all write to that design, so a block and the
 * hand-over of a new type hold processLock. The rate must reach the design before the cutoff is
 * worked out, because the cutoff's ceiling depends on it.
 */
#include "effects/FilteringAudioProcessor.h"

#include "dsp/RBJ.h"
#include "dsp/SmoothedFilterDesign.h"
#include "effects/EffectXmlNames.h"
#include "platform/Threading.h"

#include <cmath>

namespace
{
constexpr int freqIndex = 0, resIndex = 1, lfoSpeedIndex = 2, lfoDepthIndex = 3;
constexpr int designRate = 0, designFrequency = 1, designControl = 2;

// The highest cutoff as a fraction of the rate: above half the rate a cookbook section has a
// negative alpha and its poles leave the unit circle.
constexpr double highestCutoff = 0.45;
constexpr double lowestCutoff = 10.0;
// With Freq's range of 20 to 20000 Hz, a position of 0.99 gives 20 + 19980 x 0.99 = 19800.2 Hz,
// the highest the sweep can ask for.
constexpr double highestSweep = 0.99;

// The channel count is a template argument of the design, so the run-time number can only choose
// between two instantiations; anything but 1 gets the stereo one.
template <class Design>
std::unique_ptr<Dsp::Filter> MakeSmoothed (int channels)
{
    if (channels == 1)
        return std::make_unique<Dsp::SmoothedFilterDesign<Design, 1>> (FilteringAudioProcessor::transitionSamples);
    return std::make_unique<Dsp::SmoothedFilterDesign<Design, 2>> (FilteringAudioProcessor::transitionSamples);
}
} // namespace

std::unique_ptr<Dsp::Filter> FilteringAudioProcessor::CreateDesign (int type, int channels)
{
    using namespace Dsp::RBJ::Design;
    switch (type)
    {
        case 1: return MakeSmoothed<LowPass> (channels);
        case 2: return MakeSmoothed<HighPass> (channels);
        case 3: return MakeSmoothed<BandPass1> (channels);
        case 4: return MakeSmoothed<BandPass2> (channels);
        case 5: return MakeSmoothed<BandStop> (channels);
        case 6: return MakeSmoothed<LowShelf> (channels);
        case 7: return MakeSmoothed<HighShelf> (channels);
        case 8: return MakeSmoothed<BandShelf> (channels);
        case 9: return MakeSmoothed<AllPass> (channels);
        default: return nullptr;
    }
}

FilteringAudioProcessor::FilteringAudioProcessor() : InternalPlugin (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo()).withOutput ("Output", juce::AudioChannelSet::stereo()))
{
    analyser.FeedOnlyWhileWatched();

    // A design has to exist before the parameters: Freq takes its label from it, and SetFilterType
    // copies its values from it.
    design = CreateDesign (1, 2);
    design->setParam (designRate, 44100.0);

    auto* freq = AddManagedParameter (new ParameterValueObject (design->getParamInfo (designFrequency).getLabel()), true);
    freq->SetUnits ("Hz");
    freq->SetRange (20.0, 20000.0);
    freq->SetSkew (0.3);
    // Nobody is notified yet: a change that led to ApplyCutoff here would read the LFO's Depth,
    // which is only added further down.
    freq->SetNormalisedValueWithNotification (0.5, ParameterValueObject::notifyNobody);

    auto* res = AddManagedParameter (new ParameterValueObject ("Res"), true);
    res->SetRange (0.1, 2.0);
    res->SetNormalisedValueWithNotification (0.5, ParameterValueObject::notifyNobody);

    AddManagedParameter (lfo.GetSpeedParameter(), false)->SetLabel ("LFO F");
    AddManagedParameter (lfo.GetDepthParameter(), false)->SetLabel ("LFO %");

    freq->AddAsynchronousListener (this);
    res->AddAsynchronousListener (this);

    // This comes last because it reads Freq, Res and the LFO's Depth by index, so all four
    // parameters must be in place.
    SetFilterType (1);
}

FilteringAudioProcessor::~FilteringAudioProcessor()
{
    StopListeningToParameters();
    GetManagedParameter (freqIndex)->RemoveAsynchronousListener (this);
    GetManagedParameter (resIndex)->RemoveAsynchronousListener (this);
    ClearAsynchronousListenerReferences();
}

void FilteringAudioProcessor::reset()
{
    {
        const juce::ScopedLock sl (processLock);
        design->reset();
    }
    InternalPlugin::reset();
}

void FilteringAudioProcessor::setPlayHead (juce::AudioPlayHead* playHead)
{
    InternalPlugin::setPlayHead (playHead);
    lfo.setPlayHead (playHead);
    analyser.setPlayHead (playHead);
}

// The rate is the design's own, since sampleRate stays 0 until the first prepare. Without the
// fallback a rate of 0 would put the cutoff's ceiling below its floor.
double FilteringAudioProcessor::DesignRate() const noexcept
{
    const double rate = design->getParam (designRate);
    return rate > 0.0 ? rate : 44100.0;
}

double FilteringAudioProcessor::GetCutoff() const noexcept
{
    auto* freq = GetManagedParameter (freqIndex);
    const double depth = GetManagedParameter (lfoDepthIndex)->GetNormalisedValue();
    // With Freq at 0.5, full depth, an LFO value of 1 and no modulation, n is 0.2 and the cutoff
    // 20 + 19980 x 0.2 = 4016 Hz. At a rate of 8000 the ceiling of 3600 Hz applies instead.
    const double n = juce::jlimit (0.0, highestSweep,
                                   freq->GetNormalisedValue() - 0.3 * lfoValue * depth + 0.5 * (double) modulation.load());
    const double lo = freq->GetMinimumAsDouble(), hi = freq->GetMaximumAsDouble();
    const double hz = lo + (hi - lo) * n;
    const double top = highestCutoff * DesignRate();
    // A NaN passes through jlimit unchanged, because its comparisons are all false, so it has to
    // be caught separately.
    return std::isfinite (hz) ? juce::jlimit (lowestCutoff, top, hz) : top;
}

void FilteringAudioProcessor::ApplyCutoff() noexcept
{
    const double hz = GetCutoff();
    // The values are compared as floats, so a difference too small for a float does not set the
    // cutoff again in every block.
    if ((float) hz != (float) design->getParam (designFrequency))
        design->setParam (designFrequency, hz);
}

// The design maps Res to its own units, and that mapping belongs to the shape. A caller passes
// true to set the value even if it equals the one the design holds.
void FilteringAudioProcessor::ApplyResonance (bool always) noexcept
{
    const double native = design->getParamInfo (designControl).toNativeValue (GetManagedParameter (resIndex)->GetNormalisedValue());
    if (always || native != design->getParam (designControl))
        design->setParam (designControl, native);
}

void FilteringAudioProcessor::SetFilterType (int type)
{
    filterType = type;

    // Built and deleted outside the lock; only the hand-over is inside it.
    auto single = CreateDesign (type, 1);
    auto replacement = CreateDesign (type, 2);

    {
        const juce::ScopedLock sl (processLock);

        if (single != nullptr && replacement != nullptr)
        {
            // The values travel through the one-channel design: copied from the running filter,
            // corrected to the prepared rate if there is one, then handed to the stereo design.
            single->copyParamsFrom (*design);
            if (sampleRate > 0.0)
                single->setParam (designRate, sampleRate);

            replacement->setParams (single->getParams());
            // After the swap the old design sits in replacement, which is declared outside this
            // scope and so outlives the lock.
            std::swap (design, replacement);
        }

        ApplyCutoff();
        // Forced, because the control value just copied was mapped by the previous shape.
        ApplyResonance (true);
        design->reset();
    }
}

// The LFO's Depth needs no case here: GetCutoff reads it when the next block applies the cutoff.
void FilteringAudioProcessor::ParameterChanged (ParameterValueObject* parameter)
{
    if (parameter == GetManagedParameter (freqIndex))
        ApplyCutoff();
    else if (parameter == GetManagedParameter (resIndex))
        ApplyResonance (true);
}

void FilteringAudioProcessor::AsynchronousValueChanged (ParameterValueObject*)
{
    TB_ASSERT_MESSAGE_THREAD;
    sendChangeMessage();
}

void FilteringAudioProcessor::PrepareInternal (double rate, int blockSize)
{
    setPlayConfigDetails (2, 2, rate, blockSize);

    // After a restart there is nothing to glide from.
    auto p = design->getParams();
    // The new rate goes in before ApplyCutoff, which takes its ceiling from the design. At 22050
    // Hz the ceiling is 9922.5 Hz, so the 10010 Hz of a middle Freq is lowered.
    p[designRate] = rate;
    design->setParamsWithoutGlide (p);
    ApplyCutoff();
    design->reset();

    sampleRate = rate;
    silence.SetSampleRate (rate);
    analyser.prepareToPlay (rate, blockSize);
    lfo.prepareToPlay (rate, blockSize);
}

void FilteringAudioProcessor::ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedLock sl (processLock);
    ApplyDeferredParameterChanges();

    // A skipped block leaves the buffer as it came, and the LFO does not advance during it.
    if (! silence.HasSignal (buffer))
        return;

    const int n = buffer.getNumSamples();
    lfoValue = lfo.AdvanceWithoutRendering (n);

    // Set at block rate; a value whose notification could not reach here still counts.
    ApplyCutoff();
    ApplyResonance (false);

    const int channels = buffer.getNumChannels();
    float* pointers[2] = { channels > 0 ? buffer.getWritePointer (0) : nullptr,
                           channels > 1 ? buffer.getWritePointer (1) : nullptr };
    design->process (n, pointers);
    // JUCE may treat a buffer still marked as clear as silence, so the mark must not outlast the
    // filter's output.
    buffer.setNotClear();

    if (analyserEnabled.load())
        analyser.processBlock (buffer, midi);

    silence.Process (buffer);
}

void FilteringAudioProcessor::SaveExtraState (juce::ValueTree& state)
{
    state.setProperty (EffectXmlNames::filterType, filterType.load(), nullptr);
    lfo.AddStateToValueTree (state);
}

void FilteringAudioProcessor::PostLoadState (juce::ValueTree& state)
{
    // A state without a type loads as 1. SetFilterType takes the lock itself, so it is called
    // before the lock below.
    SetFilterType ((int) state.getProperty (EffectXmlNames::filterType, 1));
    lfo.LoadStateFromValueTree (state);

    const juce::ScopedLock sl (processLock);
    // The LFO's state was loaded after SetFilterType had set the cutoff, and its Depth is part of
    // that cutoff.
    ApplyCutoff();
}
