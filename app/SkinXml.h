#pragma once

#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"

#include <juce_core/juce_core.h>

#include <memory>

/** "skin.xml" in the library's User folder: the few scheme values the companion programs (the
    reporter and the watcher) draw with. The program writes it and never reads it.

    The mapping from the scheme:
    | element  | attribute                   | scheme value                                      |
    | skin     | version                     | 1                                                 |
    | style    | corner_size                 | the option corner_size (the corner at scale 1)    |
    | button   | background                  | the button role colour, ARGB hex ("ff000000")     |
    | button   | outline_brightness          | the outline role colour's brightness, 0..1        |
    | button   | selected_outline_brightness | the highlight role colour's brightness, 0..1      |
    | button   | outline_width               | the default line thickness                        |
    | button   | selected_outline_width      | twice the default line thickness                  |
    | button   | wave_size                   | the glow step count at scale 1                    |
    | dialog   | background                  | entry 34 (the window background), ARGB hex        |
    | dialog   | titlebar                    | entry 42 (the main window border), ARGB hex       | */
namespace SkinXml
{
inline constexpr const char* fileName = "skin.xml";
inline constexpr const char* root = "skin";
inline constexpr const char* version = "version";
inline constexpr const char* style = "style";
inline constexpr const char* cornerSize = "corner_size";
inline constexpr const char* button = "button";
inline constexpr const char* background = "background";
inline constexpr const char* outlineBrightness = "outline_brightness";
inline constexpr const char* selectedOutlineBrightness = "selected_outline_brightness";
inline constexpr const char* outlineWidth = "outline_width";
inline constexpr const char* selectedOutlineWidth = "selected_outline_width";
inline constexpr const char* waveSize = "wave_size";
inline constexpr const char* dialog = "dialog";
inline constexpr const char* titlebar = "titlebar";
inline constexpr int currentVersion = 1;

/** The document for a palette and the metrics at scale 1. */
std::unique_ptr<juce::XmlElement> Make (const SchemePalette& palette, const SchemeMetrics& unscaled);

/** Writes the document to the file through the safe XML save; false when that failed. */
bool Write (const SchemePalette& palette, const SchemeMetrics& unscaled, const juce::File& file);
}
