// The designs' responses against scipy references, and the spectrum of each design's
// processed impulse against its own response, in both direct forms.

#include "tests/common/TestSupport.h"
#include "tests/dsp/TestDesigns.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sstream>

namespace
{
using Complex = std::complex<double>;

// Holds the filter designs to reference tables and ties their audio path to the same numbers.
// ReadReferences groups the rows of a CSV file into cases; a test builds each case in both direct
// forms, sets its parameters, compares response() with the table and then compares the spectrum of
// a processed impulse with response(). Orders above 8 get a looser check of the magnitude alone.
// Other tests need no table: they check cutoffs and shelf gains against known values, or run noise
// through extreme settings. The reference files must be written before the tests run.
struct ReferencePoint
{
    // In Hz; it is divided by the sample rate before it goes to response().
    double f;
    Complex h;
};

/** One filter setting of a reference file with its response points. */
struct ReferenceCase
{
    std::string name;
    std::vector<double> values;   // the columns between the name and f
    std::vector<ReferencePoint> points;
};

// A row holds the name, numValues settings, the frequency and the real and imaginary parts of the
// response. Neighbouring rows with equal name and settings form one case, so the rows of a case
// must stand together: split apart, they would become two cases and upset the counts the tests
// expect.
std::vector<ReferenceCase> ReadReferences (const char* fileName, int numValues)
{
    const auto file = GetBinaryDirectory().getChildFile ("tests/references/dsp").getChildFile (fileName);
    std::ifstream in (file.getFullPathName().toStdString());
    std::vector<ReferenceCase> cases;

    if (! in)
    {
        // The failure is recorded here and the empty result then stops the calling test at its
        // count of cases.
        ADD_FAILURE() << "missing " << file.getFullPathName() << " (the ctest fixture dsp_references writes it)";
        return cases;
    }

    std::string line;
    // The first line holds the column titles and is dropped.
    std::getline (in, line);

    while (std::getline (in, line))
    {
        std::stringstream row (line);
        std::string name, cell;
        std::getline (row, name, ',');

        std::vector<double> values;
        // std::stod throws on a cell that does not begin with a number, so such a row ends the
        // test with an exception and does not reach the check below.
        while (std::getline (row, cell, ','))
            values.push_back (std::stod (cell));

        // The 3 are the frequency and the two parts of the response.
        if ((int) values.size() != numValues + 3)
        {
            ADD_FAILURE() << "bad row " << line;
            continue;
        }

        const std::vector<double> setting (values.begin(), values.begin() + numValues);
        // Comparing doubles exactly works here, because the same text in two rows is read as the
        // same value.
        if (cases.empty() || cases.back().name != name || cases.back().values != setting)
            cases.push_back ({ name, setting, {} });

        // With four settings, index 4 is the frequency and 5 and 6 are the real and imaginary
        // parts.
        cases.back().points.push_back ({ values[(size_t) numValues], { values[(size_t) numValues + 1], values[(size_t) numValues + 2] } });
    }

    return cases;
}

double Decibels (Complex h)
{
    // A response of zero gives minus infinity, which falls below the callers' thresholds when it
    // stands in the reference.
    return 20.0 * std::log10 (std::abs (h));
}

double PhaseDifference (Complex a, Complex b)
{
    // The angle of the quotient, not the difference of two angles: phases of 3.14 and -3.14 lie
    // 0.003 apart, while subtracting them would give 6.28.
    return std::abs (std::arg (a / b));
}

std::string Describe (const ReferenceCase& c)
{
    std::string s = c.name;
    for (double v : c.values)
        s += " " + std::to_string (v);
    return s;
}

/** Magnitude within 0.01 dB and phase within 1e-3 rad wherever the reference lies above −60 dB. */
void ExpectMatchesReference (const Dsp::Filter& filter, const ReferenceCase& c, double sampleRate)
{
    int compared = 0;

    for (const auto& p : c.points)
    {
        // Far down in the stop band a tiny absolute error is a large one in decibels, and the
        // phase means little.
        const double refDb = Decibels (p.h);
        if (refDb <= -60.0)
            continue;

        // response() takes the frequency as a fraction of the rate: 1000 Hz at 48000 is 0.0208.
        const Complex h = filter.response (p.f / sampleRate);
        ++compared;
        // A failed ASSERT leaves this helper alone; the calling test goes on with its next check.
        ASSERT_NEAR (Decibels (h), refDb, 0.01) << Describe (c) << " at " << p.f << " Hz";
        ASSERT_LT (PhaseDifference (h, p.h), 1.0e-3) << Describe (c) << " at " << p.f << " Hz";
    }

    // Guards against a case that passes because nearly all its points were skipped.
    EXPECT_GT (compared, 20) << Describe (c);
}

/** The FFT of the processed impulse equals the response at every bin. The impulse starts 2^13
    samples long and doubles (up to 2^20) until its last eighth has died away, so that slow
    poles are not cut off. */
void ExpectImpulseSpectrumMatchesResponse (Dsp::Filter& filter, const std::string& what)
{
    constexpr int firstOrder = 13, lastOrder = 20;
    int order = firstOrder;
    std::vector<float> impulse;

    for (;; ++order)
    {
        const int n = 1 << order;
        // process works in place, so the buffer holds the last output and must be made an impulse
        // again for each length.
        impulse.assign ((size_t) n, 0.0f);
        impulse[0] = 1.0f;
        float* channels[] = { impulse.data() };
        // Clears what the shorter run left in the filter's memories, which would otherwise add to
        // the new impulse response.
        filter.reset();
        filter.process (n, channels);

        float tail = 0.0f;
        // At the first length of 8192 these are the last 1024 samples.
        for (int i = n - n / 8; i < n; ++i)
            tail = std::max (tail, std::abs (impulse[(size_t) i]));
        if (tail < 1.0e-9f)
            break;
        // Stands before the increment, so the length never goes past 2^20; a response that still
        // rings there is a failure.
        ASSERT_LT (order, lastOrder) << what << ": the impulse has not died away";
    }

    // The length at which the loop stopped, with the impulse response still in the buffer.
    const int n = 1 << order;
    std::vector<juce::dsp::Complex<float>> in ((size_t) n), out ((size_t) n);
    for (int i = 0; i < n; ++i)
        in[(size_t) i] = { impulse[(size_t) i], 0.0f };

    juce::dsp::FFT fft (order);
    // The forward transform is not scaled, so a bin is directly the response at k / n.
    fft.perform (in.data(), out.data(), false);

    // The step grows with the length, 7 bins at 2^13 and 14 at 2^14, which keeps the spacing in
    // frequency the same and the number of compared bins near 585. Bin 0 is left out.
    for (int k = 1; k < n / 2; k += 7 << (order - firstOrder))
    {
        const Complex h = filter.response ((double) k / n);
        const Complex x (out[(size_t) k].real(), out[(size_t) k].imag());
        // Partly relative, because the float error grows with the gain: at a magnitude of 15.8 the
        // limit is about 1.7e-3, near zero it is 1e-4.
        ASSERT_LT (std::abs (x - h), 1.0e-4 + 1.0e-4 * std::abs (h)) << what << " at bin " << k;
    }
}
} // namespace

