// Filters run in series in one pass: the samples equal the direct-form-I formula worked out
// section by section, filter after filter; a design that cannot be run so leaves the audio
// alone.

#include "dsp/Butterworth.h"
#include "dsp/FilterSeries.h"
#include "dsp/SmoothedFilterDesign.h"
#include "tests/dsp/TestDesigns.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

using namespace Dsp;

namespace
{
// Runs stereo filters through ProcessInSeries and compares the samples with a plain reference that
// works through the same sections one at a time. The sections come from getSteadySections, and the
// reference keeps a memory per section and channel. The comparison is exact, so the rounding must
// happen at the same points too. The second test covers refusal: a gliding, second-form or mono
// filter makes the call return false with both channels unchanged, and a glide that has been run
// out is accepted again.
template <class Design>
std::unique_ptr<Filter> Smoothed (std::initializer_list<std::pair<int, double>> settings)
{
    auto f = std::make_unique<SmoothedFilterDesign<Design, 2, DirectFormI>> (64);
    Params p = f->getDefaultParams();
    // An id must belong to the design: findParamId answers -1 for one that does not, which is no
    // valid index.
    for (auto [id, value] : settings)
        p[f->findParamId (id)] = value;
    f->setParams (p);   // the first setting applies at once
    return f;
}

/** One channel through the sections of each filter in turn, a filter's output as float. */
struct Formula
{
    // The last two inputs and outputs of one section, starting from silence.
    struct Memory { double x1 = 0, x2 = 0, y1 = 0, y2 = 0; };
    std::vector<std::vector<Biquad>> filters;
    std::vector<std::vector<Memory>> memories;

    float Run (float in)
    {
        for (size_t f = 0; f < filters.size(); ++f)
        {
            // Between the sections of a filter the signal stays double; it becomes float once, at
            // the filter's output.
            double x = in;
            for (size_t s = 0; s < filters[f].size(); ++s)
            {
                const Biquad& b = filters[f][s];
                Memory& m = memories[f][s];
                const double y = b.b0 * x + b.b1 * m.x1 + b.b2 * m.x2 - b.a1 * m.y1 - b.a2 * m.y2;
                // The right side is built before the assignment, so x1 and y1 still hold the
                // previous sample when they move to x2 and y2.
                m = { x, m.x1, y, m.y1 };
                x = y;
            }
            in = (float) x;
        }
        return in;
    }
};
} // namespace

TEST (FilterSeries, EqualsEachFilterWorkedOutInTurn)
{
    using namespace Butterworth::Design;
    std::vector<std::unique_ptr<Filter>> owned;
    owned.push_back (Smoothed<LowShelf<4>> ({ { idSampleRate, 44100.0 }, { idOrder, 2.0 }, { idFrequency, 100.0 }, { idGain, 6.0 } }));
    owned.push_back (Smoothed<BandShelf<2>> ({ { idSampleRate, 44100.0 }, { idOrder, 2.0 }, { idFrequency, 1000.0 }, { idBandwidthHz, 500.0 }, { idGain, -9.0 } }));
    owned.push_back (Smoothed<LowPass<8>> ({ { idSampleRate, 44100.0 }, { idOrder, 7.0 }, { idFrequency, 5000.0 } }));
    owned.push_back (Smoothed<HighShelf<4>> ({ { idSampleRate, 44100.0 }, { idOrder, 2.0 }, { idFrequency, 12000.0 }, { idGain, 12.0 } }));

    Filter* filters[4];
    Formula formulas[2];
    for (size_t f = 0; f < owned.size(); ++f)
    {
        filters[f] = owned[f].get();
        SteadySections steady;
        // Holds straight after Smoothed, because the first setting does not glide.
        ASSERT_TRUE (filters[f]->getSteadySections (steady));
        for (auto& formula : formulas)
        {
            // Copied out, as `steady` lives for one turn of the loop.
            formula.filters.emplace_back (steady.stages, steady.stages + steady.numStages);
            formula.memories.emplace_back ((size_t) steady.numStages);
        }
    }
    // Order 7 takes three second-order sections and one of first order.
    ASSERT_EQ (formulas[0].filters[2].size(), 4u);   // an odd order: a first-order section too

    // Blocks of several lengths, the memories carried from one to the next.
    auto left = Noise (3000, 1), right = Noise (3000, 2);
    const auto inLeft = left, inRight = right;
    int at = 0;
    // The lengths add up to the 3000 samples: 1 + 2 + 511 + 486 + 2000.
    for (int n : { 1, 2, 511, 486, 2000 })
    {
        ASSERT_TRUE (ProcessInSeries (filters, 4, n, left.data() + at, right.data() + at));
        at += n;
    }
    for (int i = 0; i < 3000; ++i)
    {
        // Run moves its memories on, so each sample goes through once and in order.
        ASSERT_EQ (left[(size_t) i], formulas[0].Run (inLeft[(size_t) i])) << i;
        ASSERT_EQ (right[(size_t) i], formulas[1].Run (inRight[(size_t) i])) << i;
    }
}

TEST (FilterSeries, AGlideOrAnotherFormLeavesTheAudioAlone)
{
    using namespace Butterworth::Design;
    auto steady = Smoothed<LowShelf<4>> ({ { idSampleRate, 44100.0 }, { idOrder, 2.0 }, { idGain, 6.0 } });
    auto gliding = Smoothed<LowShelf<4>> ({ { idSampleRate, 44100.0 }, { idOrder, 2.0 }, { idGain, 6.0 } });
    // A second setting starts a glide, unlike the first.
    gliding->setParamById (idGain, -6.0);
    auto secondForm = MakeRbj ("LowPass", Form::II, 2);
    // The right form, but one channel where two are needed.
    auto mono = MakeRbj ("LowPass", Form::I, 1);

    for (Filter* other : { gliding.get(), secondForm.get(), mono.get() })
    {
        Filter* filters[] = { steady.get(), other };
        auto left = Noise (64, 3), right = Noise (64, 4);
        const auto inLeft = left, inRight = right;
        EXPECT_FALSE (ProcessInSeries (filters, 2, 64, left.data(), right.data())) << other->getName();
        EXPECT_EQ (left, inLeft);
        EXPECT_EQ (right, inRight);
    }

    // Once the glide is over it runs with the rest.
    std::vector<float> silence (64, 0.0f);
    // Only the passing of 64 samples matters, so both channels share one silent buffer.
    float* channels[] = { silence.data(), silence.data() };
    gliding->process (64, channels);
    Filter* filters[] = { steady.get(), gliding.get() };
    auto left = Noise (64, 3), right = Noise (64, 4);
    EXPECT_TRUE (ProcessInSeries (filters, 2, 64, left.data(), right.data()));
}
