/*
 * Draws one sound's row and turns its clicks into calls on the row listener. Update copies the
 * sound's details out of the library and painting uses those copies, so no sound is held between
 * calls. SetSelected swaps the audition toggle for the preset list, and resized places whichever
 * is shown beside the add button. Mouse events also travel on to the parent, which does the
 * selecting and dragging. The row is registered for server notices from construction to
 * destruction.
 */
#include "views/editors/PluginRowComponent.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "platform/Threading.h"
#include "plugins/PluginInfo.h"
#include "plugins/SoundData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/ClickTests.h"
#include "views/editors/PluginRowListener.h"

PluginRowComponent::PluginRowComponent (PluginRowListener* rowListener, int dataType, int newRow)
    : listener (rowListener), listDataType (dataType)
{
    TB_ASSERT_MESSAGE_THREAD;
    const auto text = GetDrawingPalette().GetRoles().text;
    addButton.setColour (juce::TextButton::textColourOffId, text);
    addButton.setColour (juce::TextButton::textColourOnId, text);
    // The button flips itself before buttonClicked runs, so the handler reads the new state and
    // has to flip it back when it refuses a click.
    auditionButton.setClickingTogglesState (true);
    addButton.addListener (this);
    auditionButton.addListener (this);
    addAndMakeVisible (addButton);
    addAndMakeVisible (auditionButton);
    presets.SetBackgroundColour (juce::Colours::transparentBlack);
    presets.setEnabled (false);
    addChildComponent (presets);
    Update (newRow);
    // Registered last, so that a notice finds the buttons, presets and row already set up.
    RegisterGuiCallback (this);
}

PluginRowComponent::~PluginRowComponent()
{
    TB_ASSERT_MESSAGE_THREAD;
    UnregisterGuiCallback (this);
}

void PluginRowComponent::SetProcessorKind (int dataType)
{
    // Every kind other than the drum slot gets the plain plug-in programs.
    presets.SetServerTarget (dataType == DT_DRUM_SOUND_STREAM_PROCESSOR ? DT_DRUM_SOUND_PLUGIN_PROGRAM : DT_PLUGIN_PROGRAM);
}

void PluginRowComponent::UpdateGui (const ServerNotification& notification)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (isShowing())
        presets.UpdateGui (notification);
}

void PluginRowComponent::Update (int newRow)
{
    TB_ASSERT_MESSAGE_THREAD;
    row = newRow;
    // Without a valid row or list type the row keeps its former text and state; only the number
    // has changed.
    if (row < 0 || listDataType == 0)
        return;

    // Held for this call only: a rescan may drop the sound once the row is drawn.
    SoundData::Ptr sound (GetSoundItem (listDataType, row));
    if (sound != nullptr)
    {
        name = sound->GetName();
        manufacturer = sound->GetManufacturer();
        auto* info = sound->GetPluginInfo();
        is64Bit = info != nullptr && info->plugin_64_bit;
        if (name.isNotEmpty())
        {
            description = sound->GetDescription();
            // The plug-in's file name wins over the sound's own. GetNameLine later takes the
            // format from it.
            file = info != nullptr && info->filename.isNotEmpty() ? info->filename : sound->GetFilename();
            itemKind = sound->GetType();
        }
        else
        {
            name = "?";
            description = "Unavailable, Plugin Not Found On System.";
        }
    }
    setEnabled (true);
    // Set silently, as a click notice would reach buttonClicked and start or stop an audition.
    auditionButton.setToggleState (selected, juce::dontSendNotification);
    repaint();
}

void PluginRowComponent::SetSelected (bool isSelected)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (selected == isSelected)
        return;
    selected = isSelected;
    auditionButton.setToggleState (selected, juce::dontSendNotification);
    // The selected row's sound is the one in the slot: its presets take the toggle's place.
    presets.setVisible (selected);
    presets.setEnabled (selected);
    auditionButton.setVisible (! selected);
    if (selected)
    {
        // The list only grows to fit its menu: at 120 wide with a menu of 90 it stays 120. This
        // has to come before resized, which places the list by its width.
        presets.setSize (juce::jmax (presets.getWidth(), presets.GetMenuWidth()), presets.getHeight());
        presets.RefreshSoon();
    }
    // Called by hand because the row's own size has not changed, so JUCE would not lay out the
    // children again.
    resized();
    repaint();
}

juce::String PluginRowComponent::GetFormat (const juce::String& fileName)
{
    const auto lower = fileName.toLowerCase();
    // Tested before ".vst", which is also found inside ".vst3"; the other way round "Synth.vst3"
    // would come out as "VST".
    if (lower.contains (".vst3"))
        return "VST3";
    if (lower.contains (".vst"))
        return "VST";
    if (lower.contains ("audiounit"))
        return "AU";
    return {};
}

