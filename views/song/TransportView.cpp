/*
 * The bar places the menu button, logo, transport row, save and share from the left and the undo,
 * redo, view and toolbox buttons from the right, then hides what would collide. UpdateGui passes
 * server notifications down and lays the bar out again after loads, renames and view changes.
 * Opening or closing the extended transport is animated instead, and resized settles the final
 * places when the animation ends. The layout has an order: the right group and the save width must
 * be known before LogoFits is asked, and the transport's place depends on its answer.
 */
#include "views/song/TransportView.h"

#include "app/DrawingHelpers.h"
#include "app/FileHelpers.h"
#include "app/OptionsData.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "views/song/ServerFlag.h"
#include "ui/CommonDialog.h"
#include "ui/MiniGameLauncher.h"
#include "ui/UiScheme.h"
#include "views/song/SongViewColours.h"

namespace
{
void SetUpUndoButton (ButtonControl& button, const juce::String& name, int function, const juce::String& image)
{
    const auto& m = GetDrawingMetrics();
    button.setName (name);
    button.SetTarget (DT_GLOBAL, function, -1);
    button.setButtonText ({});
    button.SetImage (GetSchemeImage (image), 0, 0);
    button.SetSendsServerValue (true);
    button.SetMidiLearnRelativeOnly();
    MakeButtonTransparent (button);
    button.setSize (m.standardControlWidth, m.buttonHeight);
}

/** The mini-game comes with its pictures in the skin's "About" folder; without them there is
    no game to open. */
bool MiniGameImagesInstalled()
{
    const auto about = juce::File (GetSkinsDirectory()).getChildFile ("About");
    return about.getNumberOfChildFiles (juce::File::findFiles, "*.png;*.svg") > 0;
}
// A maker that is not set or returns null leads to a plain named component, so the view's
// references to the two buttons are valid in either case.
std::unique_ptr<juce::Component> MakeMenuButton (TransportView::MenuButtonKind kind)
{
    if (TransportView::menuButtonMaker)
        if (auto made = TransportView::menuButtonMaker (kind))
            return made;
    auto placeholder = std::make_unique<juce::Component>();
    placeholder->setName (kind == TransportView::songMenuButton ? "MainMenuButton" : "ShareMenuButton");
    return placeholder;
}
} // namespace

// Only the constructor uses the maker, so it must be set before a TransportView is created; a
// later change does not reach existing views.
std::function<std::unique_ptr<juce::Component> (TransportView::MenuButtonKind)> TransportView::menuButtonMaker;

TransportView::TransportView()
    : mainMenuButtonHolder (MakeMenuButton (songMenuButton)),
      mainMenuButton (*mainMenuButtonHolder),
      shareButtonHolder (MakeMenuButton (shareMenuButton)),
      shareButton (*shareButtonHolder)
{
    TB_ASSERT_MESSAGE_THREAD;
    setName ("TransportView");
    const auto& m = GetDrawingMetrics();

    logo.setImage (GetSchemeImage ("title.svg"), juce::RectanglePlacement::centred);
    // The logo's presses arrive in this view's mouseDown, which tells them from its own by the
    // event's component.
    logo.addMouseListener (this, false);

    SetUpUndoButton (undoButton, "UndoButton", DF_UNDO, "undo_icon.svg");
    SetUpUndoButton (redoButton, "RedoButton", DF_REDO, "redo_icon.svg");
    switchViewButton.setSize (m.standardControlWidth, m.buttonHeight);
    toolboxButton.setSize (m.standardControlWidth, m.buttonHeight);

    addAndMakeVisible (mainMenuButton);
    addAndMakeVisible (logo);
    addAndMakeVisible (transportControl);
    // Save and share are added hidden, and resized shows them once it knows that they fit.
    addChildComponent (saveButton);
    addChildComponent (shareButton);
    addAndMakeVisible (undoButton);
    addAndMakeVisible (redoButton);
    addAndMakeVisible (switchViewButton);
    addAndMakeVisible (toolboxButton);
    logo.toBack();
    saveButton.toBack();
    shareButton.toBack();
    // The transport lies above save and share, so it covers them where they overlap while the row
    // grows or shrinks. The false keeps it from taking the keyboard focus.
    transportControl.toFront (false);

    animator.addChangeListener (this);
    AssignToolboxWindow();
}

TransportView::~TransportView()
{
    TB_ASSERT_MESSAGE_THREAD;
    // The listener is removed first, so the cancelled animations cannot call back into a view that
    // is being destroyed. The false leaves the components where they are instead of moving them to
    // their targets.
    animator.removeChangeListener (this);
    animator.cancelAllAnimations (false);
}

// The width is also stored in saveWidth, which LogoFits reads, so this must run before LogoFits
// when the button's width may have changed.
int TransportView::GetSaveWidth()
{
    saveWidth = saveButton.ComputeWidth();
    return saveWidth;
}

