#pragma once

#include <juce_core/juce_core.h>

#include <mutex>
#include <optional>
#include <vector>

/** One control of a USB keyboard's panel, as "panel_layout.xml" and "panel_preset.xml" give it. */
struct PanelControl
{
    juce::String label;
    int controllerNumber = 0;
    int hardwareType = -1;          // 0 pot, 2 button, 3 encoder, -1 none
    int mappedControllerNumber = 0; // starts as the controller number
    int channel = 0;                // nibble of the rewritten message
    int note = -1;                  // a note-on instead of a controller when not negative
};

struct PanelLayout
{
    juce::String nickname, presetName;
    int deviceId = 0;
    std::vector<PanelControl> controls;
};

/** The panels of the maker's keyboards, read from the two panel files of one folder (the
    program's own, or a test's). A missing file is skipped; a damaged one is logged and leaves
    the list as it was.

    Threads: Load on the message thread; the lookups on any thread but the audio thread (the
    list's own lock, a leaf lock). */
class KeyboardPanelList
{
public:
    void LoadPanelLayouts (const juce::File& folder);
    void LoadPanelPresets (const juce::File& folder);

    std::optional<PanelLayout> FindPanel (int deviceId) const;
    juce::String GetPanelPresetName (int deviceId) const;
    juce::String GetPanelControlLabel (int deviceId, int controllerNumber) const;

    /** The hardware type code of a control: -1 when the status has none of the bits 0xB0;
        for a pedal event (kind 27) 0 for controller 11, else -1; otherwise the type of the
        device's panel entry, -1 without one. */
    int LookupControlKind (int deviceId, int eventKind, int status, int controllerNumber) const;

    /** The control's label for a type text of the layout file, and its hardware type code. */
    static juce::String LabelForType (const juce::String& type);
    static int HardwareTypeForType (const juce::String& type);

private:
    mutable std::mutex lock;
    std::vector<PanelLayout> panels;
};

/** The folder the link reads its panel files from: the program's own, unless a test named
    another. */
juce::File GetPanelFileFolder();
void SetPanelFileFolder (const juce::File& folder);

KeyboardPanelList& GetKeyboardPanelList();