TEST (DesignResponse, RbjDesignsMatchTheCookbookAtEachRate)
{
    const auto cases = ReadReferences ("rbj.csv", 4);
    // The expected count is fixed at 81, so a table cut short cannot pass by offering fewer cases.
    ASSERT_EQ (cases.size(), 9u * 3u * 3u);

    for (const auto& c : cases)
    {
        const double fs = c.values[0];
        for (Form form : { Form::I, Form::II })
        {
            auto filter = MakeRbj (c.name, form);
            ASSERT_NE (filter, nullptr) << c.name;

            Dsp::Params p;
            // The columns follow the design's own parameter order. A design with three parameters
            // takes the first three and leaves the fourth column unread.
            for (int i = 0; i < filter->getNumParams(); ++i)
                p[i] = c.values[(size_t) i];
            filter->setParams (p);

            ExpectMatchesReference (*filter, c, fs);
            // Called second on purpose: once response() agrees with the table, this shows that the
            // processed audio agrees with response().
            ExpectImpulseSpectrumMatchesResponse (*filter, Describe (c) + (form == Form::I ? " form I" : " form II"));
        }
    }
}

TEST (DesignResponse, ButterworthMatchesScipyForEveryOrder)
{
    const auto cases = ReadReferences ("butterworth.csv", 3);
    // 72 cases in all.
    ASSERT_EQ (cases.size(), 2u * 3u * 4u * 3u);

    for (const auto& c : cases)
    {
        for (Form form : { Form::I, Form::II })
        {
            auto filter = MakeButterworth (c.name, form);
            ASSERT_NE (filter, nullptr) << c.name;

            // fs, order, cutoff: the design's own parameter order.
            filter->setParams ({ { c.values[0], c.values[1], c.values[2] } });

            ExpectMatchesReference (*filter, c, c.values[0]);
            ExpectImpulseSpectrumMatchesResponse (*filter, Describe (c) + (form == Form::I ? " form I" : " form II"));
        }
    }
}