bool TransportView::LogoFits() const
{
    const auto& m = GetDrawingMetrics();
    const int gap = 2 * m.border;
    // The sum holds everything left of undo, with one standard width for the share button. With a
    // border of 2, standard width and menu button of 40, a transport of 200, save of 80 and logo
    // of 120 it is 500, so undo must start at 501 or later.
    return 5 * gap + m.standardControlWidth + transportControl.GetTransportWidth() + saveWidth + logoWidth
               + mainMenuButton.getWidth()
           < undoButton.getX();
}

void TransportView::resized()
{
    const auto& m = GetDrawingMetrics();
    const int w = getWidth(), h = getHeight(), b = m.border, gap = 2 * b, y0 = b;
    const int W = m.standardControlWidth, bh = m.buttonHeight;

    // The right group is placed from the edge inwards, and first, because the visibility tests
    // below compare against undo's position. With a width of 1000, buttons of 40 and a gap of 4,
    // toolbox starts at 956, switch view at 916, redo at 876 and undo at 836.
    toolboxButton.setBounds (w - toolboxButton.getWidth() - gap, y0, W, bh);
    switchViewButton.setBounds (toolboxButton.getX() - W, y0, W, bh);
    redoButton.setBounds (switchViewButton.getX() - W, y0, W, bh);
    undoButton.setBounds (redoButton.getX() - W, y0, W, bh);

    mainMenuButton.setBounds (0, 0, W, h);
    GetSaveWidth();
    // JUCE calls a component's resized only when its size changes, but the view flags can change
    // without that, so the row is laid out explicitly.
    transportControl.resized();
    const int transportWidth = transportControl.GetTransportWidth();

    int x = mainMenuButton.getRight();
    logo.setVisible (LogoFits());
    if (logo.isVisible())
    {
        logo.setBounds (x, y0 + b, logoWidth, bh);
        x = logo.getRight() + 2 * gap;
    }
    transportControl.setBounds (x, y0, transportWidth, bh);

    saveButton.setBounds (transportControl.getRight() + gap, y0, saveWidth, bh);
    saveButton.setVisible (! GetOptions().kiosk_mode.load() && saveButton.getRight() < undoButton.getX());
    shareButton.setBounds (saveButton.getRight() + gap, y0, W, bh);
    shareButton.setVisible (shareButton.getRight() < undoButton.getX());

    const int right = transportControl.getRight();
    // Undo and redo disappear together as soon as the transport reaches undo, while the other two
    // go one at a time. With the positions above and a transport ending at 900, undo and redo are
    // hidden and the view and toolbox buttons stay.
    undoButton.setVisible (right < undoButton.getX());
    redoButton.setVisible (right < undoButton.getX());
    switchViewButton.setVisible (right < switchViewButton.getX());
    toolboxButton.setVisible (right < toolboxButton.getX());
    saveButton.repaint();
}

void TransportView::paint (juce::Graphics& g)
{
    const auto& m = GetDrawingMetrics();
    g.fillAll (SongViewColours::TransportBackground());
    const juce::Component* first = nullptr;
    for (const juce::Component* c : { (const juce::Component*) &undoButton, (const juce::Component*) &redoButton,
                                      (const juce::Component*) &switchViewButton, (const juce::Component*) &toolboxButton })
        if (c->isVisible())
        {
            first = c;
            break;
        }
    if (first == nullptr || first->getX() + m.border <= 0)
        return;
    // The panel runs from the leftmost visible button to the toolbox. Its top and height come from
    // undo and redo even when they are hidden, since resized sets their bounds regardless.
    const int x = first->getX();
    DrawPanelAt (g, x + m.border, undoButton.getY() + m.border, toolboxButton.getRight() - x - 2 * m.border,
                 redoButton.getHeight() - 2 * m.border, SongViewColours::Panel(), juce::Colours::transparentBlack);
}

void TransportView::mouseDown (const juce::MouseEvent& event)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (event.eventComponent != &logo)
        return;
    // The double-click test comes first so that each logo press reaches it, even while the song
    // plays. The folder is searched last, only when the other two conditions hold.
    if (IsDoubleClick (event, logoClicks) && ! ReadServerFlag (DT_SONG, DF_PLAY) && MiniGameImagesInstalled())
        OpenMiniGame();
}

// Undo depends on the focus: the server names the target that has it, and that target is asked
// whether it can undo or redo.
void TransportView::UpdateUndoRedo()
{
    const int focus = CallServer (DT_GLOBAL, DF_GET_FOCUS_TARGET).GetInt();
    redoButton.setEnabled (CallServerDirect (focus, DF_REDO).GetBool());
    undoButton.setEnabled (CallServerDirect (focus, DF_UNDO).GetBool());
}

