#include "effects/BandDesigns.h"

#include "dsp/Butterworth.h"
#include "dsp/RBJ.h"
#include "dsp/SmoothedFilterDesign.h"
#include "effects/DynFilterCore.h"

namespace BandDesigns
{
namespace
{
// The order range the band's Butterworth designs offer.
constexpr int maxOrder = 50;

constexpr TypeEntry rbjTypes[] = { { 1, "Low Pass" }, { 2, "High Pass" }, { 3, "Band Pass 1" }, { 4, "Band Pass 2" }, { 5, "Band Stop" },
                                   { 6, "Low Shelf" }, { 7, "High Shelf" }, { 8, "Band Shelf" }, { 9, "All Pass" } };
constexpr TypeEntry butterworthTypes[] = { { 1, "Low Pass" }, { 2, "High Pass" }, { 4, "Band Pass" }, { 5, "Band Stop" },
                                           { 6, "Low Shelf" }, { 7, "High Shelf" }, { 8, "Band Shelf" } };

template <class Design>
std::unique_ptr<Dsp::Filter> Make (bool smoothed)
{
    if (smoothed)
        return std::make_unique<Dsp::SmoothedFilterDesign<Design, 2, Dsp::DirectFormI>> (DynFilterCore::transitionSamples);
    return std::make_unique<Dsp::FilterDesign<Design, 1, Dsp::DirectFormII>>();
}

std::unique_ptr<Dsp::Filter> MakeRbj (int type, bool smoothed)
{
    using namespace Dsp::RBJ::Design;
    switch (type)
    {
        case 1: return Make<LowPass> (smoothed);
        case 2: return Make<HighPass> (smoothed);
        case 3: return Make<BandPass1> (smoothed);
        case 4: return Make<BandPass2> (smoothed);
        case 5: return Make<BandStop> (smoothed);
        case 6: return Make<LowShelf> (smoothed);
        case 7: return Make<HighShelf> (smoothed);
        case 8: return Make<BandShelf> (smoothed);
        case 9: return Make<AllPass> (smoothed);
        default: return nullptr;
    }
}

std::unique_ptr<Dsp::Filter> MakeButterworth (int type, bool smoothed)
{
    using namespace Dsp::Butterworth::Design;
    switch (type)
    {
        case 1: return Make<LowPass<maxOrder>> (smoothed);
        case 2: return Make<HighPass<maxOrder>> (smoothed);
        case 4: return Make<BandPass<maxOrder>> (smoothed);
        case 5: return Make<BandStop<maxOrder>> (smoothed);
        case 6: return Make<LowShelf<maxOrder>> (smoothed);
        case 7: return Make<HighShelf<maxOrder>> (smoothed);
        case 8: return Make<BandShelf<maxOrder>> (smoothed);
        default: return nullptr;
    }
}
} // namespace

int GetNumFamilies() noexcept { return 2; }

const char* GetFamilyName (int familyId) noexcept
{
    switch (familyId)
    {
        case 1: return "RBJ Biquad";
        case 2: return "Butterworth";
        default: return "";
    }
}

const TypeEntry* GetTypes (int familyId, int& count) noexcept
{
    switch (familyId)
    {
        case 1: count = (int) std::size (rbjTypes); return rbjTypes;
        case 2: count = (int) std::size (butterworthTypes); return butterworthTypes;
        default: count = 0; return nullptr;
    }
}

bool HasType (int familyId, int typeId) noexcept
{
    int count = 0;
    const auto* types = GetTypes (familyId, count);
    for (int i = 0; i < count; ++i)
        if (types[i].id == typeId)
            return true;
    return false;
}

std::unique_ptr<Dsp::Filter> Create (int familyId, int typeId, bool smoothed)
{
    if (! HasType (familyId, typeId))
        return nullptr;
    return familyId == 1 ? MakeRbj (typeId, smoothed) : MakeButterworth (typeId, smoothed);
}
} // namespace BandDesigns