TEST (DesignResponse, ButterworthCutoffIsThreeDecibelsDown)
{
    Dsp::FilterDesign<Dsp::Butterworth::Design::LowPass<4>, 1> lowPass;
    Dsp::FilterDesign<Dsp::Butterworth::Design::HighPass<4>, 1> highPass;

    for (double fs : { 44100.0, 48000.0, 96000.0 })
        for (double fc : { 59.7, 1000.0, 16000.0 })
        {
            lowPass.setParams ({ { fs, 4.0, fc } });
            highPass.setParams ({ { fs, 4.0, fc } });
            // -3.0103 dB is 20 log10 (1 / sqrt (2)), the gain of a Butterworth filter at its
            // cutoff whatever its order.
            EXPECT_NEAR (Decibels (lowPass.response (fc / fs)), -3.0103, 1.0e-6);
            EXPECT_NEAR (Decibels (highPass.response (fc / fs)), -3.0103, 1.0e-6);
            EXPECT_NEAR (std::abs (lowPass.response (0.0)), 1.0, 1.0e-12);
            // 0.5 is half the rate, where the high-pass has its full gain, as the low-pass has at
            // 0.
            EXPECT_NEAR (std::abs (highPass.response (0.5)), 1.0, 1.0e-12);
        }
}

namespace
{
/** As ExpectMatchesReference, for the highest orders: magnitude only, within 0.05 dB above -40 dB. */
void ExpectMagnitudeMatchesReference (const Dsp::Filter& filter, const ReferenceCase& c, double sampleRate)
{
    for (const auto& p : c.points)
        if (Decibels (p.h) > -40.0)
            ASSERT_NEAR (Decibels (filter.response (p.f / sampleRate)), Decibels (p.h), 0.05) << Describe (c) << " at " << p.f << " Hz";
}
} // namespace

// Band-pass and band-stop: orders 1 to 8 within 0.01 dB and 1e-3 rad, order 50 within 0.05 dB,
// with the processed impulse's spectrum equal to the response up to order 8; both edges are
// 3 dB down.
TEST (DesignResponse, ButterworthBandsMatchScipy)
{
    const auto cases = ReadReferences ("bands.csv", 4);
    // The 9 are the orders 1 to 8 and 50.
    ASSERT_EQ (cases.size(), 2u * 3u * 9u * 4u);

    for (const auto& c : cases)
    {
        const double fs = c.values[0], order = c.values[1], centre = c.values[2], width = c.values[3];
        for (Form form : { Form::I, Form::II })
        {
            auto filter = MakeButterworthBand (c.name, form);
            ASSERT_NE (filter, nullptr) << c.name;
            filter->setParams ({ { fs, order, centre, width } });
            // Reads the order back: had the design limited 50 to less, the comparison would run on
            // a different filter.
            ASSERT_EQ (filter->getParam (1), order);
            if (order > 8)
            {
                ExpectMagnitudeMatchesReference (*filter, c, fs);
                continue;
            }
            ExpectMatchesReference (*filter, c, fs);
            ExpectImpulseSpectrumMatchesResponse (*filter, Describe (c) + (form == Form::I ? " form I" : " form II"));
            // The edges lie evenly around the centre in Hz: a centre of 1000 with a width of 500
            // would give 750 and 1250.
            for (double edge : { centre - width / 2, centre + width / 2 })
                EXPECT_NEAR (Decibels (filter->response (edge / fs)), -3.0103, 1.0e-6) << Describe (c) << " edge " << edge;
        }
    }
}

