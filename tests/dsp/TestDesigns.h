/*
 * Gives the DSP tests repeatable noise and filters chosen at run time by name. Each maker compares
 * the name with the ones it knows and turns the match into a design type, which a template then
 * builds. The caller receives sole ownership through the common Dsp::Filter base, so one test loop
 * can run over many designs. Names must match exactly, and an unknown one yields a null pointer,
 * which a caller has to rule out before dereferencing.
 */
#pragma once

#include "dsp/Bessel.h"
#include "dsp/Butterworth.h"
#include "dsp/Chebyshev.h"
#include "dsp/Custom.h"
#include "dsp/Elliptic.h"
#include "dsp/Legendre.h"
#include "dsp/RBJ.h"
#include "dsp/SmoothedFilterDesign.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <vector>

/** Seeded white noise in -1..1. */
inline std::vector<float> Noise (int n, int seed)
{
    /* The generator is local and seeded on each call, so equal arguments give equal samples and
       tests can compare outputs exactly. */
    juce::Random random (seed);
    std::vector<float> v ((size_t) n);
    for (auto& x : v)
        x = random.nextFloat() * 2.0f - 1.0f;
    /* nextFloat lies in 0 up to but not including 1, so 0.25 becomes -0.5, and 1.0 itself is not
       reached. */
    return v;
}

/** Builds every design of the layer by name, in either direct form, for table-driven tests. */
enum class Form
{
    /* These run-time values stand in for the types Dsp::DirectFormI and Dsp::DirectFormII, which a
       test could not otherwise pick from a loop variable. */
    I,
    II
};

/* Channel count and form are template arguments of FilterDesign, so each run-time combination
   needs its own branch and its own instantiation, four per design. */
template <class Design>
std::unique_ptr<Dsp::Filter> MakeDesign (Form form, int channels = 1)
{
    if (channels == 2)
    {
        if (form == Form::I)
            return std::make_unique<Dsp::FilterDesign<Design, 2, Dsp::DirectFormI>>();
        return std::make_unique<Dsp::FilterDesign<Design, 2, Dsp::DirectFormII>>();
    }

    /* Every channel count other than 2 ends up here and gives a one-channel filter. */
    if (form == Form::I)
        return std::make_unique<Dsp::FilterDesign<Design, 1, Dsp::DirectFormI>>();
    return std::make_unique<Dsp::FilterDesign<Design, 1, Dsp::DirectFormII>>();
}

/* Lists the names that loops pass to MakeRbj and MakeSmoothedRbj. Those loops dereference the
   result unchecked, so a name added here needs a branch in both makers. */
inline const std::vector<std::string>& RbjNames()
{
    /* Built once, on the first call, and kept until the program ends, so the returned reference
       stays valid. */
    static const std::vector<std::string> names { "LowPass", "HighPass", "BandPass1", "BandPass2", "BandStop",
                                                  "LowShelf", "HighShelf", "BandShelf", "AllPass" };
    return names;
}

/* The using directive is kept inside the function because the design families share class names
   such as LowPass, which would clash at file scope. */
inline std::unique_ptr<Dsp::Filter> MakeRbj (const std::string& name, Form form, int channels = 1)
{
    using namespace Dsp::RBJ::Design;
    if (name == "LowPass")   return MakeDesign<LowPass> (form, channels);
    if (name == "HighPass")  return MakeDesign<HighPass> (form, channels);
    if (name == "BandPass1") return MakeDesign<BandPass1> (form, channels);
    if (name == "BandPass2") return MakeDesign<BandPass2> (form, channels);
    if (name == "BandStop")  return MakeDesign<BandStop> (form, channels);
    if (name == "LowShelf")  return MakeDesign<LowShelf> (form, channels);
    if (name == "HighShelf") return MakeDesign<HighShelf> (form, channels);
    if (name == "BandShelf") return MakeDesign<BandShelf> (form, channels);
    if (name == "AllPass")   return MakeDesign<AllPass> (form, channels);
    return nullptr;
}

/* Takes no form and does not go through MakeDesign, since the smoothed type is constructed with a
   glide length. The filters have one channel, so process reads a single pointer from the caller's
   array. */
inline std::unique_ptr<Dsp::Filter> MakeSmoothedRbj (const std::string& name, int transitionSamples)
{
    using namespace Dsp::RBJ::Design;
    using Dsp::SmoothedFilterDesign;
    if (name == "LowPass")   return std::make_unique<SmoothedFilterDesign<LowPass, 1>> (transitionSamples);
    if (name == "HighPass")  return std::make_unique<SmoothedFilterDesign<HighPass, 1>> (transitionSamples);
    if (name == "BandPass1") return std::make_unique<SmoothedFilterDesign<BandPass1, 1>> (transitionSamples);
    if (name == "BandPass2") return std::make_unique<SmoothedFilterDesign<BandPass2, 1>> (transitionSamples);
    if (name == "BandStop")  return std::make_unique<SmoothedFilterDesign<BandStop, 1>> (transitionSamples);
    if (name == "LowShelf")  return std::make_unique<SmoothedFilterDesign<LowShelf, 1>> (transitionSamples);
    if (name == "HighShelf") return std::make_unique<SmoothedFilterDesign<HighShelf, 1>> (transitionSamples);
    if (name == "BandShelf") return std::make_unique<SmoothedFilterDesign<BandShelf, 1>> (transitionSamples);
    if (name == "AllPass")   return std::make_unique<SmoothedFilterDesign<AllPass, 1>> (transitionSamples);
    return nullptr;
}

