/*
 * Keeps a set of drum pads matched to the drum sampler and arranges them in a grid. RebuildPads
 * settles how many pads are in use and calls RefreshPads, which updates visibility, labels and
 * muting and then lays the pads out again. Pads beyond padsInUse are kept hidden for later use.
 */
#include "engine/gui/DrumPadControl.h"

#include "app/DrawingHelpers.h"
#include "app/SchemePalette.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

#include <cmath>

DrumPadControl::DrumPadControl()
{
    setName ("DrumPadControl");
}

void DrumPadControl::RebuildPads()
{
    TB_ASSERT_MESSAGE_THREAD;
    const bool sampler = CallServerDirect (DT_DRUM_SAMPLER, DF_IS_USED).GetBool();
    const int n = sampler ? juce::jmax (0, CallServerDirect (DT_DRUM_SAMPLER, DF_LIST_SIZE).GetInt()) : padsWithoutSampler;
    // The set only grows: going from 16 pads to 8 hides the surplus, while going to 32 remakes all
    // of them. Clearing destroys the old pads, which ends any note they hold.
    if (n > (int) pads.size())
    {
        pads.clear();
        const auto& palette = GetDrawingPalette();
        for (int i = 0; i < n; ++i)
        {
            auto pad = std::make_unique<DrumPadButton> (i);
            const auto colour = palette.GetDrumPadColour (i);
            // The sign of padFactor picks the direction, and its size the amount, by which the
            // second colour differs from the pad's own.
            pad->SetColours (colour, padFactor >= 0.0f ? colour.brighter (padFactor) : colour.darker (-padFactor));
            addChildComponent (*pad);
            pads.push_back (std::move (pad));
        }
    }
    // Must be set before RefreshPads, which reads it to decide which pads to show.
    padsInUse = n;
    RefreshPads();
}

void DrumPadControl::RefreshPads()
{
    TB_ASSERT_MESSAGE_THREAD;
    const bool sampler = CallServerDirect (DT_DRUM_SAMPLER, DF_IS_USED).GetBool();
    for (int i = 0; i < (int) pads.size(); ++i)
    {
        auto& pad = *pads[(size_t) i];
        const bool used = i < padsInUse;
        // Hiding a held pad also ends its note, through the pad's visibilityChanged.
        pad.setVisible (used);
        if (! used)
            continue;
        const auto index = ServerValue::FromInt (i);
        pad.SetLabel (sampler ? CallServerDirect (DT_DRUM_SOUND, DF_NAME, index).GetString() : juce::String (i + 1));
        // A sound silenced by its own mute or by another's solo disables its pad, which then
        // refuses presses.
        const bool muted = CallServerDirect (DT_DRUM_SOUND, DF_MUTE, index).GetBool()
                           || CallServerDirect (DT_DRUM_SOUND, DF_MUTE_BY_SOLO, index).GetBool();
        pad.setEnabled (! muted);
    }
    // The number of pads can change while the component's size does not, so the layout is run by
    // hand.
    resized();
    repaint();
}

std::vector<juce::Rectangle<int>> DrumPadControl::LayoutPads (int n, int w, int h)
{
    std::vector<juce::Rectangle<int>> out;
    // No pads, or no room: nothing to lay out (and no row height to divide by).
    if (n <= 0 || w <= 0 || h <= 0)
        return out;
    // Starts near a square and uses fewer rows in wide areas. 16 pads get 4 rows in 400 x 400, 2
    // rows of 8 in 800 x 200, and a single row in 800 x 100.
    int rows = juce::jmax (1, (int) std::floor (std::sqrt ((double) n)));
    const double aspect = (double) w / h;
    if (aspect >= 8.0)
        rows = juce::jmax (1, rows / 4);
    else if (aspect >= 4.0)
        rows = juce::jmax (1, rows / 2);
    // Rounds up so that every pad has a cell: 10 pads in 3 rows need 4 columns.
    const int columns = (n + rows - 1) / rows;
    const int rowHeight = h / rows;
    const double columnWidth = (double) w / columns;

    int row = 0;
    double left = 0.0;
    for (int i = 0; i < n; ++i)
    {
        // Starts a new row when the next pad would cross the right edge. Rounding first keeps a
        // tiny floating-point excess from pushing a row's last pad down.
        if ((int) std::lround (left + columnWidth) > w)
        {
            ++row;
            left = 0.0;
        }
        // Both edges are rounded, not the width, so neighbours meet without gaps: three columns in
        // 100 pixels are 33, 34 and 33 wide.
        const int x0 = (int) std::lround (left), x1 = (int) std::lround (left + columnWidth);
        out.push_back ({ x0, row * rowHeight, x1 - x0, rowHeight });
        left += columnWidth;
    }
    return out;
}

void DrumPadControl::ReleaseAll()
{
    for (auto& pad : pads)
        pad->Release();
}

void DrumPadControl::resized()
{
    const auto boxes = LayoutPads (padsInUse, getWidth(), getHeight());
    // Pads without a box, whether surplus or because there is no room, get empty bounds.
    for (int i = 0; i < (int) pads.size(); ++i)
        pads[(size_t) i]->setBounds (i < (int) boxes.size() ? boxes[(size_t) i] : juce::Rectangle<int>());
}
