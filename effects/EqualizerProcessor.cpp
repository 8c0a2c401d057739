/*
 * Filters a stereo block through four shelf bands in series and feeds the result to an analyser.
 * The bands' own parameter objects are managed by the equalizer as well, so both work on one
 * shared value. The constructor gives the bands their designs, ranges and values, then adds the
 * parameters and prepares. A block starts all bands under their locks, then filters in one joint
 * pass or band by band.
 */
#include "effects/EqualizerProcessor.h"

#include "dsp/Butterworth.h"
#include "dsp/FilterSeries.h"
#include "dsp/SmoothedFilterDesign.h"
#include "effects/EffectXmlNames.h"

#include <cmath>

namespace
{
template <class Design>
std::unique_ptr<Dsp::Filter> MakeShelf()
{
    // Two channels in direct form I, with parameter changes smoothed over the transition length.
    // Rate, gain and order get starting values here, so the design is set before a band receives
    // it.
    auto design = std::make_unique<Dsp::SmoothedFilterDesign<Design, 2, Dsp::DirectFormI>> (DynFilterCore::transitionSamples);
    design->setParamById (Dsp::idSampleRate, 44100.0);
    design->setParamById (Dsp::idGain, 0.1);
    design->setParamById (Dsp::idOrder, 2.0);
    return design;
}

struct BandSetUp
{
    double lowest, highest, frequency;
    // Whether the band's width becomes a parameter of the equalizer too. It is true for two bands,
    // so 4 x 2 + 2 gives the ten parameters.
    bool exposesWidth;
};

constexpr BandSetUp setUps[EqualizerProcessor::numBands] = {
    { 20.0, 200.0, 100.0, false },
    { 100.0, 10000.0, 1000.0, true },
    { 100.0, 10000.0, 6000.0, true },
    { 8000.0, 12000.0, 12000.0, false },
};

constexpr double defaultBandwidthHz = 500.0;
} // namespace

EqualizerProcessor::EqualizerProcessor()
    : InternalPlugin (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo())
                                       .withOutput ("Output", juce::AudioChannelSet::stereo()))
{
    using namespace Dsp::Butterworth::Design;

    analyser.FeedOnlyWhileWatched();

    for (auto& b : bands)
    {
        b = std::make_unique<DynFilterProcessor>();
        // A band with its analyser on would keep every block off the joint pass.
        b->SetAnalyserEnabled (false);
    }

    // The template numbers are the largest orders the designs can hold; MakeShelf starts each at
    // order 2.
    bands[0]->SetFilter (MakeShelf<LowShelf<4>>());
    bands[1]->SetFilter (MakeShelf<BandShelf<2>>());
    bands[2]->SetFilter (MakeShelf<BandShelf<2>>());
    bands[3]->SetFilter (MakeShelf<HighShelf<4>>());
    // What a band chooser shows for these designs: Butterworth low, band, band and high shelf.
    constexpr int chooserTypes[numBands] = { 6, 8, 8, 7 };
    for (int i = 0; i < numBands; ++i)
        bands[(size_t) i]->SetDesignRecord (2, chooserTypes[i]);
    UpdateBandLabels();

    for (int i = 0; i < numBands; ++i)
    {
        auto& band = *bands[(size_t) i];
        const auto& s = setUps[i];
        auto* frequency = band.GetManagedParameter (0);
        // The range goes first, so that the frequency is set against limits that contain it: 12000
        // Hz is the very top of the last band's range.
        frequency->SetRange (s.lowest, s.highest);
        frequency->SetValue (s.frequency, ParameterValueObject::notifyAll);
    }

    for (auto& b : bands)
        b->GetManagedParameter (2)->SetNormalisedValueWithNotification (0.501, ParameterValueObject::notifyAll);
    for (auto& b : bands)
        b->GetManagedParameter (1)->SetNormalisedValueWithNotification (0.1, ParameterValueObject::notifyAll);

    for (int i = 0; i < numBands; ++i)
    {
        auto& band = *bands[(size_t) i];
        band.SetParameterNameSuffix (" " + juce::String (i + 1));

        // The order of adding numbers the equalizer's parameters: band 0 gets 0 and 1, band 1 gets
        // 2 to 4, band 2 gets 5 to 7 and band 3 gets 8 and 9. Another order would renumber them
        // for callers that use the index.
        AddManagedParameter (band.GetManagedParameter (0), false);
        // Replaces the normalised 0.1 set above, so each band starts with a gain of 0.
        AddManagedParameter (band.GetManagedParameter (1), false)->SetValue (0.0, ParameterValueObject::notifyAll);
        if (setUps[i].exposesWidth)
            AddManagedParameter (band.GetManagedParameter (2), false)->SetValue (defaultBandwidthHz, ParameterValueObject::notifyAll);
    }

    UpdateBandLabels();
    // Bands and analyser are prepared before the owner does so. A rate or block size not yet set
    // reads 0 and is replaced by 44100 or 512.
    PrepareInternal (getSampleRate() > 0.0 ? getSampleRate() : 44100.0, getBlockSize() > 0 ? getBlockSize() : 512);
}

