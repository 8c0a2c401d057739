#pragma once

#include "app/WindowScheme.h"

/** The skin the MIDI effects' editors read: the current scheme, or a dark one at scale 1. */
namespace MidiEffectSkin
{
inline SchemeMetrics Metrics() { return WindowScheme::GetCurrentMetrics(); }

inline const SchemePalette::Roles& Colours()
{
    static const SchemePalette fallback;
    auto* scheme = WindowScheme::GetInstance();
    return scheme != nullptr ? scheme->GetPalette().GetRoles() : fallback.GetRoles();
}
} // namespace MidiEffectSkin
