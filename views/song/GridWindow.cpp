/*
 * Lays out five rows of settings and translates between list positions and the values the server
 * stores. AboutToShow turns values into positions and DropDownSelectionChanged turns positions
 * into values, so the two must stay inverse and agree with the item order given in the
 * constructor. The toggles use neither path: each has its own server target and sends its own
 * value. Positions come from ComputeLayout, which the constructor uses to place the controls and
 * the painting code uses for the separator.
 */
#include "views/song/GridWindow.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/UiScheme.h"
#include "views/song/ClipLauncherLook.h"

#include <cmath>

namespace
{
// Each position matches an item of the quantize box: index 3 is "1/16 Notes" and stands for 0.25.
// Reordering one list means reordering the other.
constexpr double quantizeValues[] = { 0.0, 1.0, 0.5, 0.25, 0.125 };

struct Layout
{
    int a, f, s, u, m, g, labelWidth, windowWidth, windowHeight;
    // Row 1 sits a third of a control height lower to leave space for the separator, and later
    // rows build on it. With m at 10, f at 24 and g at 2 the tops are 10, 42, 68, 94 and 120.
    int RowTop (int row) const
    {
        if (row == 0)
            return m;
        if (row == 1)
            return m + f + f / 3;
        return RowTop (row - 1) + g + f;
    }
};

Layout ComputeLayout()
{
    const auto& metrics = GetDrawingMetrics();
    Layout l;
    l.a = metrics.baseSize;
    l.f = metrics.controlHeight;
    l.s = metrics.skinUnit;
    l.u = juce::roundToInt (1.8 * l.a);
    l.m = 10 * metrics.border;
    l.g = 2 * metrics.border;
    l.labelWidth = (int) (1.5 * l.u);
    l.windowWidth = l.s + juce::roundToInt (1.5 * l.a) + 2 * l.m + l.labelWidth;
    // The sum follows RowTop: with those numbers it gives 154, which is the last row's bottom at
    // 144 plus the margin of 10.
    l.windowHeight = 3 * l.g + 5 * l.f + l.f / 3 + 2 * l.m;
    return l;
}

int QuantizeIndex (double q)
{
    // The tolerance is so small that a value must in effect be equal to match. The listed values
    // are exact in binary; one such as 0.3 falls through to 0 and shows "Off".
    for (int i = 0; i < 5; ++i)
        if (std::abs (q - quantizeValues[i]) < 1e-16)
            return i;
    return 0;
}
}

GridWindow::GridWindow() : FloatingWindow ("GridWindow")
{
    JUCE_ASSERT_MESSAGE_THREAD
    SetCloseMessage (DT_SONG, DF_SHOW_GRID_WINDOW);
    const auto l = ComputeLayout();
    width = l.windowWidth;
    height = l.windowHeight;

    // The order sets the row of each label and must match the controls placed below: toggles in
    // rows 0 and 1, boxes from row 2 on.
    juce::Label* labels[] = { &snapLabel, &overdubLabel, &quantizeLabel, &launchLabel, &sizeLabel };
    for (int row = 0; row < 5; ++row)
    {
        auto* label = labels[row];
        label->setMinimumHorizontalScale (1.0f);
        label->setColour (juce::Label::textColourId, GetDrawingPalette().GetRoles().text);
        label->setFont (GetSchemeFont (2));
        label->setBounds (l.m, l.RowTop (row), l.labelWidth, l.f);
        addAndMakeVisible (*label);
    }

    SetUpToggle (snapToggle, DF_SNAP_TO_GRID);
    SetUpToggle (overdubToggle, DF_OVERDUB);
    snapToggle.setBounds (l.windowWidth - l.a - l.m, l.RowTop (0), l.a, l.f);
    overdubToggle.setBounds (l.windowWidth - l.a - l.m, l.RowTop (1), l.a, l.f);

    SetUpBox (quantizeBox, DT_SONG, DF_QUANTIZE_ON_RECORD, { "Off", "1/4 Notes", "1/8 Notes", "1/16 Notes", "1/32 Notes" });
    SetUpBox (launchBox, DT_PATTERN, DF_LAUNCH_BEAT, { "1 Beat", "1 Bar", "2 Bars", "4 Bars" });
    SetUpBox (sizeBox, DT_PATTERN, DF_DEFAULT_SIZE, { "1 Bar", "2 Bars", "4 Bars", "8 Bars" });
    DropDownListBox* boxes[] = { &quantizeBox, &launchBox, &sizeBox };
    for (int i = 0; i < 3; ++i)
        boxes[i]->setBounds (l.windowWidth - l.u - l.m, l.RowTop (i + 2), l.u, l.f);
    setSize (width, height);
}

