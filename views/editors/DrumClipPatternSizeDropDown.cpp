/*
 * Converts between the clip pattern's region in beats and a choice of bars. Refresh reads the
 * region and shows the matching entry, while SelectionChanged turns the chosen entry back into
 * beats and writes it to the server. Both use the pattern's current time signature, so the same
 * entry can stand for different lengths.
 */
#include "views/editors/DrumClipPatternSizeDropDown.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

#include <cmath>

namespace
{
constexpr int barSizes[] = { 1, 2, 4, 8 };

double RegionRead (int function) { return CallServerDirect (DT_CLIP_PATTERN, function).GetDouble(); }
int RegionReadInt (int function) { return CallServerDirect (DT_CLIP_PATTERN, function).GetInt(); }
ServerValue RegionReal (double v) { return ServerValue::FromDouble (v); }
} // namespace

DrumClipPatternSizeDropDown::DrumClipPatternSizeDropDown()
{
    TB_ASSERT_MESSAGE_THREAD;
    for (const int bars : barSizes)
        AddItem (juce::String (bars) + (bars == 1 ? TRANS (" Bar") : TRANS (" Bars")));
    SetShowArrows (false);
    SetTransparentBackground();
    SetTarget (DT_CLIP_PATTERN, DF_SIZE, -1);
    const auto& m = GetDrawingMetrics();
    setSize (m.controlWidth, m.rowHeight);
    AddListener (this);
}

DrumClipPatternSizeDropDown::~DrumClipPatternSizeDropDown() { RemoveListener (this); }

void DrumClipPatternSizeDropDown::Refresh()
{
    TB_ASSERT_MESSAGE_THREAD;
    const double s = RegionRead (DF_START_REGION), e = RegionRead (DF_END_REGION);
    const int n = RegionReadInt (DF_TIME_SIGNATURE_NUMERATOR), d = RegionReadInt (DF_TIME_SIGNATURE_DENOMINATOR);
    // A bar has n * 4 / d beats, so 6 beats in 6/8 are 6 * 8 / 24 = 2 bars. Other lengths are
    // rounded: 5 beats in 4/4 show as 1 bar.
    const int bars = n <= 0 ? 1 : (int) std::lround ((e - s) * d / (n * 4.0));
    for (int i = 0; i < (int) std::size (barSizes); ++i)
        if (barSizes[i] == bars)
        {
            // Passing false keeps this update from coming back through SelectionChanged and
            // writing to the server.
            SetSelectedIndex (i, false);
            return;
        }
    SetSelectedIndex (-1, false);
    SetText (juce::String (bars));
}

void DrumClipPatternSizeDropDown::SelectionChanged()
{
    TB_ASSERT_MESSAGE_THREAD;
    const int n = RegionReadInt (DF_TIME_SIGNATURE_NUMERATOR), d = RegionReadInt (DF_TIME_SIGNATURE_DENOMINATOR);
    // A time signature stored as read may hold a zero: such a bar has no length to size by.
    if (n <= 0 || d <= 0)
        return;
    const int index = GetSelectedIndex();
    // With no entry selected the index is -1, and one bar is used.
    const int bars = juce::isPositiveAndBelow (index, (int) std::size (barSizes)) ? barSizes[index] : 1;
    const double length = bars * 4.0 * n / d;
    const double s = RegionRead (DF_START_REGION), e = RegionRead (DF_END_REGION);
    // The notes are repeated before the region grows, while its old end still marks the loop. For
    // a region from 0 to 4 in 4/4, choosing 2 bars fills up to beat 8.
    if (e < s + length)
        CallServer (DT_NOTE, DF_DUPLICATE, {}, RegionReal (s + length));
    CallServer (DT_CLIP_PATTERN, DF_REGION_SIZE, {}, RegionReal (length));
    CallServer (DT_CLIP_PATTERN, DF_VIEWPORT_UPPER_BOUND, {}, RegionReal (length));
    CallServer (DT_CLIP_PATTERN, DF_VIEWPORT_END, {}, RegionReal (length));
}
