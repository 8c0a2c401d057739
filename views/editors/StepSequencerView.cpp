/*
 * Hosts the drum pattern's body under a top bar and decides whether that body shows the step grid
 * or the piano roll. The choice is a flag on the server: a click on the switch sends the new
 * value, and the notification that follows brings UpdateMode to apply it. Refresh reads the whole
 * state again, while UpdateGui hands each notification to the child controls and then picks how
 * much to refresh.
 */
#include "views/editors/StepSequencerView.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "views/editors/EditorSkin.h"

namespace
{
bool IsStepViewPatternKind (int t) { return t == DT_PATTERN || t == DT_CLIP_PATTERN; }

/** The top bar's spacing: the scheme's border unit, as in the piano roll's header, so the bar
    keeps its height when the track's editor changes. */
int TopBarGap() { return GetDrawingMetrics().borderUnit; }
} // namespace

// toolboxButton takes the address of toolboxWindow, which is declared before it in the class and
// so is already constructed.
StepSequencerView::StepSequencerView()
    : curveButton (DT_PATTERN_AUTOMATION_CURVE), toolboxButton (DT_PATTERN, &toolboxWindow)
{
    TB_ASSERT_MESSAGE_THREAD;
    setName ("StepSequencerView");
    SetTarget (DT_STEP_SEQUENCER, DF_PROPERTIES, -1);
    SetOwnerComponent (this);
    setWantsKeyboardFocus (true);

    const auto& m = GetDrawingMetrics();
    modeSwitch.SetImage (GetEditorImage ("view_icon.svg"), 0, 0);
    modeSwitch.SetTarget (DT_PATTERN, DF_SHOW_STEP_SEQUENCER, -1);
    modeSwitch.addListener (this);
    modeSwitch.setSize (m.buttonHeight, m.rowHeight);
    toolboxButton.setName ("ToolboxMenuButton");
    toolboxButton.setSize (m.buttonHeight, m.rowHeight);
    patternName.setSize (m.extraWideControlWidth, m.rowHeight);

    for (auto* c : std::initializer_list<juce::Component*> { &control, &menuButton, &kitBox, &curveButton, &patternName,
                                                             &modeSwitch, &toolboxButton, &closeButton })
        addAndMakeVisible (c);
}

StepSequencerView::~StepSequencerView()
{
    TB_ASSERT_MESSAGE_THREAD;
    modeSwitch.removeListener (this);
}

void StepSequencerView::ShowView()
{
    TB_ASSERT_MESSAGE_THREAD;
    // Visibility comes first because resized returns early on a hidden view, which would leave the
    // bar and body without a layout.
    setVisible (true);
    Refresh();
    resized();
}

void StepSequencerView::Refresh()
{
    TB_ASSERT_MESSAGE_THREAD;
    curveButton.SetDataType (GetCurrentPatternKind());
    // This pass still uses the page count of the previous layout. control.Update may change it,
    // and the second UpdateMode below then corrects the mode, for instance when a longer pattern
    // has just been selected.
    UpdateMode();
    const bool tooMany = control.HasTooManyPages();
    control.Update();
    // The page count is known only once the body has laid out the pattern.
    if (control.HasTooManyPages() != tooMany)
        UpdateMode();
    patternName.UpdateName();
    kitBox.Refresh();
}

// Shows the step grid if the server's flag asks for it and the pattern does not have too many
// pages. With too many pages the piano roll is shown and the switch is hidden, but the flag is
// left alone, so the grid comes back once the pages fit again.
void StepSequencerView::UpdateMode()
{
    TB_ASSERT_MESSAGE_THREAD;
    const bool wanted = CallServerDirect (DT_PATTERN, DF_SHOW_STEP_SEQUENCER).GetBool();
    const bool tooMany = control.HasTooManyPages();
    modeSwitch.setVisible (! tooMany);
    modeSwitch.setToggleState (wanted, juce::dontSendNotification);
    control.SetStepMode (wanted && ! tooMany);
    // The edit tools serve the piano roll only.
    toolboxButton.setVisible (tooMany || ! wanted);
}

void StepSequencerView::buttonClicked (juce::Button* button)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (button != &modeSwitch)
        return;
    // The new value is the opposite of the server's flag, not of the button's look. The look is
    // not changed here; UpdateMode sets it when the DF_SHOW_STEP_SEQUENCER notification arrives.
    const bool wanted = CallServerDirect (DT_PATTERN, DF_SHOW_STEP_SEQUENCER).GetBool();
    CallServer (DT_PATTERN, DF_SHOW_STEP_SEQUENCER, {}, ServerValue::FromBool (! wanted));
}

void StepSequencerView::UpdateGui (const ServerNotification& n)
{
    TB_ASSERT_MESSAGE_THREAD;
    // Notifications that arrive while the view is hidden are dropped; ShowView makes up for them
    // with a full Refresh.
    if (! isVisible())
        return;
    const int t = n.target, f = n.function;
    if (f == DF_UNDO)
        Refresh();

    menuButton.ServerValueChanged (n);
    control.UpdateGui (n);
    closeButton.ServerValueChanged (n);
    kitBox.ServerValueChanged (n);
    curveButton.UpdateGui (n);
    patternName.ServerValueChanged (n);
    toolboxButton.UpdateGui (n);

    if (t == DT_SONG && f == DF_SWING_ACTIVE)
        Refresh();
    else if (IsStepViewPatternKind (t))
    {
        // isShowing is stricter than the isVisible test above: it is also false when a parent is
        // hidden.
        if ((f == DF_SELECT && isShowing()) || f == DF_SHOW_PATTERN_EDITOR)
            Refresh();
        else if (f == DF_SHOW_STEP_SEQUENCER)
            UpdateMode();
    }
    else if (t == DT_DRUM_KIT && (f == DF_LOAD || f == DF_SELECT))
    {
        Refresh();
        control.Update();
    }
}

void StepSequencerView::paint (juce::Graphics& g)
{
    const int m = TopBarGap(), R = GetDrawingMetrics().rowHeight;
    DrawPanelInRect (g, { m, 0, getWidth() - m, R + 2 * m }, GetDrawingPalette().GetRoles().menuBackground,
                     juce::Colours::transparentBlack);
}

void StepSequencerView::resized()
{
    TB_ASSERT_MESSAGE_THREAD;
    if (! isVisible())
        return;
    const int m = TopBarGap(), R = GetDrawingMetrics().rowHeight, B = GetDrawingMetrics().buttonHeight;
    const int w = getWidth(), h = getHeight();
    menuButton.setTopLeftPosition (2 * m, m);
    kitBox.setTopLeftPosition (menuButton.getRight() + 2 * m, m);
    curveButton.setTopLeftPosition (kitBox.getRight() + 2 * m, m);
    patternName.setTopLeftPosition (curveButton.getRight() + 2 * m, m);
    closeButton.setTopLeftPosition (w - closeButton.getWidth() - 2 * m, m);
    // Placed by the fixed button width, so modeSwitch keeps its position even while UpdateMode
    // hides the toolbox button.
    toolboxButton.setTopLeftPosition (closeButton.getX() - 2 * m - B, m);
    modeSwitch.setTopLeftPosition (toolboxButton.getX() - B, m);
    // The body starts where the panel drawn in paint ends. The jmax keeps its height from going
    // negative in a view lower than the bar.
    control.setBounds (0, R + 2 * m, w, juce::jmax (0, h - R - 2 * m));
}
