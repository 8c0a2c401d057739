/*
 * Steps a processor's filter type on a press and draws four stacked icons with one of them lit. A
 * press asks NextType for the successor of the present type, stores it in the processor and
 * requests a repaint, in which HighlightedRow turns the type into a row. The selector keeps no
 * copy of the type, so there is no second state to hold in step.
 */
#include "instruments/editors/FilterTypeSelector.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "effects/FilteringAudioProcessor.h"
#include "platform/Threading.h"
#include "views/effects/EffectEditorPaint.h"
#include "views/effects/FilterControls.h"

namespace
{
constexpr int selectorLowPass = 1, selectorBandPassSkirt = 3, selectorBandStop = 5;
constexpr int lastDesignedType = 8;
} // namespace

FilterTypeSelector::FilterTypeSelector (FilteringAudioProcessor* processorToUse) : processor (processorToUse)
{
    for (int i = 0; i < numIcons; ++i)
    {
        icons[(size_t) i] = std::make_unique<juce::DrawablePath>();
        icons[(size_t) i]->setPath (FilterShapeIcon (i));
        // The icon is an outline: its fill is transparent, and the stroke's colour is left to
        // paint because it depends on the lit row.
        icons[(size_t) i]->setFill (juce::FillType (juce::Colours::transparentBlack));
        icons[(size_t) i]->setStrokeType (juce::PathStrokeType (1.5f));
    }
}

FilterTypeSelector::~FilterTypeSelector() = default;

// From low-pass the presses run 1, 2, 3, 5 and back to 1. Types 3 and 5 need rules of their own
// because adding one would give 4 and 6.
int FilterTypeSelector::NextType (int type) noexcept
{
    if (type == selectorBandPassSkirt)
        return selectorBandStop;
    if (type == selectorBandStop)
        return selectorLowPass;
    if (type < 0 || type > lastDesignedType)
        return selectorLowPass;
    return type + 1;
}

int FilterTypeSelector::HighlightedRow (int type) noexcept
{
    return juce::jmax (0, FilterControls::ButtonOfType (type));
}

void FilterTypeSelector::mouseDown (const juce::MouseEvent&)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (processor == nullptr)
        return;
    processor->SetFilterType (NextType (processor->GetFilterType()));
    repaint();
}

void FilterTypeSelector::paint (juce::Graphics& g)
{
    const auto& metrics = GetDrawingMetrics();
    const auto& colours = GetDrawingPalette().GetRoles();
    g.setColour (colours.outline);
    g.drawRoundedRectangle (1.0f, 1.0f, (float) getWidth() - 2.0f, (float) getHeight() - 2.0f, metrics.cornerSize,
                            metrics.outlineThickness);
    const int lit = processor != nullptr ? HighlightedRow (processor->GetFilterType()) : -1;
    // Whole-number division: a height of 103 gives rows of 25 and leaves 3 pixels at the bottom.
    const float r = (float) (getHeight() / numIcons);
    const float inset = (float) metrics.innerMargin;
    for (int i = 0; i < numIcons; ++i)
    {
        auto& icon = *icons[(size_t) i];
        icon.setStrokeFill (juce::FillType (i == lit ? colours.panelTitle : colours.outline));
        icon.drawWithin (g, { inset, (float) i * r, (float) getWidth() - 2.0f * inset, r }, juce::RectanglePlacement::centred, 1.0f);
    }
}
