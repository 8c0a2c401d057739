// Dialogs on the harness host's real dialog stack: sizes, results from keys and buttons, the
// listener told once, a dialog under another closing only itself, the plug-in editor's window
// mode, closing everything, and a result message that outlives its dialog.

#include "tests/ui/UiHarness.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "server/DataTypes.h"
#include "ui/CommonDialog.h"
#include "ui/DialogStack.h"

namespace
{
// Writes each result among the harness's calls, so one list shows both that the listener was told
// and when, relative to the stack's hooks and the deletions.
class Results : public ModalDialogListener
{
public:
    explicit Results (UiHarness& harness) : ui (harness) {}
    void DialogFinished (CommonDialog* dialog, int result) override
    {
        ui.Note ("finished " + dialog->getName() + " " + juce::String (result));
    }
    UiHarness& ui;
};

/** Writes its deletion among the calls. */
class NotedDialog : public OkCancelDialog
{
public:
    // The title becomes the dialog's name, which is how the notes tell several dialogs apart. The
    // harness is kept by reference and has to outlive the dialog, as the destructor writes to it.
    NotedDialog (UiHarness& harness, const juce::String& title) : OkCancelDialog ("Sure?", title), ui (harness) {}
    ~NotedDialog() override { ui.Note ("deleted " + getName()); }
    UiHarness& ui;
};

class Dialogs : public ::testing::Test
{
protected:
    void SetUp() override { ui.AddTestHandlers ({ DF_ONSCREEN_QWERTY_MODE }); }
    void TearDown() override
    {
        // Put back before closing, so no later dialog of this test opens as a window of its own.
        ui.SetPluginEditorOpen (false);
        ui.Run ([this] { Stack().CloseAllDialogs(); });
        ui.Flush();
    }

    DialogStack& Stack() const { return ui.GetDialogs(); }

    /** Shows the dialog through its message and returns it, shown. */
    template <typename T>
    T* Show (T* dialog)
    {
        // The listener is set before the show message is posted, so no result can come before it.
        // The stack takes over the dialog, and the pointer returned is good until it closes.
        ui.Run ([&] { dialog->SetDialogListener (&results); ShowDialog (dialog); });
        ui.Flush();
        return dialog;
    }

    OkCancelDialog* ShowOkCancel (const juce::String& title = "Question")
    {
        return Show (new OkCancelDialog ("Are you sure?", title));
    }

    /** The calls since last asked, the stack's hooks among them, and the DT_DIALOG
        notifications. The on-screen keyboard question, asked at every layout and deletion, is
        left out; its own test checks what it changes. */
    juce::StringArray Take()
    {
        auto lines = ui.TakeCalls();
        lines.removeString ("DT_GLOBAL DF_ONSCREEN_QWERTY_MODE - - -");
        // Notifications are added after all the calls, whenever they were sent. A DT_DIALOG line
        // at the end of an expected list therefore says that it was sent, not that it was sent
        // last.
        for (const auto& n : ui.GetServer().TakeNotifications())
            if (n.startsWith ("DT_DIALOG"))
                lines.add (n.replace (" - - -", ""));
        return lines;
    }

    UiHarness ui;
    // Declared after ui, whose reference it takes, so it is built later and destroyed earlier.
    Results results { ui };
};
}

TEST_F (Dialogs, AFourLineMessageIsThreeMenuItemHeightsTallerThanOneLine)
{
    ui.Run ([] {
        const auto& m = GetDrawingMetrics();
        // Never shown: the size is fixed on construction, so these can be plain locals. One line
        // fits the scheme's height, and each of the three further lines adds one menu row.
        OkCancelDialog one ("One line", "Title"), four ("First\nSecond\nThird\nFourth", "Title");
        EXPECT_EQ (one.getHeight(), m.dialogHeight);
        EXPECT_EQ (one.getWidth(), m.dialogWidth);
        EXPECT_EQ (four.getHeight() - one.getHeight(), 3 * m.menuRowHeight);

        // A long line wraps to the width the message has.
        const juce::String words = "word word word word word word word word word word word word word word word";
        OkCancelDialog wrapped (words, "Title");
        // Only "taller" is checked, since the number of wrapped lines depends on the font's
        // widths.
        EXPECT_GT (wrapped.getHeight(), m.dialogHeight);
        // An empty text counts as one line, not zero.
        EXPECT_EQ (LayoutDialogText ({}, juce::Font (GetDefaultFontName(), 20.0f, juce::Font::plain), 100), 1);
    });
}

