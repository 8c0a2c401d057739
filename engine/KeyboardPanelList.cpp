/*
 * Keeps an in-memory table of keyboard panels, filled in two passes and then searched by device
 * id. The layout pass builds the table with default labels and types; the preset pass changes
 * panels already there, matching them by nickname, so it has to run after the layout pass. Lookups
 * and updates share one lock, while files are parsed before it is taken. A second lock guards the
 * folder that tests can replace.
 */
#include "engine/KeyboardPanelList.h"

#include "app/FileHelpers.h"
#include "platform/Log.h"
#include "platform/XmlReader.h"

namespace
{
// Null covers both a missing file and one that does not parse, but only the second is logged.
std::unique_ptr<juce::XmlElement> ReadPanelFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return nullptr;
    juce::String error;
    auto root = ParseWholeXmlFile (file, &error);
    if (root == nullptr)
        LogLine ("The keyboard panel file " + file.getFullPathName() + " does not parse: " + error);
    return root;
}

std::mutex folderLock;
// The reference is to shared state, so callers hold folderLock for as long as they use it. An
// empty File means that no folder is set.
juce::File& TestFolder()
{
    static juce::File folder;
    return folder;
}
}

juce::File GetPanelFileFolder()
{
    const std::lock_guard<std::mutex> sl (folderLock);
    if (TestFolder() != juce::File())
        return TestFolder();
    return juce::File (GetApplicationDirectory());
}

void SetPanelFileFolder (const juce::File& folder)
{
    const std::lock_guard<std::mutex> sl (folderLock);
    TestFolder() = folder;
}

KeyboardPanelList& GetKeyboardPanelList()
{
    static KeyboardPanelList list;
    return list;
}

juce::String KeyboardPanelList::LabelForType (const juce::String& type)
{
    if (type == "button") return "Button";
    if (type == "knob encoder") return "Encoder";
    if (type == "knob pot") return "Knob";
    if (type == "vertical slider") return "Fader";
    if (type == "horizontal slider") return "Crossfader";
    if (type == "drum pad") return "Drum Pad";
    return {};
}

int KeyboardPanelList::HardwareTypeForType (const juce::String& type)
{
    if (type == "button") return 2;
    if (type == "knob encoder") return 3;
    // Any other type with a label counts as a pot: "drum pad" gives 0, while an unlisted text such
    // as "pedal" has no label and gives -1.
    return LabelForType (type).isNotEmpty() ? 0 : -1;
}

void KeyboardPanelList::LoadPanelLayouts (const juce::File& folder)
{
    const auto root = ReadPanelFile (folder.getChildFile ("panel_layout.xml"));
    if (root == nullptr || ! root->hasTagName ("panel_layout_list"))
        return;

    // Built aside and moved in whole, so a lookup on another thread sees the old list or the new
    // one, never a half-filled one. The new list carries no preset data, so presets need loading
    // again afterwards.
    std::vector<PanelLayout> loaded;
    for (const auto* panel : root->getChildWithTagNameIterator ("panel"))
    {
        PanelLayout layout;
        layout.deviceId = panel->getStringAttribute ("id").getIntValue();
        layout.nickname = panel->getStringAttribute ("nickname");
        for (const auto* entry : panel->getChildWithTagNameIterator ("cc_entry"))
        {
            PanelControl control;
            control.controllerNumber = entry->getIntAttribute ("cc_number", 0);
            const auto type = entry->getStringAttribute ("type");
            control.label = LabelForType (type);
            control.hardwareType = HardwareTypeForType (type);
            control.mappedControllerNumber = control.controllerNumber;
            layout.controls.push_back (control);
        }
        loaded.push_back (std::move (layout));
    }
    const std::lock_guard<std::mutex> sl (lock);
    panels = std::move (loaded);
}

void KeyboardPanelList::LoadPanelPresets (const juce::File& folder)
{
    const auto root = ReadPanelFile (folder.getChildFile ("panel_preset.xml"));
    if (root == nullptr || ! root->hasTagName ("preset"))
        return;

    const std::lock_guard<std::mutex> sl (lock);
    for (const auto* map : root->getChildWithTagNameIterator ("map"))
    {
        const auto layoutName = map->getStringAttribute ("layout_name");
        auto panel = std::find_if (panels.begin(), panels.end(), [&] (const PanelLayout& p) { return p.nickname == layoutName; });
        if (panel == panels.end())
            continue;
        panel->presetName = map->getStringAttribute ("name");
        for (const auto* entry : map->getChildWithTagNameIterator ("cc_entry"))
        {
            const int number = entry->getIntAttribute ("cc_number", 0);
            auto control = std::find_if (panel->controls.begin(), panel->controls.end(),
                                         [number] (const PanelControl& c) { return c.controllerNumber == number; });
            if (control == panel->controls.end())
                continue;
            // The entry replaces what the layout gave, missing attributes included: without
            // mapped_cc_number the mapped number becomes 0, not the controller number.
            control->label = entry->getStringAttribute ("name");
            control->mappedControllerNumber = entry->getIntAttribute ("mapped_cc_number", 0);
            control->channel = entry->getIntAttribute ("channel", 0);
            // note_with_velocity wins when an entry has both children; with neither, -1 keeps the
            // control a controller.
            if (const auto* withVelocity = entry->getChildByName ("note_with_velocity"))
                control->note = withVelocity->getIntAttribute ("note", 0);
            else if (const auto* note = entry->getChildByName ("note"))
                control->note = note->getIntAttribute ("note", 0);
            else
                control->note = -1;
        }
    }
}

// Returns a copy, so the caller can read it after the lock is released. It takes the lock itself,
// and std::mutex is not recursive, so it must not be called with the lock held.
std::optional<PanelLayout> KeyboardPanelList::FindPanel (int deviceId) const
{
    const std::lock_guard<std::mutex> sl (lock);
    for (const auto& panel : panels)
        if (panel.deviceId == deviceId)
            return panel;
    return std::nullopt;
}

juce::String KeyboardPanelList::GetPanelPresetName (int deviceId) const
{
    const auto panel = FindPanel (deviceId);
    return panel ? panel->presetName : juce::String();
}

juce::String KeyboardPanelList::GetPanelControlLabel (int deviceId, int controllerNumber) const
{
    if (const auto panel = FindPanel (deviceId))
        for (const auto& control : panel->controls)
            if (control.controllerNumber == controllerNumber)
                return control.label;
    return {};
}

int KeyboardPanelList::LookupControlKind (int deviceId, int eventKind, int status, int controllerNumber) const
{
    if ((status & 0xB0) == 0)
        return -1;
    if (eventKind == 27)
        return controllerNumber == 11 ? 0 : -1;
    // Searching in place under the lock avoids the copy of the whole panel that FindPanel makes.
    const std::lock_guard<std::mutex> sl (lock);
    for (const auto& panel : panels)
        if (panel.deviceId == deviceId)
        {
            for (const auto& control : panel.controls)
                if (control.controllerNumber == controllerNumber)
                    return control.hardwareType;
            return -1;
        }
    return -1;
}
