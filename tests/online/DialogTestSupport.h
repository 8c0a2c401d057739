#pragma once

#include "tests/ui/UiHarness.h"

#include "ui/TextEditorControl.h"

/** Helpers of the online dialogs' window tests. */
namespace dialogtest
{
/** The component against tests/online/golden/<name>.png. Message thread. */
inline ::testing::AssertionResult Golden (juce::Component& c, const char* name)
{
    return UiHarness::ImageMatchesGolden (UiHarness::Snapshot (c), GetSourceDirectory().getChildFile ("tests/online/golden"), name);
}

/** Waits until the condition, asked on the message thread, holds (at most 30 s). */
inline bool Until (UiHarness& ui, const std::function<bool()>& condition)
{
    return WaitUntil ([&] {
        bool held = false;
        ui.Run ([&] { held = condition(); });
        return held;
    }, 30000);
}

/** Types the text into the field, key by key, as the window hands keys to it. */
inline void Type (UiHarness& ui, TextEditorControl& field, const juce::String& text)
{
    for (auto c : text)
        ui.KeyTo (field.GetEditor(), juce::KeyPress (0, juce::ModifierKeys(), c));
    ui.Flush();
}
} // namespace dialogtest