// Chebyshev I and II, low and high pass at the edge, band pass and band stop between the edges:
// orders 1 to 8 within 0.01 dB and 1e-3 rad with the impulse's spectrum equal to the response,
// order 50 within 0.05 dB, at three rates and two ripples or attenuations.
TEST (DesignResponse, ChebyshevMatchesScipy)
{
    const auto cases = ReadReferences ("chebyshev.csv", 5);
    // Types, rates, orders, levels, and in the brackets the settings of the low-pass, high-pass,
    // band-pass and band-stop: 1080 cases.
    ASSERT_EQ (cases.size(), 2u * 3u * 9u * 2u * (3u + 3u + 2u + 2u));

    for (const auto& c : cases)
    {
        const double fs = c.values[0], order = c.values[1], frequency = c.values[2], width = c.values[3], level = c.values[4];
        for (Form form : { Form::I, Form::II })
        {
            auto filter = MakeChebyshev (c.name, form);
            ASSERT_NE (filter, nullptr) << c.name;
            filter->setParamById (Dsp::idSampleRate, fs);
            filter->setParamById (Dsp::idOrder, order);
            filter->setParamById (Dsp::idFrequency, frequency);
            // Setting an id that a design lacks changes nothing, so one sequence of calls serves
            // the low-pass and the band designs alike.
            filter->setParamById (Dsp::idBandwidthHz, width);
            filter->setParamById (c.name[1] == 'I' ? Dsp::idStopDb : Dsp::idRippleDb, level);
            if (order > 8)
            {
                ExpectMagnitudeMatchesReference (*filter, c, fs);
                continue;
            }
            ExpectMatchesReference (*filter, c, fs);
            ExpectImpulseSpectrumMatchesResponse (*filter, Describe (c) + (form == Form::I ? " form I" : " form II"));
        }
    }
}

// The Chebyshev shelves: the gain at one end (or the band's centre), 1 at the other, against the
// construction rebuilt from scipy's prototypes, orders 1 to 8.
TEST (DesignResponse, ChebyshevShelvesMatchTheirConstruction)
{
    const auto cases = ReadReferences ("chebyshev_shelves.csv", 6);
    // 576 cases. The orders end at 8, so each case gets both the reference and the impulse check.
    ASSERT_EQ (cases.size(), 2u * 3u * 3u * 8u * 2u * 2u);

    for (const auto& c : cases)
    {
        const double fs = c.values[0];
        for (Form form : { Form::I, Form::II })
        {
            auto filter = MakeChebyshev (c.name, form);
            ASSERT_NE (filter, nullptr) << c.name;
            filter->setParamById (Dsp::idSampleRate, fs);
            filter->setParamById (Dsp::idOrder, c.values[1]);
            filter->setParamById (Dsp::idFrequency, c.values[2]);
            filter->setParamById (Dsp::idBandwidthHz, c.values[3]);
            filter->setParamById (Dsp::idGain, c.values[4]);
            // As above, the second letter of the name decides which parameter the last column
            // sets.
            filter->setParamById (c.name[1] == 'I' ? Dsp::idStopDb : Dsp::idRippleDb, c.values[5]);
            ExpectMatchesReference (*filter, c, fs);
            ExpectImpulseSpectrumMatchesResponse (*filter, Describe (c) + (form == Form::I ? " form I" : " form II"));
        }
    }
}

