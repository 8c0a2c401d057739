/*
 * Lays out one category list as a grid of buttons under a title. SetCategoryType has to come
 * before Rebuild, which drops the old buttons, asks the server for the names and the selected
 * index, and lets AddCategory grow the component button by button. A category type of 0 gives an
 * empty grid.
 */
#include "views/editors/PluginCategoryGridControl.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/ClickTests.h"
#include "ui/TrackMenus.h"

// The random group number starts at 1 because 0 means no radio group to JUCE.
PluginCategoryGridControl::PluginCategoryGridControl (PluginRowListener* rowListener)
    : listener (rowListener), radioGroup (1 + juce::Random::getSystemRandom().nextInt (1 << 30))
{
    const auto& m = GetDrawingMetrics();
    title.setFont (juce::Font ((float) m.controlHeight * 0.5f, juce::Font::bold));
    title.setJustificationType (juce::Justification::centredLeft);
    title.setColour (juce::Label::textColourId, GetDrawingPalette().GetRoles().text);
    // Clicks pass through the title to this component, so a right release on it opens the category
    // menu too.
    title.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (title);
}

void PluginCategoryGridControl::SetCategoryType (int dataType)
{
    categoryDataType = dataType;
    switch (dataType)
    {
        case DT_INSTRUMENT_PLUGIN_CATEGORY:
        case DT_BUILT_IN_INSTRUMENT_SOUND_CATEGORY: SetTitle ("Instruments:"); break;
        case DT_AUDIO_EFFECT_PLUGIN_CATEGORY:
        case DT_BUILT_IN_AUDIO_EFFECT_SOUND_CATEGORY: SetTitle ("Effects:"); break;
        case DT_MIDI_EFFECT_PLUGIN_CATEGORY:
        case DT_BUILT_IN_MIDI_EFFECT_SOUND_CATEGORY: SetTitle ("MIDI Effects:"); break;
        default: break;
    }
}

void PluginCategoryGridControl::SetTitle (const juce::String& text)
{
    titleText = text;
    title.setText (text, juce::dontSendNotification);
}

void PluginCategoryGridControl::Rebuild()
{
    TB_ASSERT_MESSAGE_THREAD;
    buttons.clear();
    const int n = categoryDataType != 0 ? CallServerDirect (categoryDataType, DF_LIST_SIZE).GetInt() : 0;
    for (int i = 0; i < n; ++i)
        AddCategory (CallServerDirect (categoryDataType, DF_NAME, ServerValue::FromInt (i)).GetString());
    if (categoryDataType != 0)
        SelectButton (CallServerDirect (categoryDataType, DF_SELECT).GetInt());
    // AddCategory has not run in this case, so the size for the title alone is set here.
    if (n <= 0)
    {
        const auto& m = GetDrawingMetrics();
        setSize (m.controlWidth * columns, m.tabHeight + 4 * m.borderUnit);
    }
}

void PluginCategoryGridControl::AddCategory (const juce::String& name)
{
    auto* button = buttons.add (new CategoryButton (name, listener));
    // The button's position doubles as its category index, so categories must be added in the
    // server's order.
    button->SetCategory (categoryDataType, buttons.size() - 1);
    button->setRadioGroupId (radioGroup);
    addAndMakeVisible (button);
    const auto& m = GetDrawingMetrics();
    // Rounds up: 5 buttons in 2 columns give (5 + 1) / 2 = 3 rows.
    const int rows = (buttons.size() + columns - 1) / columns;
    setSize (m.controlWidth * columns, rows * m.controlHeight + m.tabHeight + 2 * m.borderUnit * 2);
    // setSize calls resized only when the size changes. A button that fills up a started row
    // changes nothing, and without this call it would stay without bounds.
    resized();
}

void PluginCategoryGridControl::SelectButton (int index)
{
    // The array returns null for an index out of range, so -1 leaves the buttons as they are.
    if (auto* button = buttons[index])
        button->setToggleState (true, juce::dontSendNotification);
}

void PluginCategoryGridControl::resized()
{
    const auto& m = GetDrawingMetrics();
    const int B = m.controlWidth, H = m.controlHeight, T = m.tabHeight, D = 2 * m.borderUnit;
    title.setBounds (0, D, getWidth(), T);
    // With 2 columns, button 3 lands in column 1 of row 1.
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setBounds ((i % columns) * B, title.getBottom() + (i / columns) * H, B, H);
}

void PluginCategoryGridControl::mouseUp (const juce::MouseEvent& event)
{
    if (IsRightClick (event) && categoryDataType != 0)
        ShowCategoryMenu (categoryDataType, -1);
}
