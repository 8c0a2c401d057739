// Parameter infos, the parameter lists of the designs, setting by id and copying between designs.

#include "tests/dsp/TestDesigns.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace Dsp;

// Checks the parameter side of the filter designs: how ParamInfo maps a control value from 0 to 1
// to native units and back, which ids a design lists and in what order, and how setting, limiting
// and copying values act on the response. The earlier tests walk tables of expected rows. The
// later ones set a design and compare its response with coefficients computed directly, with a
// twin design or with a closed formula. The tests share no state, so they can run in any order.
TEST (DesignParameters, InfosGiveLabelsRangesAndDefaults)
{
    struct Row
    {
        ParamID id;
        const char* label;
        double minimum, maximum, defaultValue;
    };

    const Row rows[] = {
        { idSampleRate, "Fs", 11025.0, 192000.0, 44100.0 },
        { idFrequency, "Freq", 10.0, 22040.0, 2000.0 },
        { idQ, "Q", 1.0 / 16.0, 16.0, 1.0 },
        { idBandwidth, "BW", 1.0 / 16.0, 16.0, 1.0 },
        { idBandwidthHz, "BW", 10.0, 22040.0, 1720.0 },
        { idGain, "Gain", -24.0, 24.0, -6.0 },
        { idSlope, "Slope", 0.25, 4.0, 1.0 },
        { idOrder, "Order", 1.0, 4.0, 2.0 },
        { idRippleDb, "Ripple", 0.001, 12.0, 1.0 },
        { idStopDb, "Stop", 3.0, 60.0, 48.0 },
    };

    for (const auto& r : rows)
    {
        // The 4 is the design's highest order and becomes the maximum of idOrder. The default
        // order of 2 must fit under it, which is why a highest order of 1 gives a default of 1
        // below.
        const ParamInfo info = ParamInfo::forId (r.id, 4);
        EXPECT_EQ (info.getId(), (int) r.id);
        EXPECT_STREQ (info.getLabel(), r.label);
        EXPECT_GT (std::strlen (info.getName()), 0u);
        EXPECT_DOUBLE_EQ (info.getMin(), r.minimum) << r.label;
        EXPECT_DOUBLE_EQ (info.getMax(), r.maximum) << r.label;
        EXPECT_DOUBLE_EQ (info.getDefault(), r.defaultValue) << r.label;
        EXPECT_DOUBLE_EQ (info.toNativeValue (0.0), r.minimum) << r.label;
        // The upper end may carry rounding from the mapping, so the tolerance grows with the
        // value: 1.92e-4 for the rate's 192000.
        EXPECT_NEAR (info.toNativeValue (1.0), r.maximum, 1.0e-9 * r.maximum) << r.label;
    }

    // An id without a parameter gives an info that reports itself invalid.
    EXPECT_FALSE (ParamInfo::forId ((ParamID) 42).isValid());
    EXPECT_DOUBLE_EQ (ParamInfo::forId (idOrder, 1).getDefault(), 1.0);
}