void TransportView::AssignToolboxWindow()
{
    // The casts give both branches one pointer type, which the conditional operator needs for two
    // different window classes.
    toolboxButton.SetWindow (ReadServerFlag (DT_SONG, DF_SHOW_CLIP_VIEW) ? (FloatingWindow*) &clipViewToolboxWindow
                                                                   : (FloatingWindow*) &timelineToolboxWindow);
}

void TransportView::UpdateGui (const ServerNotification& n)
{
    TB_ASSERT_MESSAGE_THREAD;
    // A placeholder is a plain component, so the cast gives null and it is skipped.
    if (auto* control = dynamic_cast<BaseGuiControl*> (&mainMenuButton))
        control->ServerValueChanged (n);
    if (auto* control = dynamic_cast<BaseGuiControl*> (&shareButton))
        control->ServerValueChanged (n);
    transportControl.UpdateGui (n);
    // With no song in the list the transport is hidden as a whole.
    transportControl.setVisible (CallServerDirect (DT_SONG, DF_LIST_SIZE).GetInt() > 0);
    // The windows hear the server themselves; the button passes notifications to the open one.
    toolboxButton.UpdateGui (n);

    const int f = n.function;
    if (f == DF_SHOW_PATTERN_EDITOR || f == DF_SHOW_PLUGIN_EDITOR || f == DF_SHOW_TRACKS || f == DF_HIDE_PLUGIN_EDITOR)
    {
        // Either open editor disables both buttons, so closing one while the other is still open
        // does not enable them.
        const bool editorOpen = ReadServerFlag (DT_PATTERN, DF_SHOW_PATTERN_EDITOR) || ReadServerFlag (DT_STREAM_PROCESSOR, DF_SHOW_PLUGIN_EDITOR);
        switchViewButton.setEnabled (! editorOpen);
        toolboxButton.setEnabled (! editorOpen);
        AssignToolboxWindow();
        resized();
    }
    if (n.target == DT_SONG || n.target == DT_AUTOSAVE_SONG)
    {
        if (f == DF_SHOW_TRACKS)
            resized();
        else if (f == DF_LOAD || f == DF_ADD || f == DF_NAME || f == DF_SAVE)
        {
            resized();
            UpdateUndoRedo();
            AssignToolboxWindow();
            saveButton.repaint();
        }
        else if (f == DF_SHOW_EXTENDED_TRANSPORT)
            AnimateExtendedTransport();
    }
    if (n.target == DT_GLOBAL && f == DF_UNDO)
        UpdateUndoRedo();
}

void TransportView::AnimateExtendedTransport()
{
    const bool extended = ReadServerFlag (DT_SONG, DF_SHOW_EXTENDED_TRANSPORT);
    // IsExtended tells what was last laid out and the flag what is wanted, so a repeated
    // notification starts no second animation. The comparison must come before
    // transportControl.resized() below, which makes the two equal.
    if (extended == transportControl.IsExtended())
        return;
    const auto& m = GetDrawingMetrics();
    const int gap = 2 * m.border;
    GetSaveWidth();
    const int x = LogoFits() ? logo.getRight() + 2 * gap : mainMenuButton.getRight();
    const int width = transportControl.GetTransportWidth();
    const juce::Rectangle<int> target (x, transportControl.getY(), width, transportControl.getHeight());
    // The buttons take their new state at once; only the bounds of the row move over time.
    transportControl.resized();
    animator.animateComponent (&transportControl, target, 1.0f, SchemeMetrics::panelAnimationTime, false, 0.0, 0.0);
    // Save stops short of undo. With a gap of 4, undo at 836 and a save width of 80, a transport
    // ending at 700 puts it at 704, but one ending at 800 puts it at 756 and not 804. Share is
    // limited in the same way.
    const int saveX = juce::jmin (target.getRight() + gap, undoButton.getX() - saveButton.getWidth());
    const juce::Rectangle<int> saveTarget (saveX, target.getY(), saveButton.getWidth(), target.getHeight());
    animator.animateComponent (&saveButton, saveTarget, 1.0f, SchemeMetrics::panelAnimationTime, false, 0.0, 0.0);
    const int shareX = juce::jmin (saveTarget.getRight() + gap, undoButton.getX() - shareButton.getWidth());
    animator.animateComponent (&shareButton, { shareX, target.getY(), shareButton.getWidth(), target.getHeight() }, 1.0f,
                               SchemeMetrics::panelAnimationTime, false, 0.0, 0.0);
}

void TransportView::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The animator also reports changes while components are still moving, so the layout waits
    // until all have stopped. It then sets the visibility and the logo, which the animation leaves
    // alone.
    if (! animator.isAnimating())
        resized();
}
