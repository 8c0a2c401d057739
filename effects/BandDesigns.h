#pragma once

#include "dsp/Filter.h"

#include <memory>

/** The designs a filter band can install, by family and type id: "RBJ Biquad" (1),
    "Butterworth" (2), "Chebyshev I" (3), "Chebyshev II" (4), "Elliptic" (5), "Bessel" (6), "Legendre" (7) and "Custom" (8), each with its type
    list (id and text) in the order a chooser offers them. A (family, type) pair without a design
    builds nothing. Any thread; Create allocates. */
namespace BandDesigns
{
struct TypeEntry
{
    int id;
    const char* text;
};

/** The family ids, in the order a chooser offers them. */
const int* GetFamilyIds (int& count) noexcept;
/** The family's text; empty for an unknown id. */
const char* GetFamilyName (int familyId) noexcept;

/** The family's types; count 0 for an unknown family. */
const TypeEntry* GetTypes (int familyId, int& count) noexcept;
bool HasType (int familyId, int typeId) noexcept;

/** A plain design (one channel, direct form II) or a smoothed one (two channels, direct form
    I, gliding over the band's transition), with the design's default parameters; null for a
    pair without a design. */
std::unique_ptr<Dsp::Filter> Create (int familyId, int typeId, bool smoothed);
} // namespace BandDesigns