TEST (DesignParameters, ControlValuesMapAsTheKnobsExpect)
{
    struct Row
    {
        ParamID id;
        double control, native;
    };

    // Frequency and bandwidth in Hz follow 10 x 2204^c, Q and bandwidth 2^(8c - 4), slope 2^(4c -
    // 2), and gain the straight line -24 + 48c. So Q at 0.75 is 2^2 = 4, bandwidth at 0.625 is 2^1
    // = 2, and gain at 0.75 is 12 dB.
    const Row rows[] = {
        { idFrequency, 0.5, 10.0 * std::sqrt (2204.0) },           // 469 Hz
        { idFrequency, 0.25, 10.0 * std::pow (2204.0, 0.25) },
        { idBandwidthHz, 490.0 / 22030.0, 11.9 },                  // a 500 Hz knob on the log scale
        { idQ, 0.5, 1.0 },
        { idQ, 0.75, 4.0 },
        { idQ, 0.0, 1.0 / 16.0 },
        { idBandwidth, 0.625, 2.0 },
        { idGain, 0.5, 0.0 },
        { idGain, 0.75, 12.0 },
        { idSlope, 0.5, 1.0 },
        { idSlope, 0.75, 2.0 },
        { idSampleRate, 0.0, 11025.0 },
    };

    for (const auto& r : rows)
    {
        const ParamInfo info = ParamInfo::forId (r.id);
        // The bandwidth row's 11.9 is a rounded figure (the formula gives about 11.87), so it gets
        // 0.05. The max keeps the tolerance above zero where the expected value is 0, as for the
        // gain at 0.5.
        const double tolerance = r.id == idBandwidthHz ? 0.05 : 1.0e-9 * std::max (1.0, std::abs (r.native));
        EXPECT_NEAR (info.toNativeValue (r.control), r.native, tolerance) << info.getLabel() << " " << r.control;
        // The way back must return the same knob position, or a control would creep each time its
        // value is read and set again.
        EXPECT_NEAR (info.toControlValue (info.toNativeValue (r.control)), r.control, 1.0e-12) << info.getLabel();
    }

    const ParamInfo order = ParamInfo::forId (idOrder, 4);
    EXPECT_EQ (order.toNativeValue (0.5), 3.0);   // whole steps: 1 + 0.5 x 3 = 2.5 rounds to 3
    // 1 + 0.1 x 3 = 1.3 rounds down to 1.
    EXPECT_EQ (order.toNativeValue (0.1), 1.0);

    // Out-of-range values stay on the knob's travel.
    const ParamInfo freq = ParamInfo::forId (idFrequency);
    EXPECT_EQ (freq.toControlValue (5.0), 0.0);
    // A negative frequency has no real logarithm, yet it must land at 0 and not turn into NaN.
    EXPECT_EQ (freq.toControlValue (-1.0), 0.0);
    EXPECT_EQ (freq.toControlValue (50000.0), 1.0);
    EXPECT_EQ (freq.toNativeValue (2.0), freq.getMax());
    EXPECT_EQ (freq.clamp (30000.0), 22040.0);
}

TEST (DesignParameters, EachDesignListsItsParameterIdsInOrder)
{
    struct Row
    {
        std::unique_ptr<Filter> filter;
        std::vector<int> ids;
    };

    // The order matters beyond this table: setParams takes its values by position, so the lists
    // behind such calls must follow it. Butterworth designs put the order between the rate and the
    // frequency.
    Row rows[] = {
        { MakeRbj ("LowPass", Form::II), { idSampleRate, idFrequency, idQ } },
        { MakeRbj ("HighPass", Form::II), { idSampleRate, idFrequency, idQ } },
        { MakeRbj ("BandPass1", Form::II), { idSampleRate, idFrequency, idBandwidth } },
        { MakeRbj ("BandPass2", Form::II), { idSampleRate, idFrequency, idBandwidth } },
        { MakeRbj ("BandStop", Form::II), { idSampleRate, idFrequency, idBandwidth } },
        { MakeRbj ("LowShelf", Form::II), { idSampleRate, idFrequency, idGain, idSlope } },
        { MakeRbj ("HighShelf", Form::II), { idSampleRate, idFrequency, idGain, idSlope } },
        { MakeRbj ("BandShelf", Form::II), { idSampleRate, idFrequency, idGain, idBandwidth } },
        { MakeRbj ("AllPass", Form::II), { idSampleRate, idFrequency, idQ } },
        { MakeButterworth ("LowPass", Form::I), { idSampleRate, idOrder, idFrequency } },
        { MakeButterworth ("HighPass", Form::I), { idSampleRate, idOrder, idFrequency } },
    };

    // Taken by reference, because a row owns its filter through a unique_ptr and cannot be copied.
    for (const auto& r : rows)
    {
        const Filter& f = *r.filter;
        // Fatal on a mismatch, since the loop below indexes the expected ids by the filter's own
        // count.
        ASSERT_EQ (f.getNumParams(), (int) r.ids.size()) << f.getName();
        for (int i = 0; i < f.getNumParams(); ++i)
        {
            EXPECT_EQ (f.getParamInfo (i).getId(), r.ids[(size_t) i]) << f.getName();
            // findParamId is the inverse of getParamInfo: the id found at index i must lead back
            // to i.
            EXPECT_EQ (f.findParamId (r.ids[(size_t) i]), i) << f.getName();
            EXPECT_EQ (f.getParam (i), f.getParamInfo (i).getDefault()) << f.getName();
        }

        // One past the end and -1 are both answered with an invalid info, a missing id with -1,
        // and a value beyond the list with 0.0.
        EXPECT_FALSE (f.getParamInfo (f.getNumParams()).isValid());
        EXPECT_FALSE (f.getParamInfo (-1).isValid());
        EXPECT_EQ (f.findParamId (idStopDb), -1);
        EXPECT_EQ (f.getParam (7), 0.0);
        EXPECT_EQ (f.getNumChannels(), 1);
    }

    EXPECT_STREQ (rows[0].filter->getParamInfo (1).getLabel(), "Freq");
    EXPECT_EQ (rows[9].filter->getParamInfo (1).getMax(), 4.0);
}

