#pragma once

#include <juce_graphics/juce_graphics.h>

/** Process-wide state of the shell that many parts read. */

/** True from the first step of shutdown: long-running work skips what it would start. */
bool IsApplicationClosing() noexcept;
void SetApplicationClosing (bool closing) noexcept;

/** The main display as start-up found it. */
struct DisplayFigures
{
    juce::Rectangle<int> totalArea { 0, 0, 1024, 768 };
    juce::Rectangle<int> userArea { 0, 0, 1024, 768 };
    double dpi = 96.0;
    double desktopScale = 1.0;
};

DisplayFigures GetDisplayFigures();
void SetDisplayFigures (const DisplayFigures& figures);

/** True while the program runs as a ReWire device of another host (never, without ReWire). */
bool IsLoadedAsRewireDevice() noexcept;
void SetLoadedAsRewireDevice (bool loaded) noexcept;

/** ui_scale while the interface scaler exists, else 1.0. The scaler registers itself. */
double GetInterfaceScale() noexcept;
void SetInterfaceScalerActive (bool active) noexcept;