EqualizerProcessor::~EqualizerProcessor()
{
    // Listening ends while the bands that share these parameters still exist; the bands then go in
    // reverse order.
    StopListeningToParameters();
    for (auto it = bands.rbegin(); it != bands.rend(); ++it)
        it->reset();
}

void EqualizerProcessor::UpdateBandLabels()
{
    for (auto& b : bands)
        b->UpdateParameterLabels();
}

void EqualizerProcessor::PrepareInternal (double sampleRate, int blockSize)
{
    setPlayConfigDetails (2, 2, sampleRate, blockSize);
    analyser.prepareToPlay (sampleRate, blockSize);
    for (auto& b : bands)
        b->PrepareInternal (sampleRate, blockSize);
}

void EqualizerProcessor::ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Every band's lock for the whole block, taken in the bands' order (nothing else takes two).
    const juce::ScopedLock l0 (bands[0]->GetProcessingLock()), l1 (bands[1]->GetProcessingLock()),
                           l2 (bands[2]->GetProcessingLock()), l3 (bands[3]->GetProcessingLock());

    // Steady bands run in one pass over the block, which gives what band after band gives;
    // while one glides or shows its analyser, each runs its own.
    Dsp::Filter* filters[numBands] {};
    bool together = buffer.getNumChannels() >= 2;
    for (int i = 0; i < numBands; ++i)
    {
        auto& band = *bands[(size_t) i];
        // Runs for every band even when the joint pass is already ruled out, since
        // ProcessStartedBlock below relies on it.
        band.StartBlock();
        filters[i] = band.GetStartedBlockFilter();
        together = together && filters[i] != nullptr && ! band.IsAnalyserEnabled();
    }

    // JUCE may skip work on a buffer marked clear, yet the filters can ring on after silent input.
    buffer.setNotClear();
    const bool ran = together && Dsp::ProcessInSeries (filters, numBands, buffer.getNumSamples(),
                                                       buffer.getWritePointer (0), buffer.getWritePointer (1));
    // Also taken when ProcessInSeries returns false; the bands are already started and must not be
    // started again.
    if (! ran)
        for (auto& b : bands)
            b->ProcessStartedBlock (buffer);
    analyser.processBlock (buffer, midi);
}

double EqualizerProcessor::GetMagnitudeResponse (double fractionOfNyquist)
{
    float product = 1.0f;
    // Filters in series multiply: magnitudes 2.0, 1.0, 0.5 and 1.0 give 1.0, which is 0 dB.
    for (auto& b : bands)
        product *= b->GetMagnitudeResponse (fractionOfNyquist);
    return std::isnan (product) ? 0.0 : (double) product;
}

void EqualizerProcessor::SaveBandStates (juce::ValueTree& state)
{
    for (int i = 0; i < numBands; ++i)
    {
        // An existing child is reused, so saving twice into one tree does not add a second set.
        // Children count from 0, while the parameter names count from 1.
        auto child = state.getOrCreateChildWithName (EffectXmlNames::bandPrefix + juce::String (i), nullptr);
        bands[(size_t) i]->AddStateToValueTree (child);
    }
}

void EqualizerProcessor::LoadBandStates (juce::ValueTree& state)
{
    for (int i = 0; i < numBands; ++i)
    {
        // A state without this child gets an empty one added, and the band is still asked to load
        // from it.
        auto child = state.getOrCreateChildWithName (EffectXmlNames::bandPrefix + juce::String (i), nullptr);
        bands[(size_t) i]->LoadStateFromValueTree (child);
    }
}