TEST (DesignParameters, SettingByIdChangesTheResponseAtOnce)
{
    auto filter = MakeRbj ("LowPass", Form::I);
    filter->setParamById (idSampleRate, 48000.0);
    filter->setParamById (idFrequency, 1000.0);
    filter->setParamById (idQ, 1.0 / std::sqrt (2.0));
    // A cookbook low-pass has the gain Q at its own frequency, hence 1 / sqrt (2) here. No audio
    // is processed between the setting and the reading.
    EXPECT_NEAR (std::abs (filter->response (1000.0 / 48000.0)), 1.0 / std::sqrt (2.0), 1.0e-12);

    // Ids the design does not have, and bad indices, change nothing.
    const Params before = filter->getParams();
    filter->setParamById (idGain, 12.0);
    // The low-pass has three parameters, so its last index is 2.
    filter->setParam (5, 1.0);
    filter->setParam (-1, 1.0);
    EXPECT_EQ (filter->getParams(), before);

    // A fresh design runs with its defaults.
    auto fresh = MakeRbj ("LowPass", Form::II);
    const auto expected = RBJ::LowPassCoefficients (44100.0, 2000.0, 1.0).response (0.1);
    EXPECT_NEAR (std::abs (fresh->response (0.1) - expected), 0.0, 1.0e-15);
}

TEST (DesignParameters, CopyTakesMatchingIdsClampedAndDefaultsTheRest)
{
    auto lowPass = MakeRbj ("LowPass", Form::I);
    // By position: rate, frequency, Q.
    lowPass->setParams ({ { 48000.0, 3000.0, 2.0 } });

    auto shelf = MakeRbj ("LowShelf", Form::II);
    // Gain and slope are moved off their defaults first, so that their return by the copy can be
    // seen.
    shelf->setParamById (idGain, 9.0);
    shelf->setParamById (idSlope, 2.0);
    shelf->copyParamsFrom (*lowPass);

    // Frequency and rate come over; gain and slope, which the low-pass lacks, return to their defaults.
    EXPECT_EQ (shelf->getParam (0), 48000.0);
    EXPECT_EQ (shelf->getParam (1), 3000.0);
    EXPECT_EQ (shelf->getParam (2), -6.0);
    EXPECT_EQ (shelf->getParam (3), 1.0);
    // Coefficients built from the expected values show that the copy also reached the running
    // filter and not just the stored parameters.
    const auto expected = RBJ::LowShelfCoefficients (48000.0, 3000.0, -6.0, 1.0).response (0.05);
    EXPECT_NEAR (std::abs (shelf->response (0.05) - expected), 0.0, 1.0e-15);

    // Values beyond this design's range are limited to it.
    auto butterworth = MakeButterworth ("HighPass", Form::I);
    // Rate, order, frequency. The rate and the frequency lie above the tops of their ranges,
    // 192000 and 22040.
    butterworth->setParams ({ { 384000.0, 4.0, 30000.0 } });
    auto bandPass = MakeRbj ("BandPass2", Form::I);
    bandPass->copyParamsFrom (*butterworth);
    EXPECT_EQ (bandPass->getParam (0), 192000.0);
    EXPECT_EQ (bandPass->getParam (1), 22040.0);
    EXPECT_EQ (bandPass->getParam (2), 1.0);

    // And back: the order, which the band-pass lacks, returns to its default.
    butterworth->copyParamsFrom (*bandPass);
    EXPECT_EQ (butterworth->getParam (1), 2.0);
    EXPECT_EQ (butterworth->getParam (2), 22040.0);
}

