#pragma once

#include <juce_core/juce_core.h>

/** Helpers of the companion programs' end-to-end tests. */
namespace CompanionTest
{
/** Runs a tool to its end and returns what it wrote (stdout and stderr). */
juce::String RunTool (const juce::StringArray& arguments);

/** The line of `xwininfo -root -tree` for a window of that name, or empty. */
juce::String FindWindowLine (const juce::String& name);

/** The window's `xwininfo -id` text, found by its name; empty when there is none. */
juce::String WindowInfo (const juce::String& name);

/** The integer after the label in xwininfo's text ("Width:", "Absolute upper-left X:"). */
int Field (const juce::String& xwininfo, const char* label);

/** The root window's pixel at (x, y) as 0xRRGGBB, through xwd and ImageMagick; -1 on failure. */
int ScreenPixel (int x, int y);

/** The built program of that name in the build's bin folder. */
juce::File Program (const juce::String& name);
} // namespace CompanionTest