TEST_F (Dialogs, ReturnAndOkGiveOneWhileEscapeCancelAndTheCloseButtonGiveZero)
{
    struct Case { const char* name; bool single; std::function<void (UiHarness&, CommonDialog&)> act; int result; };
    // Each row names an action, whether the dialog has a single button, and the result. The row's
    // name is also the dialog's title, so it appears in the "finished" line.
    const Case cases[] = {
        { "Return", false, [] (UiHarness& u, CommonDialog& d) { u.KeyTo (d, juce::KeyPress (juce::KeyPress::returnKey)); }, 1 },
        { "Ok", false, [] (UiHarness& u, CommonDialog& d) { u.Click (d.GetOkButton(), { 5, 5 }); }, 1 },
        { "Escape", false, [] (UiHarness& u, CommonDialog& d) { u.KeyTo (d, juce::KeyPress (juce::KeyPress::escapeKey)); }, 0 },
        { "Cancel", false, [] (UiHarness& u, CommonDialog& d) { u.Click (d.GetCancelButton(), { 5, 5 }); }, 0 },
        { "Close", false, [] (UiHarness& u, CommonDialog& d) {
              // The button is gone by the release, which goes to the content instead.
              auto& button = d.GetWrapper()->GetCloseButton();
              // Worked out before the press, because the button is deleted by then and could no
              // longer give its position.
              const auto at = u.GetContent().getLocalPoint (&button, button.getLocalBounds().getCentre());
              u.Press (button, button.getLocalBounds().getCentre(), juce::ModifierKeys::leftButtonModifier);
              u.Release (u.GetContent(), at, {}); }, 0 },
        { "SingleReturn", true, [] (UiHarness& u, CommonDialog& d) { u.KeyTo (d, juce::KeyPress (juce::KeyPress::returnKey)); }, 1 },
        { "SingleOk", true, [] (UiHarness& u, CommonDialog& d) { u.Click (d.GetOkButton(), { 5, 5 }); }, 1 },
        { "SingleEscape", true, [] (UiHarness& u, CommonDialog& d) { u.KeyTo (d, juce::KeyPress (juce::KeyPress::escapeKey)); }, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The two dialog types need a common pointer type in the conditional, hence the cast to
        // the base.
        CommonDialog* dialog = c.single ? static_cast<CommonDialog*> (Show (new OkDialog ("Done.", c.name)))
                                        : ShowOkCancel (c.name);
        ui.Run ([&] {
            ASSERT_EQ (Stack().GetTop(), dialog->GetWrapper());
            EXPECT_TRUE (dialog->GetWrapper()->GetCloseButton().isVisible());
            EXPECT_EQ (dialog->GetCancelButton().isVisible(), ! c.single);
            if (c.single)
            {
                // With Cancel hidden, Ok sits in the place Cancel would have, not beside a gap.
                EXPECT_EQ (dialog->GetOkButton().getBounds(), dialog->GetCancelButton().getBounds());
            }
        });
        // Drops the calls made by showing, so the next list starts with the action.
        Take();
        c.act (ui, *dialog);
        const auto finished = "finished " + juce::String (c.name) + " " + juce::String (c.result);
        // The listener is told first, by the close itself. The hook follows when the posted
        // message removes the dialog and the stack becomes empty.
        EXPECT_EQ (Take(), juce::StringArray (finished, "hook animation on", "DT_DIALOG DF_CLOSE"));
        ui.Run ([&] { EXPECT_EQ (Stack().GetSize(), 0); });
    }
}

TEST_F (Dialogs, ANonClosableDialogIgnoresEscapeAndShowsNoCloseButton)
{
    auto* dialog = new OkCancelDialog ("Wait", "Busy");
    // Set before the dialog is shown, while no wrapper with a close button exists yet.
    ui.Run ([&] { dialog->SetClosable (false); });
    Show (dialog);
    Take();
    ui.KeyTo (*dialog, juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (Take(), juce::StringArray());
    ui.Run ([&] {
        EXPECT_EQ (Stack().GetSize(), 1);
        EXPECT_FALSE (dialog->GetWrapper()->GetCloseButton().isVisible());
    });
    // Only Escape and the close button are blocked; Return still ends the dialog with 1, so it can
    // be finished by an answer.
    ui.KeyTo (*dialog, juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (Take(), juce::StringArray ({ "finished Busy 1", "hook animation on", "DT_DIALOG DF_CLOSE" }));
}

TEST_F (Dialogs, TheListenerIsToldOnceAndASecondCloseDoesNothing)
{
    auto* dialog = ShowOkCancel();
    Take();
    ui.Run ([&] {
        dialog->CloseDialog (1);
        // The second close brings another result on purpose: the first one has to stay, and the
        // listener hears nothing more.
        dialog->CloseDialog (0);
        EXPECT_EQ (dialog->GetResult(), 1);
        EXPECT_FALSE (dialog->GetWrapper()->isVisible()) << "hidden at once, deleted on the message";
        // Closing takes two steps: the wrapper is hidden at once, and the stack lets go of it when
        // the posted message is handled.
        EXPECT_EQ (Stack().GetSize(), 1);
    });
    EXPECT_EQ (Take(), juce::StringArray ({ "finished Question 1", "hook animation on", "DT_DIALOG DF_CLOSE" }));
    ui.Run ([&] { EXPECT_EQ (Stack().GetSize(), 0); });

    // Closing before it is shown tells the listener and removes nothing.
    ui.Run ([&] {
        OkCancelDialog unshown ("Never shown", "Unshown");
        unshown.SetDialogListener (&results);
        unshown.CloseDialog (0);
    });
    // There is no "hook animation on" here, because no stack held the dialog. It is a local and is
    // deleted by its own scope.
    EXPECT_EQ (Take(), juce::StringArray ({ "finished Unshown 0", "DT_DIALOG DF_CLOSE" }));
}

TEST_F (Dialogs, ADialogPostedTwiceIsHeldOnce)
{
    auto* dialog = new OkCancelDialog ("Twice", "Twice");
    // Both messages are queued before either is handled. The second has to find the dialog already
    // there, since a dialog held twice would also be deleted twice.
    ui.Run ([&] { ShowDialog (dialog); ShowDialog (dialog); });
    ui.Flush();
    ui.Run ([&] {
        EXPECT_EQ (Stack().GetSize(), 1);
        EXPECT_EQ (&Stack().GetTop()->GetDialog(), dialog);
    });
    EXPECT_EQ (Take(), juce::StringArray ({ "hook pushed", "hook animation off" }));
}

TEST_F (Dialogs, ADialogUnderAnotherClosesOnlyItself)
{
    auto* lower = Show (new NotedDialog (ui, "Lower"));
    auto* upper = Show (new NotedDialog (ui, "Upper"));
    // Kept from before the close, to show later that the same wrapper is on top and not one made
    // anew.
    ModalView* upperView = upper->GetWrapper();
    Take();

    // A learn ending under an open dialog: the lower one goes, the upper one stays, untold.
    ui.Run ([&] { lower->CloseDialog (0); lower->CloseDialog (1); });
    // No "hook animation on" yet, as another dialog is still open: the hook runs when the stack
    // becomes empty. The second close of the lower one adds nothing, not even a second
    // notification.
    EXPECT_EQ (Take(), juce::StringArray ({ "finished Lower 0", "deleted Lower", "DT_DIALOG DF_CLOSE" }));
    ui.Run ([&] {
        ASSERT_EQ (Stack().GetSize(), 1);
        EXPECT_EQ (Stack().GetTop(), upperView);
        EXPECT_TRUE (upperView->isVisible());
        EXPECT_FALSE (upper->IsFinished());
    });

    ui.KeyTo (*upper, juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (Take(), juce::StringArray ({ "finished Upper 1", "deleted Upper", "hook animation on", "DT_DIALOG DF_CLOSE" }));

    // Closing the current dialog twice before the messages arrive closes two, not one twice.
    Show (new NotedDialog (ui, "A"));
    Show (new NotedDialog (ui, "B"));
    Take();
    // Three calls for two dialogs: the first takes B, the next A, and the third finds none left.
    // Unlike CloseDialog, this way tells no listener and sends no notification, so the list has
    // only the deletions and one hook.
    ui.Run ([] { CloseCurrentDialog(); CloseCurrentDialog(); CloseCurrentDialog(); });
    EXPECT_EQ (Take(), juce::StringArray ({ "deleted B", "deleted A", "hook animation on" }));
}

TEST_F (Dialogs, OverAPluginEditorTheWrapperIsAWindowAtTheContentsScreenPosition)
{
    // Set before the dialog is shown, since the wrapper becomes either a child of the content or a
    // window of its own at that time.
    ui.SetPluginEditorOpen (true);
    auto* dialog = ShowOkCancel ("Window");
    ui.Run ([&] {
        auto* view = dialog->GetWrapper();
        ASSERT_TRUE (view->isOnDesktop());
        EXPECT_EQ (view->getParentComponent(), nullptr);
        EXPECT_EQ (view->getScreenBounds(), ui.GetContent().getScreenBounds());
        // The temporary flag marks a short-lived window, which JUCE gives no place of its own in
        // the taskbar.
        EXPECT_TRUE ((view->getPeer()->getStyleFlags() & juce::ComponentPeer::windowIsTemporary) != 0);
        EXPECT_TRUE (view->isVisible());
    });
    Take();
    ui.Run ([&] { dialog->CloseDialog (1); });
    EXPECT_EQ (Take(), juce::StringArray ({ "finished Window 1", "hook animation on", "DT_DIALOG DF_CLOSE" }));
    // The one desktop component left is the harness's own window; a second would be a wrapper that
    // was taken off the stack but not deleted.
    ui.Run ([&] { EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 1) << "the wrapper's window went"; });
}

TEST_F (Dialogs, CloseAllDialogsDeletesTopDownAndRunsItsHooks)
{
    Show (new NotedDialog (ui, "First"));
    auto* second = Show (new NotedDialog (ui, "Second"));
    Show (new NotedDialog (ui, "Third"));
    Take();
    // A close still on its way when everything goes: its message then finds nothing.
    ui.Run ([&] { second->CloseDialog (1); Stack().CloseAllDialogs(); });
    // "finished Second" comes first because CloseDialog tells the listener before it returns,
    // ahead of CloseAllDialogs. First and Third go without a result, though they have the same
    // listener. Second is deleted once, in its turn from the top.
    EXPECT_EQ (Take(), juce::StringArray ({ "finished Second 1", "deleted Third", "deleted Second", "deleted First",
                                            "hook hide plug-in editor", "hook hide progress", "hook close store",
                                            "hook close lesson", "DT_DIALOG DF_CLOSE" }));
    ui.Run ([&] { EXPECT_EQ (Stack().GetSize(), 0); });
}

TEST_F (Dialogs, AStackDeletedWithMessagesQueuedFreesWhatTheyCarry)
{
    // Run under ASan: nothing leaks, nothing is touched after its deletion.
    ui.Run ([&] {
        // A content and a stack of the test's own, so the stack can be deleted here while the
        // harness's stack stays. The content is declared first and outlives it.
        juce::Component content;
        content.setSize (400, 300);
        auto stack = std::make_unique<DialogStack> (content, [] { return false; });
        // The lambda holds the message thread, so this message cannot be handled before the stack
        // is gone, and the dialog is still owned by the message.
        stack->PostShowDialog (new NotedDialog (ui, "Queued"));
        auto* shown = new NotedDialog (ui, "Shown");
        stack->PushDialog (shown);
        shown->SetDialogListener (&results);
        // This close message refers to a wrapper that the reset below deletes, so handling or
        // dropping it later must not touch the wrapper.
        stack->PostCloseDialog (shown->GetWrapper());
        stack.reset();
    });
    // Shown goes with the stack and Queued after it, with the message that carried it. Each is
    // deleted once, and the listener hears of neither.
    EXPECT_EQ (Take(), juce::StringArray ({ "deleted Shown", "deleted Queued" }));
}

TEST_F (Dialogs, WithTheOnScreenKeyboardATextDialogSitsNearTheTop)
{
    // Turned on before both dialogs, so the plain one shows that the keyboard alone moves nothing:
    // a dialog with text input is needed as well.
    ui.SetState (DT_GLOBAL, DF_ONSCREEN_QWERTY_MODE, ServerValue::FromBool (true));
    auto* plain = ShowOkCancel ("Plain");
    auto* typed = new OkCancelDialog ("Name?", "Typed");
    // Has to come before the layout that showing causes, which is where the position is chosen.
    ui.Run ([&] { typed->SetHasTextInput (true); });
    Show (typed);
    ui.Run ([&] {
        const auto& m = GetDrawingMetrics();
        // Centred: a content height of 600 and a dialog height of 200 give 300 - 100 = 200.
        EXPECT_EQ (plain->getY(), ui.GetContent().getHeight() / 2 - plain->getHeight() / 2);
        // One menu row below the top edge, which leaves the lower part of the content for the
        // keyboard. Across the width the dialog stays centred.
        EXPECT_EQ (typed->getY(), m.menuRowHeight);
        EXPECT_EQ (typed->getX(), ui.GetContent().getWidth() / 2 - typed->getWidth() / 2);
    });
}

TEST_F (Dialogs, AnOkCancelDialogOverTheWindowMatchesItsGolden)
{
    Show (new OkCancelDialog ("Delete the track \"Bass\" and its patterns?", "Delete Track"));
    // The picture is of the whole content, so it covers the dialog's place in the window and what
    // is drawn around it, not just the dialog.
    ui.Run ([&] { EXPECT_TRUE (UiHarness::MatchesGolden (ui.GetContent(), "dialog_ok_cancel")); });
}
