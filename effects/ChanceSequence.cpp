/*
 * Keeps the steps in fixed slots and decides by a random draw whether one fires. Access by
 * position goes through IndexAt to GetStep and SetStep, which check the range.
 */
#include "effects/ChanceSequence.h"

#include "effects/EffectXmlNames.h"

#include <cmath>

ChanceSequence::ChanceSequence() : random (juce::Time::currentTimeMillis())
{
    for (auto& v : values)
        v.store (0.0f);
}

void ChanceSequence::ResetTo32() noexcept
{
    ResetTo (32);
}

void ChanceSequence::ResetTo (int n) noexcept
{
    // Clears the slots past the new count too, so that steps uncovered by later growth read 0.
    for (auto& v : values)
        v.store (0.0f);
    count = juce::jlimit (1, maxSteps, n);
}

int ChanceSequence::IndexAt (float x) const noexcept
{
    // The limit of 0.99 keeps the index inside the row: with 32 steps, x = 1 gives 31.68 and so
    // step 31.
    const float f = std::isfinite (x) ? juce::jlimit (0.0f, 0.99f, x) : 0.0f;
    return (int) (f * (float) count.load());
}

float ChanceSequence::GetValueAt (float x) const noexcept
{
    return GetStep (IndexAt (x));
}

void ChanceSequence::ClearValueAt (float x) noexcept
{
    SetStep (IndexAt (x), mode.load() ? 0.5f : 0.0f);
}

float ChanceSequence::GetStep (int index) const noexcept
{
    return index >= 0 && index < count.load() ? values[(size_t) index].load() : 0.0f;
}

void ChanceSequence::SetStep (int index, float value) noexcept
{
    if (index < 0 || index >= maxSteps)
        return;

    // Stored before the count grows, so a reader that sees the new count finds the value in place.
    values[(size_t) index].store (std::isfinite (value) ? value : 0.0f);
    if (index >= count.load())
        count = index + 1;
}

bool ChanceSequence::Fires (int index) noexcept
{
    const float v = GetStep (index);
    // The draw is below 1, so a step at 1 always fires and one at 0 never does.
    if (v > random.nextFloat())
    {
        lastIndex = index;
        return true;
    }
    return false;
}

void ChanceSequence::LoadFromValueTree (const juce::ValueTree& tree)
{
    // The count is not part of the tree; only the steps the row has now are read.
    const int n = count.load();
    for (int i = 0; i < n; ++i)
    {
        const juce::Identifier key (EffectXmlNames::stepPrefix + juce::String (i));
        const float v = (float) (double) tree.getProperty (key, 0.0);
        values[(size_t) i].store (std::isfinite (v) ? v : 0.0f);
    }
}

void ChanceSequence::SaveToValueTree (juce::ValueTree& tree) const
{
    const int n = count.load();
    for (int i = 0; i < n; ++i)
        tree.setProperty (EffectXmlNames::stepPrefix + juce::String (i), values[(size_t) i].load(), nullptr);
}
