/*
 * Gathers small helpers that combine server queries, the window scheme and drawing metrics for the
 * views. Most ask the server for the current state at each call and keep nothing; the one value
 * held here is the atomic switch that ShowTouchKeyboard tests before it queries the server.
 */
#include "app/ApplicationHelpers.h"

#include "app/AppState.h"
#include "app/DrawingHelpers.h"
#include "app/WindowScheme.h"
#include "platform/SystemQueries.h"
#include "plugins/SoundData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

#include <atomic>

namespace
{
std::atomic<bool> touchKeyboardAllowed { true };
constexpr int drumBit = 0x20, audioBit = 0x02, instrumentBit = 0x01;
constexpr double captionHeightAt96Dpi = 22.0;
} // namespace

juce::Image GetTrackIcon (int index)
{
    auto* scheme = WindowScheme::GetInstance();
    if (scheme == nullptr)
        return {};
    const auto i = ServerValue::FromInt (index);
    const int type = CallServerDirect (DT_TRACK, DF_TYPE, i).GetInt();
    const int icon = CallServerDirect (DT_TRACK, DF_ICON, i).GetInt();
    const bool selected = CallServerDirect (DT_TRACK, DF_IS_SELECTED, i).GetBool();

    auto pick = [scheme, selected] (const juce::String& name)
    {
        return selected ? scheme->GetImage (name) : scheme->GetDisabledImage (name);
    };
    if (icon >= 0)
    {
        const auto& names = scheme->GetTrackIconNames();
        // An icon number beyond the list gives an empty image and does not fall back to the type
        // bits.
        return juce::isPositiveAndBelow (icon, names.size()) ? pick (names[icon]) : juce::Image();
    }
    // The order decides when several bits are set: type 0x21 has the drum and instrument bits and
    // gets the drum icon.
    if ((type & drumBit) != 0) return pick ("drum_track.svg");
    if ((type & audioBit) != 0) return pick ("audio_track.svg");
    if ((type & instrumentBit) != 0) return pick ("midi_track.svg");
    return {};
}

bool LoadSoundItem (int kind, SoundData* item, int index)
{
    if (item == nullptr)
        return CallServer (kind, DF_LOAD, ServerValue::MakeEmptyText(), ServerValue::FromInt (index), ServerValue::MakeEmptyText()).GetBool();
    return CallServer (kind, DF_LOAD, ServerValue::FromString (item->GetFilename()), ServerValue::FromInt (index),
                       ServerValue::FromString (item->GetTemplateType()))
        .GetBool();
}

void SetTouchKeyboardAllowed (bool allowed) noexcept { touchKeyboardAllowed = allowed; }

void ShowTouchKeyboard()
{
    if (touchKeyboardAllowed && CallServerDirect (DT_GLOBAL, DF_ONSCREEN_QWERTY_MODE).GetBool())
        SystemQueries::StartTouchKeyboard();
}

void HideTouchKeyboard()
{
    // The closing test comes first, so no server call is made during shutdown.
    if (! IsApplicationClosing() && CallServerDirect (DT_GLOBAL, DF_ONSCREEN_QWERTY_MODE).GetBool())
        SystemQueries::CloseTouchKeyboard();
}

int GetExtraRowHeight() { return GetDrawingMetrics().extraRowHeight; }

int GetSystemTitleBarHeight()
{
    // The lower bound of 1 keeps the division below from meeting a zero resolution.
    const double dpi = juce::jmax (1.0, GetDisplayFigures().dpi);
    const double caption = captionHeightAt96Dpi * dpi / 96.0;
    // With a border unit of 4, 96 dpi gives (22 + 8) * 100 / 96, rounded to 31, and 192 dpi gives
    // (44 + 8) * 100 / 192, rounded to 27.
    return juce::roundToInt ((caption + 2.0 * GetDrawingMetrics().borderUnit) * 100.0 / dpi);
}