// Elliptic low pass, high pass, band pass and band stop, as the Chebyshev designs are checked.
TEST (DesignResponse, EllipticMatchesScipy)
{
    const auto cases = ReadReferences ("elliptic.csv", 6);
    // 540 cases; the 2 counts the pairs of ripple and attenuation.
    ASSERT_EQ (cases.size(), 3u * 9u * 2u * (3u + 3u + 2u + 2u));

    for (const auto& c : cases)
    {
        const double fs = c.values[0], order = c.values[1];
        for (Form form : { Form::I, Form::II })
        {
            auto filter = MakeElliptic (c.name, form);
            ASSERT_NE (filter, nullptr) << c.name;
            filter->setParamById (Dsp::idSampleRate, fs);
            filter->setParamById (Dsp::idOrder, order);
            filter->setParamById (Dsp::idFrequency, c.values[2]);
            filter->setParamById (Dsp::idBandwidthHz, c.values[3]);
            // An elliptic design ripples in both bands, so it takes both levels where a Chebyshev
            // design takes one.
            filter->setParamById (Dsp::idRippleDb, c.values[4]);
            filter->setParamById (Dsp::idStopDb, c.values[5]);
            if (order > 8)
            {
                ExpectMagnitudeMatchesReference (*filter, c, fs);
                continue;
            }
            ExpectMatchesReference (*filter, c, fs);
            ExpectImpulseSpectrumMatchesResponse (*filter, Describe (c) + (form == Form::I ? " form I" : " form II"));
        }
    }
}

// Bessel and Legendre (both 3.01 dB down at the edge) at orders 1 to 8 and 25 (Legendre's
// reference: 20), as the Chebyshev designs are checked; at order 25 the Legendre low pass falls
// steadily through the pass band to the edge.
TEST (DesignResponse, BesselAndLegendreMatchTheirReferences)
{
    for (const char* file : { "bessel.csv", "legendre.csv" })
    {
    const auto cases = ReadReferences (file, 4);
    // 270 cases in each of the two files, which share one layout of columns.
    ASSERT_EQ (cases.size(), 3u * 9u * (3u + 3u + 2u + 2u)) << file;

    for (const auto& c : cases)
    {
        const double fs = c.values[0], order = c.values[1];
        for (Form form : { Form::I, Form::II })
        {
            auto filter = std::string (file) == "bessel.csv" ? MakeBessel (c.name, form) : MakeLegendre (c.name, form);
            ASSERT_NE (filter, nullptr) << c.name;
            filter->setParamById (Dsp::idSampleRate, fs);
            // The orders in the table run up to 25 for Bessel and up to 20 for Legendre.
            filter->setParamById (Dsp::idOrder, order);
            filter->setParamById (Dsp::idFrequency, c.values[2]);
            filter->setParamById (Dsp::idBandwidthHz, c.values[3]);
            if (c.name == "LowPass")
                EXPECT_NEAR (Decibels (filter->response (c.values[2] / fs)), -3.0103, 1e-3) << file << " " << Describe (c);
            // The table has no Legendre case at order 25, so a separate filter is built there and
            // checked by its properties: 3.01 dB down at the edge and no rise on the way to it.
            if (order > 8 && c.name == "LowPass" && std::string (file) == "legendre.csv")
            {
                auto top = MakeLegendre ("LowPass", form);
                top->setParamById (Dsp::idSampleRate, fs);
                top->setParamById (Dsp::idOrder, 25.0);
                top->setParamById (Dsp::idFrequency, c.values[2]);
                EXPECT_NEAR (Decibels (top->response (c.values[2] / fs)), -3.0103, 1e-3) << Describe (c);
                // Just above 1, so that rounding at the first point does not count as a rise.
                double previous = 1.0 + 1e-9;
                for (int i = 1; i <= 200; ++i)
                {
                    // 200 even steps from a 200th of the edge frequency up to the edge itself.
                    const double m = std::abs (top->response (c.values[2] / fs * i / 200.0));
                    // A ripple in the pass band would lift one value above the one before it.
                    ASSERT_LE (m, previous) << Describe (c) << " at " << i;
                    previous = m;
                }
            }
            if (order > 8)
            {
                ExpectMagnitudeMatchesReference (*filter, c, fs);
                continue;
            }
            ExpectMatchesReference (*filter, c, fs);
            ExpectImpulseSpectrumMatchesResponse (*filter, Describe (c) + (form == Form::I ? " form I" : " form II"));
            // Reached for orders up to 8 only, where the edge is held to 1e-6 and not the 1e-3
            // that applies to all orders above.
            if (c.name == "LowPass")
                EXPECT_NEAR (Decibels (filter->response (c.values[2] / fs)), -3.0103, 1e-6) << file << " " << Describe (c);
        }
    }
    }
}

