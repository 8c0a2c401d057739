/*
 * Changes one note's values while guarding its span and keeping bad numbers out. The setters drop
 * non-finite input and limit the rest, while reading, copying and splitting write the fields
 * directly. Quantize works out a target and hands it to the absolute form of Move, so it never
 * alters the length. Each construction draws a fresh order key, copies included, which keeps
 * IsBefore a strict order among equal starts.
 */
#include "model/NoteData.h"

#include "app/XmlFileHelpers.h"
#include "model/ContentXmlNames.h"

#include <atomic>
#include <cmath>

namespace
{
// Atomic, so notes built on different threads still get different keys.
std::atomic<juce::int64> nextOrderKey { 1 };
}

NoteData::NoteData() : orderKey (nextOrderKey++) {}

NoteData::NoteData (const NoteData& source) : ServerObject(), orderKey (nextOrderKey++)
{
    CopyValues (&source);
}

NoteData::~NoteData() = default;

bool NoteData::ReadXml (const juce::XmlElement* element)
{
    if (element == nullptr || ! ServerObject::ReadXml (element))
        return false;

    // Assigned directly, not through SetStart, which would limit the new start against the old
    // end: reading 8..9 into a fresh 0..0 note would give a start of -0.001.
    start = GetFiniteDoubleAttribute (*element, ContentXml::start, start);
    end = GetFiniteDoubleAttribute (*element, ContentXml::end, end);
    pan = GetFiniteDoubleAttribute (*element, ContentXml::pan, pan);
    velocity = juce::jlimit (1, 127, GetIntAttributeSafely (*element, ContentXml::velocity, velocity));
    semitone = GetIntAttributeSafely (*element, ContentXml::semitone, semitone);
    active = GetIntAttributeSafely (*element, ContentXml::active, active ? 1 : 0) > 0;
    return true;
}

void NoteData::WriteXml (juce::XmlElement* element) const
{
    if (element == nullptr)
        return;

    ServerObject::WriteXml (element);
    element->setAttribute (ContentXml::start, start);
    element->setAttribute (ContentXml::end, end);
    element->setAttribute (ContentXml::velocity, velocity);
    element->setAttribute (ContentXml::semitone, semitone);
    element->setAttribute (ContentXml::active, active ? 1 : 0);
    element->setAttribute (ContentXml::pan, pan);
}

void NoteData::CopyValues (const NoteData* other)
{
    if (other == nullptr || other == this)
        return;

    ServerObject::CopyFrom (other);
    velocity = other->velocity;
    semitone = other->semitone;
    start = other->start;
    end = other->end;
    active = other->active;
    pan = other->pan;
    held = false;
}

void NoteData::SetStart (double x) noexcept
{
    // For a note at 1..2, a start of 5 becomes 1.999.
    if (std::isfinite (x) && x != start)
        start = juce::jmin (x, end - minimumLength);
}

void NoteData::SetEnd (double x) noexcept
{
    if (std::isfinite (x) && x != end)
        end = juce::jmax (x, start + minimumLength);
}

double NoteData::Move (double x, bool absolute) noexcept
{
    if (! std::isfinite (x))
        return start;

    if (absolute)
    {
        // The length is taken before start is overwritten; a note at 1..3 moved to 5 ends at 7.
        const double length = end - start;
        start = x;
        end = x + length;
    }
    else
    {
        start += x;
        end += x;
    }
    return start;
}

void NoteData::SetLength (double x) noexcept
{
    if (x > 0.0 && std::isfinite (x))
        end = start + x;
}

void NoteData::Union (const NoteData* other) noexcept
{
    if (other == nullptr)
        return;

    start = juce::jmin (start, other->start);
    end = juce::jmax (end, other->end);
}

NoteData::Ptr NoteData::Split (double x)
{
    // Written as a negated test so that NaN, which fails every comparison, is refused too.
    if (! (start < x && x < end))
        return nullptr;

    // The copy is made while end still holds the old value: 0..4 split at 1 gives 0..1 here and
    // 1..4 in the copy.
    Ptr right = new NoteData (*this);
    right->start = x;
    end = x;
    return right;
}

void NoteData::Quantize (double grid, double strength) noexcept
{
    if (! (grid > 0.0) || ! std::isfinite (grid))
        return;

    // The grid index is taken at single precision, as stored songs were quantised that way.
    const double c = std::nearbyint ((float) (start / grid));
    const double s = juce::jlimit (0.0, 1.0, std::isfinite (strength) ? strength : 0.0);
    const double target = (1.0 - s) * (start - c * grid) + c * grid;
    Move (target, true);
}

void NoteData::SetVelocity (int v) noexcept
{
    velocity = juce::jlimit (1, 127, v);
}

void NoteData::SetVelocityNormalised (double x) noexcept
{
    // Zero ends up as velocity 1, because SetVelocity applies its own lower limit.
    if (std::isfinite (x))
        SetVelocity ((int) std::nearbyint (juce::jlimit (0.0, 1.0, x) * 127.0));
}

void NoteData::StartRecorded (int pitch, int v, double x) noexcept
{
    held = false;
    semitone = pitch;
    SetVelocity (v);
    start = end = std::isfinite (x) ? x : 0.0;
    swingOffset = endAdjustment = 0.0;
    active = true;
    sounding = false;
    pan = 0.0;
    SetSelected (false);
    held = true;
}

void NoteData::SetSemitone (int n) noexcept
{
    if (! held)
        semitone = n;
}

void NoteData::SetPan (double x) noexcept
{
    if (std::isfinite (x))
        pan = juce::jlimit (-1.0, 1.0, x);
}
