/*
 * Builds and runs a three-row window whose button and two drop-downs show and edit the song's
 * scale lock on the server. The button sends its own value, while a choice in a drop-down travels
 * through DropDownSelectionChanged to CallServer. In the other direction UpdateGui hands
 * notifications to the button and, when the lock's active state is the one that changed, calls
 * Refresh to read the lock again. Refresh selects without telling the listeners, so a value that
 * was just read is not sent back.
 */
#include "plugins/gui/ScaleLockWindow.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "model/ScaleLockSettings.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/UiScheme.h"

ScaleLockWindow::ScaleLockWindow() : FloatingWindow ("ScaleLockWindow"), targetType (DT_SONG)
{
    TB_ASSERT_MESSAGE_THREAD;
    SetCloseMessage (DT_SONG, DF_SHOW_SCALE_LOCK_WINDOW);
    const auto& m = GetDrawingMetrics();
    const auto textColour = GetDrawingPalette().GetRoles().text;

    activeButton = std::make_unique<ButtonControl>();
    activeButton->setName ("ScaleLockActiveButton");
    activeButton->setClickingTogglesState (true);
    activeButton->SetToggleTexts ("On", "Off");
    activeButton->setColour (CustomLookAndFeel::buttonBorderOnColourId, GetDrawingPalette().GetRoles().accent);
    activeButton->SetTarget (DT_SONG, DF_SCALE_LOCK_ACTIVE, -1);
    activeButton->SetSendsServerValue (true);
    activeButton->SetMidiLearnRelativeOnly();
    activeButton->addListener (this);

    // The two boxes differ only in name, server function and items. Item i is key or mode number
    // i, so a box's selected index can go to the server unchanged.
    const auto makeBox = [this] (const juce::String& name, int function, int count, juce::String (*itemName) (int)) {
        // Named after construction: a name given there would show as a label above the box.
        auto box = std::make_unique<DropDownListBox>();
        box->setName (name);
        for (int i = 0; i < count; ++i)
            box->AddItem (itemName (i));
        // Only a starting choice: Refresh puts in the song's own index before the window is shown.
        box->SetSelectedIndex (0, false);
        box->AddListener (this);
        box->SetShowArrows (false);
        box->SetTarget (DT_SONG, function, -1);
        box->SetOwnerWindow (this);
        box->SetTransparentBackground();
        return box;
    };
    keyBox = makeBox ("ScaleLockKeyBox", DF_SCALE_LOCK_KEY, numKeys, &ScaleLockSettings::KeyName);
    modeBox = makeBox ("ScaleLockModeBox", DF_SCALE_LOCK_MODE, numModes, &ScaleLockSettings::ModeName);

    const int margin = m.panelMargin, rowHeight = m.buttonHeight, spacing = m.itemInset;
    const int labelWidth = (int) (1.5 * m.standardControlWidth);
    const int controlWidth = m.dropDownWidth;
    struct Row { juce::Label& label; const char* text; juce::Component& control; };
    int y = margin;
    for (auto row : { Row { keyLockLabel, "Key Lock", *activeButton }, Row { keyLabel, "Key", *keyBox },
                      Row { modeLabel, "Mode", *modeBox } })
    {
        row.label.setText (row.text, juce::dontSendNotification);
        row.label.setColour (juce::Label::textColourId, textColour);
        row.label.setFont (GetSchemeFont (2));
        row.label.setBounds (margin, y, labelWidth, rowHeight);
        row.control.setBounds (margin + labelWidth, y, controlWidth, rowHeight);
        addAndMakeVisible (row.label);
        addAndMakeVisible (row.control);
        y += rowHeight + spacing;
    }
    // The last row also added a gap below itself, so one spacing comes off again. With a margin of
    // 10, rows of 20 and gaps of 4, y ends at 82 and the height is 82 - 4 + 10 = 88.
    setSize (2 * margin + labelWidth + controlWidth, y - spacing + margin);

    // Only the button takes this one. The function is not the lock's state, so the boxes wait for
    // the Refresh before the show.
    UpdateGui ({ DT_GLOBAL, DF_LEARN, {}, {}, {} });
}

ScaleLockWindow::~ScaleLockWindow()
{
    TB_ASSERT_MESSAGE_THREAD;
    activeButton->removeListener (this);
    keyBox->RemoveListener (this);
    modeBox->RemoveListener (this);
    keyBox.reset();
    modeBox.reset();
    activeButton.reset();
}

void ScaleLockWindow::Refresh()
{
    TB_ASSERT_MESSAGE_THREAD;
    const bool active = CallServerDirect (targetType, DF_SCALE_LOCK_ACTIVE).GetBool();
    // The button is left out: it must stay enabled, or a lock that is off could not be switched on
    // here.
    for (juce::Component* c : std::initializer_list<juce::Component*> { keyBox.get(), &keyLabel, modeBox.get(), &modeLabel })
        c->setEnabled (active);
    keyBox->SetSelectedIndex (CallServerDirect (targetType, DF_SCALE_LOCK_KEY).GetInt(), false);
    modeBox->SetSelectedIndex (CallServerDirect (targetType, DF_SCALE_LOCK_MODE).GetInt(), false);
}

void ScaleLockWindow::UpdateGui (const ServerNotification& n)
{
    TB_ASSERT_MESSAGE_THREAD;
    // There is no button before the constructor makes it or after the destructor releases it.
    if (activeButton == nullptr)
        return;
    activeButton->ServerValueChanged (n);
    if (n.function == DF_SCALE_LOCK_ACTIVE)
        Refresh();
}

void ScaleLockWindow::DropDownSelectionChanged (DropDownListBox* box)
{
    if (box == keyBox.get())
        CallServer (targetType, DF_SCALE_LOCK_KEY, {}, ServerValue::FromInt (box->GetSelectedIndex()));
    else if (box == modeBox.get())
        CallServer (targetType, DF_SCALE_LOCK_MODE, {}, ServerValue::FromInt (box->GetSelectedIndex()));
}