GridWindow::~GridWindow()
{
    // The boxes were given this window as their listener, so it is taken off before the window
    // goes away.
    for (auto* box : { &quantizeBox, &launchBox, &sizeBox })
        box->RemoveListener (this);
}

void GridWindow::SetUpToggle (ButtonControl& toggle, int function)
{
    toggle.setClickingTogglesState (true);
    toggle.SetToggleTexts ("On", "Off");
    toggle.setColour (juce::TextButton::buttonOnColourId, ClipLauncherLook::Get().selection);
    toggle.SetTarget (DT_SONG, function, -1);
    toggle.SetSendsServerValue (true);
    toggle.SetMidiLearnRelativeOnly();
    addAndMakeVisible (toggle);
}

void GridWindow::SetUpBox (DropDownListBox& box, int dataType, int function, const juce::StringArray& items)
{
    for (const auto& item : items)
        box.AddItem (item);
    // The first item is selected before the listener is added, so setting up a box cannot send a
    // value to the server.
    box.SetSelectedIndex (0, false);
    box.AddListener (this);
    box.SetShowArrows (false);
    box.SetTarget (dataType, function, -1);
    box.SetOwnerWindow (this);
    box.SetTransparentBackground();
    addAndMakeVisible (box);
}

void GridWindow::AboutToShow()
{
    JUCE_ASSERT_MESSAGE_THREAD
    quantizeBox.SetSelectedIndex (QuantizeIndex (CallServerDirect (DT_SONG, DF_QUANTIZE_ON_RECORD).GetDouble()), false);
    const int launch = CallServerDirect (DT_PATTERN, DF_LAUNCH_BEAT).GetInt();
    // Values and positions differ here: a launch beat of 4 is item 3. A value of 1, or one the box
    // does not offer, shows "1 Bar".
    launchBox.SetSelectedIndex (launch == 0 ? 0 : launch == 2 ? 2 : launch == 4 ? 3 : 1, false);
    // A size the box does not offer (16 bars among them) shows the first item.
    const int size = CallServerDirect (DT_PATTERN, DF_DEFAULT_SIZE).GetInt();
    sizeBox.SetSelectedIndex (size == 2 ? 1 : size == 4 ? 2 : size == 8 ? 3 : 0, false);
}

void GridWindow::DropDownSelectionChanged (DropDownListBox* box)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const int index = box->GetSelectedIndex();
    // A position outside the items still gives a defined value: -1 sends 0.0 for quantize and 1
    // for the launch beat or size.
    if (box == &quantizeBox)
        CallServer (DT_SONG, DF_QUANTIZE_ON_RECORD,
                    ServerValue::FromDouble (juce::isPositiveAndBelow (index, 5) ? quantizeValues[index] : 0.0));
    else if (box == &launchBox)
        CallServer (DT_PATTERN, DF_LAUNCH_BEAT, {}, ServerValue::FromInt (index == 0 ? 0 : index == 2 ? 2 : index == 3 ? 4 : 1));
    else if (box == &sizeBox)
        CallServer (DT_PATTERN, DF_DEFAULT_SIZE, {}, ServerValue::FromInt (index == 1 ? 2 : index == 2 ? 4 : index == 3 ? 8 : 1));
}

int GridWindow::GetSeparatorY() const noexcept
{
    const auto l = ComputeLayout();
    // The line falls in the middle of the extra space: with f at 24 and the snap row ending at 34
    // it is drawn at 38, and the next row starts at 42.
    return (l.f / 3) / 2 + snapLabel.getBottom();
}

void GridWindow::PaintContent (juce::Graphics& g)
{
    const auto l = ComputeLayout();
    g.setColour (ClipLauncherLook::Get().separator);
    g.drawHorizontalLine (GetSeparatorY(), (float) l.m, (float) (getWidth() - l.m));
}