TEST (DesignParameters, ButterworthOrderIsWholeAndLimitedToTheDesign)
{
    Dsp::FilterDesign<Butterworth::Design::LowPass<4>, 1> a, b;
    // Order 7 is limited to the design's highest, 4, so both filters must give the very same
    // response.
    a.setParams ({ { 44100.0, 7.0, 1000.0 } });
    b.setParams ({ { 44100.0, 4.0, 1000.0 } });
    EXPECT_EQ (a.response (0.03), b.response (0.03));

    // 2.6 goes to the nearest whole order, 3, and is not cut to 2.
    a.setParams ({ { 44100.0, 2.6, 1000.0 } });
    b.setParams ({ { 44100.0, 3.0, 1000.0 } });
    EXPECT_EQ (a.response (0.03), b.response (0.03));

    // |H|^2 = 1 / (1 + (W / Wc)^8) on the pre-warped axis W = tan(pi f / fs).
    b.setParams ({ { 96000.0, 4.0, 500.0 } });
    // Order 4 gives the exponent 2 x 4 = 8. At 500 Hz the ratio is 1 and the magnitude 1 / sqrt
    // (2); 30000 Hz is still below half the rate of 96000.
    for (double f : { 100.0, 500.0, 4000.0, 30000.0 })
    {
        const double ratio = std::tan (juce::MathConstants<double>::pi * f / 96000.0)
                             / std::tan (juce::MathConstants<double>::pi * 500.0 / 96000.0);
        EXPECT_NEAR (std::abs (b.response (f / 96000.0)), 1.0 / std::sqrt (1.0 + std::pow (ratio, 8.0)), 1.0e-12) << f;
    }
}

TEST (DesignParameters, ButterworthShelvesListOrderFrequencyBandwidthAndGain)
{
    using namespace Dsp::Butterworth::Design;

    FilterDesign<LowShelf<4>> low;
    FilterDesign<HighShelf<4>> high;
    FilterDesign<BandShelf<2>> band;

    const std::vector<int> shelfIds { idSampleRate, idOrder, idFrequency, idGain };
    // The bandwidth sits before the gain, so the gain is at index 4 here and at index 3 in the
    // other shelves. The checks below look it up by id for that reason.
    const std::vector<int> bandIds { idSampleRate, idOrder, idFrequency, idBandwidthHz, idGain };

    // The casts give the list a single element type; the three designs are distinct classes.
    for (Filter* f : { (Filter*) &low, (Filter*) &high, (Filter*) &band })
    {
        const auto& ids = f == &band ? bandIds : shelfIds;
        ASSERT_EQ (f->getNumParams(), (int) ids.size()) << f->getName();
        for (int i = 0; i < f->getNumParams(); ++i)
            EXPECT_EQ (f->getParamInfo (i).getId(), ids[(size_t) i]) << f->getName();

        EXPECT_DOUBLE_EQ (f->getParam (f->findParamId (idFrequency)), 2000.0);
        EXPECT_DOUBLE_EQ (f->getParam (f->findParamId (idGain)), -6.0);
        EXPECT_DOUBLE_EQ (f->getParamInfo (f->findParamId (idGain)).getMin(), -24.0);
        EXPECT_DOUBLE_EQ (f->getParamInfo (f->findParamId (idGain)).getMax(), 24.0);
        EXPECT_DOUBLE_EQ (f->getParam (f->findParamId (idOrder)), 2.0);
    }

    EXPECT_DOUBLE_EQ (band.getParam (band.findParamId (idBandwidthHz)), 1720.0);
    EXPECT_DOUBLE_EQ (low.getParamInfo (1).getMax(), 4.0);
    // The maximum order follows the template argument: 4 for the low shelf, 2 for the band shelf.
    EXPECT_DOUBLE_EQ (band.getParamInfo (1).getMax(), 2.0);

    // Frequency and bandwidth share the 10 x 2204^c scale.
    for (int id : { idFrequency, idBandwidthHz })
    {
        const ParamInfo info = band.getParamInfo (band.findParamId (id));
        for (double c : { 0.0, 0.25, 0.5, 1.0 })
            EXPECT_NEAR (info.toNativeValue (c), 10.0 * std::pow (2204.0, c), 1.0e-9 * info.toNativeValue (c));
    }

    // The default design already gives the default shelf: −6 dB at DC, 0 dB at half the rate.
    EXPECT_NEAR (20.0 * std::log10 (std::abs (low.response (0.0))), -6.0, 1.0e-9);
    EXPECT_NEAR (20.0 * std::log10 (std::abs (low.response (0.5))), 0.0, 1.0e-9);
}