// At their top orders, the lowest edge and 0.45 of the rate, the prototype designs stay finite on 10 s of
// noise, in both forms.
TEST (DesignResponse, HighestOrdersStayFiniteAtTheEdgesOfTheRange)
{
    constexpr double fs = 44100.0;
    // The designs are distinct types, so the table stores a maker for each; a fresh filter is then
    // built for each frequency and form.
    const std::vector<std::pair<std::string, std::function<std::unique_ptr<Dsp::Filter> (Form)>>> designs = {
        { "Butterworth BandPass", [] (Form f) { return MakeButterworthBand ("BandPass", f); } },
        { "Butterworth BandStop", [] (Form f) { return MakeButterworthBand ("BandStop", f); } },
        { "Chebyshev I LowPass", [] (Form f) { return MakeChebyshev ("ILowPass", f); } },
        { "Chebyshev I BandPass", [] (Form f) { return MakeChebyshev ("IBandPass", f); } },
        { "Chebyshev II HighPass", [] (Form f) { return MakeChebyshev ("IIHighPass", f); } },
        { "Chebyshev II BandStop", [] (Form f) { return MakeChebyshev ("IIBandStop", f); } },
        { "Elliptic LowPass", [] (Form f) { return MakeElliptic ("LowPass", f); } },
        { "Elliptic HighPass", [] (Form f) { return MakeElliptic ("HighPass", f); } },
        { "Elliptic BandPass", [] (Form f) { return MakeElliptic ("BandPass", f); } },
        { "Bessel LowPass", [] (Form f) { return MakeBessel ("LowPass", f); } },
        { "Bessel BandStop", [] (Form f) { return MakeBessel ("BandStop", f); } },
        { "Legendre HighPass", [] (Form f) { return MakeLegendre ("HighPass", f); } },
        { "Legendre BandPass", [] (Form f) { return MakeLegendre ("BandPass", f); } },
    };
    // A fixed seed makes a failing run repeatable.
    juce::Random random (3);
    std::vector<float> noise (4096);
    for (const auto& [name, make] : designs)
        for (double frequency : { 20.0, 0.45 * fs })
            for (Form form : { Form::I, Form::II })
            {
                auto filter = make (form);
                filter->setParamById (Dsp::idSampleRate, fs);
                // Asks for order 50; a design that ends lower takes its own highest order.
                filter->setParamById (Dsp::idOrder, 50.0);
                filter->setParamById (Dsp::idFrequency, frequency);
                // The narrowest band the range allows, which puts the poles of the band designs
                // very near the unit circle. The low-pass and high-pass designs ignore it.
                filter->setParamById (Dsp::idBandwidthHz, 10.0);
                float* channels[] = { noise.data() };
                bool finite = true;
                // 441000 samples in blocks of 4096 make 108 blocks. The filter is not reset
                // between them, so an error can build up, and the loop ends early at the first
                // value that is not finite.
                for (int done = 0; done < (int) (10.0 * fs) && finite; done += (int) noise.size())
                {
                    // Refilled for each block, because process leaves its output in the buffer.
                    for (auto& x : noise)
                        x = random.nextFloat() - 0.5f;
                    filter->process ((int) noise.size(), channels);
                    for (float x : noise)
                        finite = finite && std::isfinite (x);
                }
                EXPECT_TRUE (finite) << name << " at " << frequency << " Hz";
            }
}

// The custom one- and two-pole designs against their formulas through scipy's freqz.
TEST (DesignResponse, CustomDesignsMatchTheirFormulas)
{
    const auto cases = ReadReferences ("custom.csv", 3);
    ASSERT_EQ (cases.size(), 3u * 3u * 4u);

    for (const auto& c : cases)
        for (Form form : { Form::I, Form::II })
        {
            // Any name other than OnePole is taken as the two-pole design.
            auto filter = c.name == "OnePole" ? MakeDesign<Dsp::Custom::Design::OnePole> (form)
                                              : MakeDesign<Dsp::Custom::Design::TwoPole> (form);
            filter->setParamById (Dsp::idSampleRate, c.values[0]);
            filter->setParamById (Dsp::idFrequency, c.values[1]);
            // Set for both designs; one that lists no Q is left unchanged by it.
            filter->setParamById (Dsp::idQ, c.values[2]);
            ExpectMatchesReference (*filter, c, c.values[0]);
            ExpectImpulseSpectrumMatchesResponse (*filter, Describe (c) + (form == Form::I ? " form I" : " form II"));
        }
}