// A 64-bit sound named "Pad" with the file "pad.vst3" gives "Pad (64bit) (VST3)"; an unknown
// format adds nothing.
juce::String PluginRowComponent::GetNameLine() const
{
    auto line = name;
    if (is64Bit)
        line << " (64bit)";
    const auto format = GetFormat (file);
    if (format.isNotEmpty())
        line << " (" << format << ")";
    return line;
}

void PluginRowComponent::paint (juce::Graphics& g)
{
    const auto& m = GetDrawingMetrics();
    const auto& roles = GetDrawingPalette().GetRoles();
    const int s = m.borderUnit, w = getWidth(), h = getHeight();
    const auto panel = juce::Rectangle<int> (s, s, w - 2 * s, h - 2 * s).toFloat();
    const float corner = (float) m.borderUnit * 2.0f;
    if (selected)
    {
        g.setColour (roles.highlight);
        g.fillRoundedRectangle (panel, corner);
    }
    g.setColour (roles.outline);
    g.drawRoundedRectangle (panel, corner, 1.0f);

    // The cast comes before the division, so half the corner is one border unit: with a base unit
    // of 10 and a border unit of 1, the text starts at 10 + 1 + 4 = 15. It keeps to the upper
    // half, above the buttons.
    const int textX = m.baseUnit + (int) corner / 2 + 4;
    g.setColour (roles.text);
    g.setFont (juce::Font ((float) m.controlHeight * 0.6f, juce::Font::bold));
    g.drawText (GetNameLine(), textX, s, w - textX - m.baseUnit, h / 2 - s, juce::Justification::centredLeft, true);
}

void PluginRowComponent::resized()
{
    const auto& m = GetDrawingMetrics();
    const int s = m.borderUnit, w = getWidth(), h = getHeight(), H = m.controlHeight, B = m.controlWidth;
    const int y = h - 2 * s - H;
    addButton.setBounds (w - 2 * s - B, y, B, H);
    auditionButton.setBounds (addButton.getX() - B, y, B, H);
    // The presets share the toggle's right edge and grow to the left, clear of the add button. In
    // a row 300 wide, with a border unit of 1 and buttons of 60, the toggle spans 178 to 238 and
    // presets 120 wide start at 118.
    presets.setBounds (auditionButton.getRight() - presets.getWidth(), y, presets.getWidth(), H);
}

void PluginRowComponent::buttonClicked (juce::Button* button)
{
    TB_ASSERT_MESSAGE_THREAD;
    // Unsigned difference: the counter wraps.
    const auto now = juce::Time::getMillisecondCounter();
    // Both buttons share this guard. clickedBefore keeps the first click from being measured
    // against the initial 0. Across a wrap, a last click at 0xFFFFFF00 and one at 0x64 are 356 ms
    // apart, so the second is refused.
    const bool tooSoon = clickedBefore && now - lastClickTime <= clickGuardMs;
    // A refused click restarts the wait too: of clicks at 0, 400 and 800 ms only the first counts.
    lastClickTime = now;
    clickedBefore = true;
    if (tooSoon || listener == nullptr)
    {
        // The click has already flipped the toggle, so flipping it again restores what was shown
        // before.
        if (button == &auditionButton)
            auditionButton.setToggleState (! auditionButton.getToggleState(), juce::dontSendNotification);
        return;
    }

    if (button == &auditionButton)
    {
        if (auditionButton.getToggleState())
            listener->AuditionSound (row);
        else
            listener->StopAudition();
    }
    else if (button == &addButton)
    {
        // A selected row shows its presets and keeps its audition; any other stops it first.
        if (! selected)
            listener->StopAudition();
        listener->AddSound (row);
    }
}

void PluginRowComponent::mouseDown (const juce::MouseEvent& event)
{
    // A Ctrl press starts a drag only: the holder must not select the row.
    if (event.mods.isCtrlDown())
        return;
    if (IsLeftClick (event) && listener != nullptr)
        listener->AuditionSound (row);
    if (auto* parent = getParentComponent())
        parent->mouseDown (event.getEventRelativeTo (parent));
}

void PluginRowComponent::mouseDrag (const juce::MouseEvent& event)
{
    // Passed on even after a Ctrl press that mouseDown held back, since this is how the holder
    // learns of the drag.
    if (auto* parent = getParentComponent())
        parent->mouseDrag (event.getEventRelativeTo (parent));
}

void PluginRowComponent::mouseUp (const juce::MouseEvent& event)
{
    // The parent may have been hidden between press and release; then the release goes no further.
    if (auto* parent = getParentComponent(); parent != nullptr && parent->isShowing())
        parent->mouseUp (event.getEventRelativeTo (parent));
}
