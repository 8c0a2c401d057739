/*
 * Looks up filter families and their types in constant tables and builds the filter for a chosen
 * pair. Create checks the pair against the tables first, then switches on the family to reach a
 * Make function, which switches on the type and hands the design class to Make. Tables and
 * switches have to be kept in step: a case whose type the table lacks cannot be reached through
 * Create. The tables never change and live as long as the program, so the pointers returned need
 * no freeing.
 */
#include "effects/BandDesigns.h"

#include "dsp/Bessel.h"
#include "dsp/Butterworth.h"
#include "dsp/Chebyshev.h"
#include "dsp/Custom.h"
#include "dsp/Elliptic.h"
#include "dsp/Legendre.h"
#include "dsp/RBJ.h"
#include "dsp/SmoothedFilterDesign.h"
#include "effects/DynFilterCore.h"

namespace BandDesigns
{
namespace
{
// The order range the band's prototype designs offer.
constexpr int maxOrder = 50;

// These ids are what the Make functions switch on. Id 3 is used by this list alone; the
// Butterworth and pass lists skip it, so that 4 to 8 stand for the same kind of filter in all
// three.
constexpr TypeEntry rbjTypes[] = { { 1, "Low Pass" }, { 2, "High Pass" }, { 3, "Band Pass 1" }, { 4, "Band Pass 2" }, { 5, "Band Stop" },
                                   { 6, "Low Shelf" }, { 7, "High Shelf" }, { 8, "Band Shelf" }, { 9, "All Pass" } };
constexpr TypeEntry butterworthTypes[] = { { 1, "Low Pass" }, { 2, "High Pass" }, { 4, "Band Pass" }, { 5, "Band Stop" },
                                           { 6, "Low Shelf" }, { 7, "High Shelf" }, { 8, "Band Shelf" } };
constexpr TypeEntry passTypes[] = { { 1, "Low Pass" }, { 2, "High Pass" }, { 4, "Band Pass" }, { 5, "Band Stop" } };
// Here 1 and 2 are not low pass and high pass, so a type id has a meaning only together with its
// family id.
constexpr TypeEntry customTypes[] = { { 1, "Two-Pole" }, { 2, "One-Pole" } };

// One row of the family table. It points at a type list without owning it and carries the length,
// which a bare pointer would lose.
struct Family
{
    int id;
    const char* name;
    const TypeEntry* types;
    int numTypes;
};

// Families with the same types share one list. Adding a type to butterworthTypes therefore offers
// it in three families and needs a case in both MakeButterworth and MakeChebyshev.
constexpr Family families[] = {
    { 1, "RBJ Biquad", rbjTypes, (int) std::size (rbjTypes) },
    { 2, "Butterworth", butterworthTypes, (int) std::size (butterworthTypes) },
    { 3, "Chebyshev I", butterworthTypes, (int) std::size (butterworthTypes) },
    { 4, "Chebyshev II", butterworthTypes, (int) std::size (butterworthTypes) },
    { 5, "Elliptic", passTypes, (int) std::size (passTypes) },
    { 6, "Bessel", passTypes, (int) std::size (passTypes) },
    { 7, "Legendre", passTypes, (int) std::size (passTypes) },
    { 8, "Custom", customTypes, (int) std::size (customTypes) },
};
// The ids again as a plain array, since GetFamilyIds returns a pointer to consecutive ints. A new
// family needs an entry here as well as in families.
constexpr int familyIds[] = { 1, 2, 3, 4, 5, 6, 7, 8 };

// Returns null for an unknown id, which GetFamilyName and GetTypes turn into an empty text or an
// empty list.
const Family* FindFamily (int id) noexcept
{
    for (const auto& f : families)
        if (f.id == id)
            return &f;
    return nullptr;
}

// Turns the run-time flag into one of two class types behind the common Filter base. Both branches
// are compiled for each Design passed in, so a design has to work with both state types.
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

// There is no case 3, matching the gap in butterworthTypes; it would fall to the default and give
// null.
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
// Takes the designs as templates still lacking their order, so that TopOrder is filled in here
// once for all four. Elliptic and the Chebyshev families keep the default of 50, while Bessel and
// Legendre pass limits of their own.
template <template <int> class LowPass, template <int> class HighPass, template <int> class BandPass, template <int> class BandStop,
          int TopOrder = maxOrder>
std::unique_ptr<Dsp::Filter> MakePrototypeFamily (int type, bool smoothed)
{
    switch (type)
    {
        case 1: return Make<LowPass<TopOrder>> (smoothed);
        case 2: return Make<HighPass<TopOrder>> (smoothed);
        case 4: return Make<BandPass<TopOrder>> (smoothed);
        case 5: return Make<BandStop<TopOrder>> (smoothed);
        default: return nullptr;
    }
}

// Family is the template parameter here and hides the struct of that name. Only the shelves are
// handled in this switch: type 7 is built here, while type 4 goes through the default to
// MakePrototypeFamily, which also returns null for an unknown type.
template <class Family>
std::unique_ptr<Dsp::Filter> MakeChebyshev (int type, bool smoothed)
{
    switch (type)
    {
        case 6: return Make<typename Family::template LowShelfOf<maxOrder>> (smoothed);
        case 7: return Make<typename Family::template HighShelfOf<maxOrder>> (smoothed);
        case 8: return Make<typename Family::template BandShelfOf<maxOrder>> (smoothed);
        default: return MakePrototypeFamily<Family::template LowPassOf, Family::template HighPassOf, Family::template BandPassOf,
                                            Family::template BandStopOf> (type, smoothed);
    }
}

/** The seven designs of a Chebyshev family, by kind. */
template <template <int> class LP, template <int> class HP, template <int> class BP, template <int> class BS,
          template <int> class LS, template <int> class HS, template <int> class BSh>
struct ChebyshevFamily
{
    // The aliases let MakeChebyshev reach all seven designs through a single type argument. The
    // arguments are matched by position alone, so swapping two of them in Create would still
    // compile but build the wrong filter.
    template <int N> using LowPassOf = LP<N>;
    template <int N> using HighPassOf = HP<N>;
    template <int N> using BandPassOf = BP<N>;
    template <int N> using BandStopOf = BS<N>;
    template <int N> using LowShelfOf = LS<N>;
    template <int N> using HighShelfOf = HS<N>;
    template <int N> using BandShelfOf = BSh<N>;
};

// Every type other than 1 gives the one-pole design, so this relies on Create having let only 1
// and 2 through.
std::unique_ptr<Dsp::Filter> MakeCustom (int type, bool smoothed)
{
    return type == 1 ? Make<Dsp::Custom::Design::TwoPole> (smoothed) : Make<Dsp::Custom::Design::OnePole> (smoothed);
}
} // namespace

const int* GetFamilyIds (int& count) noexcept
{
    count = (int) std::size (familyIds);
    return familyIds;
}

const char* GetFamilyName (int familyId) noexcept
{
    const auto* f = FindFamily (familyId);
    return f != nullptr ? f->name : "";
}

const TypeEntry* GetTypes (int familyId, int& count) noexcept
{
    const auto* f = FindFamily (familyId);
    count = f != nullptr ? f->numTypes : 0;
    return f != nullptr ? f->types : nullptr;
}

bool HasType (int familyId, int typeId) noexcept
{
    int count = 0;
    const auto* types = GetTypes (familyId, count);
    // For an unknown family count is 0, so the null list is never read.
    for (int i = 0; i < count; ++i)
        if (types[i].id == typeId)
            return true;
    return false;
}

std::unique_ptr<Dsp::Filter> Create (int familyId, int typeId, bool smoothed)
{
    // Rejects pairs the tables do not list: family 5 with type 6 gives null, because passTypes has
    // no shelves.
    if (! HasType (familyId, typeId))
        return nullptr;
    namespace One = Dsp::ChebyshevI::Design;
    namespace Two = Dsp::ChebyshevII::Design;
    switch (familyId)
    {
        case 1: return MakeRbj (typeId, smoothed);
        case 2: return MakeButterworth (typeId, smoothed);
        case 3:
            // The argument order has to follow ChebyshevFamily's parameters: the four pass and
            // stop designs, then low, high and band shelf.
            return MakeChebyshev<ChebyshevFamily<One::LowPass, One::HighPass, One::BandPass, One::BandStop, One::LowShelf, One::HighShelf,
                                                 One::BandShelf>> (typeId, smoothed);
        case 4:
            return MakeChebyshev<ChebyshevFamily<Two::LowPass, Two::HighPass, Two::BandPass, Two::BandStop, Two::LowShelf, Two::HighShelf,
                                                 Two::BandShelf>> (typeId, smoothed);
        case 5:
        {
            namespace Cauer = Dsp::Elliptic::Design;
            return MakePrototypeFamily<Cauer::LowPass, Cauer::HighPass, Cauer::BandPass, Cauer::BandStop> (typeId, smoothed);
        }
        case 6:
        {
            namespace B = Dsp::Bessel::Design;
            return MakePrototypeFamily<B::LowPass, B::HighPass, B::BandPass, B::BandStop, Dsp::Bessel::maxOrder> (typeId, smoothed);
        }
        case 7:
        {
            namespace L = Dsp::Legendre::Design;
            return MakePrototypeFamily<L::LowPass, L::HighPass, L::BandPass, L::BandStop, Dsp::Legendre::maxOrder> (typeId, smoothed);
        }
        // Only family 8 gets here, as HasType has already turned away ids that are not in the
        // table.
        default: return MakeCustom (typeId, smoothed);
    }
}
} // namespace BandDesigns