namespace
{
/** Sets a shelf from a reference row: fs, order, frequency, bandwidth, gain. */
void SetShelf (Dsp::Filter& filter, const std::vector<double>& v)
{
    // The values must come in the column order of the reference file. Low and high shelves list no
    // bandwidth, so that value has no effect on them and callers pass 0.
    filter.setParamById (Dsp::idSampleRate, v[0]);
    filter.setParamById (Dsp::idOrder, v[1]);
    filter.setParamById (Dsp::idFrequency, v[2]);
    filter.setParamById (Dsp::idBandwidthHz, v[3]);
    filter.setParamById (Dsp::idGain, v[4]);
}
} // namespace

TEST (DesignResponse, ButterworthShelvesMatchScipy)
{
    const auto cases = ReadReferences ("shelves.csv", 5);
    // 270 cases: at each of three rates, 72 for the low and high shelves with four orders and 18
    // for the band shelf with two.
    ASSERT_EQ (cases.size(), 3u * (2u * 4u * 3u * 3u + 2u * 3u * 3u));

    for (const auto& c : cases)
    {
        for (Form form : { Form::I, Form::II })
        {
            auto filter = MakeButterworthShelf (c.name, form);
            ASSERT_NE (filter, nullptr) << c.name;
            SetShelf (*filter, c.values);

            ExpectMatchesReference (*filter, c, c.values[0]);
            ExpectImpulseSpectrumMatchesResponse (*filter, Describe (c) + (form == Form::I ? " form I" : " form II"));
        }
    }
}

TEST (DesignResponse, ShelvesReachTheirGainHalfAtTheCutoffAndAreFlatAtZero)
{
    for (double fs : { 44100.0, 48000.0, 96000.0 })
        for (int order : { 1, 2, 3, 4 })
            for (double gain : { -24.0, -6.0, 0.0, 9.0, 24.0 })
            {
                const std::string what = std::to_string (fs) + " order " + std::to_string (order) + " gain " + std::to_string (gain);
                auto low = MakeButterworthShelf ("LowShelf", Form::II);
                auto high = MakeButterworthShelf ("HighShelf", Form::II);
                SetShelf (*low, { fs, (double) order, 1000.0, 0.0, gain });
                SetShelf (*high, { fs, (double) order, 1000.0, 0.0, gain });

                EXPECT_NEAR (Decibels (low->response (0.0)), gain, 1.0e-9) << what;
                EXPECT_NEAR (Decibels (low->response (0.5)), 0.0, 1.0e-9) << what;
                // Half the gain in decibels, not in amplitude: a shelf of 24 dB stands at 12 dB at
                // its cutoff.
                EXPECT_NEAR (Decibels (low->response (1000.0 / fs)), gain / 2.0, 1.0e-9) << what;
                EXPECT_NEAR (Decibels (high->response (0.0)), 0.0, 1.0e-9) << what;
                EXPECT_NEAR (Decibels (high->response (0.5)), gain, 1.0e-9) << what;
                EXPECT_NEAR (Decibels (high->response (1000.0 / fs)), gain / 2.0, 1.0e-9) << what;

                // The band shelf is checked at orders 1 and 2.
                if (order > 2)
                    continue;

                auto band = MakeButterworthShelf ("BandShelf", Form::II);
                // A centre of 2000 and a width of 800 put the edges at 1600 and 2400 Hz, where
                // half the gain is expected.
                SetShelf (*band, { fs, (double) order, 2000.0, 800.0, gain });
                EXPECT_NEAR (Decibels (band->response (1600.0 / fs)), gain / 2.0, 1.0e-9) << what;
                EXPECT_NEAR (Decibels (band->response (2400.0 / fs)), gain / 2.0, 1.0e-9) << what;
                // The full gain sits where the pre-warped edges have their geometric mean, next
                // to the arithmetic centre the knob shows.
                const double pi = 3.141592653589793;
                // tan carries the edges to the pre-warped axis and atan (w0) / pi carries their
                // mean back to a fraction of the rate. At 44100 this gives about 1961 Hz, a little
                // below the centre of 2000.
                const double w0 = std::sqrt (std::tan (pi * 1600.0 / fs) * std::tan (pi * 2400.0 / fs));
                EXPECT_NEAR (Decibels (band->response (std::atan (w0) / pi)), gain, 1.0e-9) << what;
                if (order == 2)
                {
                    // At order 2 the top is flat enough for the centre to come within a hundredth
                    // of the gain: 0.24 dB for 24 dB.
                    EXPECT_NEAR (Decibels (band->response (2000.0 / fs)), gain, 0.01 * std::abs (gain) + 1.0e-9) << what;
                }
                EXPECT_NEAR (Decibels (band->response (0.0)), 0.0, 1.0e-9) << what;
                EXPECT_NEAR (Decibels (band->response (0.5)), 0.0, 1.0e-6) << what;

                // A shelf of 0 dB must leave the signal as it is across the band, so its magnitude
                // is checked in steps of 0.01 from 0 to half the rate.
                if (gain == 0.0)
                    for (double f = 0.0; f <= 0.5; f += 0.01)
                    {
                        ASSERT_NEAR (std::abs (low->response (f)), 1.0, 1.0e-12) << what;
                        ASSERT_NEAR (std::abs (high->response (f)), 1.0, 1.0e-12) << what;
                        ASSERT_NEAR (std::abs (band->response (f)), 1.0, 1.0e-12) << what;
                    }
            }
}