/* The 4 is part of the type, while the order to run at is still passed as the second parameter,
   after the sample rate. Shelves and band designs have makers of their own. */
inline std::unique_ptr<Dsp::Filter> MakeButterworth (const std::string& kind, Form form)
{
    using namespace Dsp::Butterworth::Design;
    if (kind == "LowPass")  return MakeDesign<LowPass<4>> (form);
    if (kind == "HighPass") return MakeDesign<HighPass<4>> (form);
    return nullptr;
}

/** The Butterworth band-pass and band-stop by kind, at the band chooser's top order. */
inline std::unique_ptr<Dsp::Filter> MakeButterworthBand (const std::string& kind, Form form)
{
    using namespace Dsp::Butterworth::Design;
    /* No channel count is passed on, so MakeDesign's default of one applies. */
    if (kind == "BandPass") return MakeDesign<BandPass<50>> (form);
    if (kind == "BandStop") return MakeDesign<BandStop<50>> (form);
    return nullptr;
}

/** The Chebyshev designs by family and kind ("ILowPass" .. "IIBandStop"), at the top order. */
inline std::unique_ptr<Dsp::Filter> MakeChebyshev (const std::string& name, Form form)
{
    namespace One = Dsp::ChebyshevI::Design;
    namespace Two = Dsp::ChebyshevII::Design;
    /* Both Chebyshev namespaces use the same class names, so short aliases replace the using
       directive of the other makers. The whole string is compared, so "ILowPass" cannot be taken
       for "IILowPass". */
    if (name == "ILowPass")   return MakeDesign<One::LowPass<50>> (form);
    if (name == "IHighPass")  return MakeDesign<One::HighPass<50>> (form);
    if (name == "IBandPass")  return MakeDesign<One::BandPass<50>> (form);
    if (name == "IBandStop")  return MakeDesign<One::BandStop<50>> (form);
    if (name == "IILowPass")  return MakeDesign<Two::LowPass<50>> (form);
    if (name == "IIHighPass") return MakeDesign<Two::HighPass<50>> (form);
    if (name == "IIBandPass") return MakeDesign<Two::BandPass<50>> (form);
    if (name == "IIBandStop") return MakeDesign<Two::BandStop<50>> (form);
    if (name == "ILowShelf")   return MakeDesign<One::LowShelf<50>> (form);
    if (name == "IHighShelf")  return MakeDesign<One::HighShelf<50>> (form);
    if (name == "IBandShelf")  return MakeDesign<One::BandShelf<50>> (form);
    if (name == "IILowShelf")  return MakeDesign<Two::LowShelf<50>> (form);
    if (name == "IIHighShelf") return MakeDesign<Two::HighShelf<50>> (form);
    if (name == "IIBandShelf") return MakeDesign<Two::BandShelf<50>> (form);
    return nullptr;
}

/** The elliptic designs by kind, at the top order. */
inline std::unique_ptr<Dsp::Filter> MakeElliptic (const std::string& kind, Form form)
{
    using namespace Dsp::Elliptic::Design;
    /* The kinds are spelled as in the Butterworth, Bessel and Legendre makers, so one list of
       names can drive several families. */
    if (kind == "LowPass")  return MakeDesign<LowPass<50>> (form);
    if (kind == "HighPass") return MakeDesign<HighPass<50>> (form);
    if (kind == "BandPass") return MakeDesign<BandPass<50>> (form);
    if (kind == "BandStop") return MakeDesign<BandStop<50>> (form);
    return nullptr;
}

/** The Bessel designs by kind, at the top order. */
inline std::unique_ptr<Dsp::Filter> MakeBessel (const std::string& kind, Form form)
{
    using namespace Dsp::Bessel::Design;
    /* The template order is 25 here, against 50 for the elliptic and Chebyshev designs, so an
       order table shared between families has to allow for the lower limit. */
    if (kind == "LowPass")  return MakeDesign<LowPass<25>> (form);
    if (kind == "HighPass") return MakeDesign<HighPass<25>> (form);
    if (kind == "BandPass") return MakeDesign<BandPass<25>> (form);
    if (kind == "BandStop") return MakeDesign<BandStop<25>> (form);
    return nullptr;
}

/** The Legendre designs by kind, at the top order. */
inline std::unique_ptr<Dsp::Filter> MakeLegendre (const std::string& kind, Form form)
{
    using namespace Dsp::Legendre::Design;
    /* Shares the 25 of the Bessel designs. */
    if (kind == "LowPass")  return MakeDesign<LowPass<25>> (form);
    if (kind == "HighPass") return MakeDesign<HighPass<25>> (form);
    if (kind == "BandPass") return MakeDesign<BandPass<25>> (form);
    if (kind == "BandStop") return MakeDesign<BandStop<25>> (form);
    return nullptr;
}

/** The Butterworth shelves by kind, plain or smoothed, as the equalizer's bands use them. */
inline std::unique_ptr<Dsp::Filter> MakeButterworthShelf (const std::string& kind, Form form, int channels = 1)
{
    using namespace Dsp::Butterworth::Design;
    /* Unlike the other Butterworth makers this one passes a channel count through, so a test can
       ask for a two-channel shelf. */
    if (kind == "LowShelf")  return MakeDesign<LowShelf<4>> (form, channels);
    if (kind == "HighShelf") return MakeDesign<HighShelf<4>> (form, channels);
    /* The band shelf is instantiated with 2, where the low and high shelves take 4. */
    if (kind == "BandShelf") return MakeDesign<BandShelf<2>> (form, channels);
    return nullptr;
}