TEST (DesignResponse, ShelvesStayStableAtTheEdgesOfTheirRanges)
{
    // Frequencies at and past half the rate, bands wider than the centre, absurd values.
    const std::vector<std::vector<double>> settings {
        { 44100.0, 4.0, 22050.0, 0.0, 24.0 },
        { 44100.0, 4.0, 10.0, 0.0, -24.0 },
        { 44100.0, 2.0, 100.0, 22040.0, 24.0 },
        { 44100.0, 2.0, 21000.0, 5000.0, -24.0 },
        { 44100.0, 2.0, 1000.0, 0.0, 12.0 },
        { 0.0, 9.0, std::nan (""), -5.0, std::numeric_limits<double>::infinity() },
    };

    for (const char* kind : { "LowShelf", "HighShelf", "BandShelf" })
        for (const auto& v : settings)
        {
            auto filter = MakeButterworthShelf (kind, Form::I);
            // The last row has a rate of 0, an order of 9, a frequency of NaN, a negative
            // bandwidth and an infinite gain; the design has to turn these into a filter that
            // still meets the limits below.
            SetShelf (*filter, v);
            for (double f = 0.0; f <= 0.5; f += 0.005)
            {
                const double m = std::abs (filter->response (f));
                // The highest gain is 24 dB, a factor of 15.85, so a magnitude of 16 or more
                // cannot come from a valid shelf.
                ASSERT_TRUE (std::isfinite (m) && m < 16.0) << kind << " " << f;
            }

            // Ten seconds of noise stay bounded: the poles are inside the unit circle.
            juce::Random random (3);
            // One second at 44100; ten such blocks run through the filter with its memories
            // carried on.
            std::vector<float> noise (44100);
            float* channels[] = { noise.data() };
            float peak = 0.0f;
            for (int block = 0; block < 10; ++block)
            {
                for (auto& x : noise)
                    x = random.nextFloat() * 2.0f - 1.0f;
                filter->process ((int) noise.size(), channels);
                for (float x : noise)
                    peak = std::max (peak, std::abs (x));
            }
            // The input stays within -1 and 1, so 100 is about six times the largest steady gain
            // and leaves room for peaks in the noise.
            EXPECT_TRUE (std::isfinite (peak) && peak < 100.0f) << kind << " peak " << peak;
        }
}
