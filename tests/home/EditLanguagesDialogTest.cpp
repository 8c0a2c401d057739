// The language list editor in a real window against the stand-in service: the requests it
// makes in order, the form's rules, and what the list shows after a refused or an accepted
// update.

#include "tests/home/EditorFixture.h"

#include "home/editors/EditLanguagesDialog.h"
#include "ui/StatusDialog.h"

namespace
{
// Holds the parts of a language that differ between the tests. LanguageReply derives the image
// address from the code and gives each language the same fonts.
struct Lang
{
    const char* code;
    const char* name;
    const char* region;
    // Kept as the reply's raw text and not as a bool, so that a test can send " 1 " with its
    // blanks, or "2".
    const char* numberOrder;
};

// Builds the reply that both GetLanguageList and UpdateLanguage are answered with. An empty list
// still gives well-formed XML, and admin "0" makes the refusal. Texts go in unescaped, so a "&" or
// "<" in one would break the XML.
juce::String LanguageReply (std::initializer_list<Lang> languages, const char* admin = "1")
{
    juce::String xml = juce::String ("<Reply><LanguageAdmin>") + admin + "</LanguageAdmin><TinderBolt_Languages>";
    // The font texts differ from one another, so a form field filled from the wrong element shows
    // up in a comparison.
    for (auto& l : languages)
        xml << "<Language><LanguageCode>" << l.code << "</LanguageCode><LanguageName>" << l.name << "</LanguageName><Region>"
            << l.region << "</Region><LanguageImageURL>https://flags.example/" << l.code
            << ".png</LanguageImageURL><NaturalNumberOrder>" << l.numberOrder << "</NaturalNumberOrder>"
            << "<FontWindows>Arial</FontWindows><FontWin7>Arial 7</FontWin7><FontWin8>Arial 8</FontWin8>"
            << "<FontWin81>Arial 81</FontWin81><FontWin10>Arial 10</FontWin10><FontAndroid>Roboto</FontAndroid>"
            << "<FontOSX>Helvetica</FontOSX><FontIOS>Helvetica Neue</FontIOS></Language>";
    return xml + "</TinderBolt_Languages></Reply>";
}

// The order matters to the tests: index 1 is Deutsch, whose number order has blanks around it, and
// index 2 is Francais with a "2".
const std::initializer_list<Lang> threeLanguages = { { "en", "English", "World", "1" },
                                                     { "de", "Deutsch", "Mitteleuropa", " 1 " },
                                                     { "fr", "Francais", "France", "2" } };

class LanguageEditor : public EditorFixture
{
protected:
    // Builds the editor with the fixture as its listener, set before the dialog is shown so that
    // its closing is recorded for Take(). The list's answer may still be on its way on return;
    // callers use Settle() before they read the chooser.
    EditLanguagesDialog* Open()
    {
        EditLanguagesDialog* dialog = nullptr;
        ui.Run ([&] {
            dialog = new EditLanguagesDialog();
            dialog->SetDialogListener (this);
            ShowDialog (dialog);
        });
        ui.Flush();
        return dialog;
    }

    // Gives each entry as "text=id", so one comparison covers the order, the texts and the ids.
    // Ids start at 1 because a JUCE combo box keeps 0 for "nothing selected".
    juce::StringArray ChooserItems (EditLanguagesDialog& d)
    {
        juce::StringArray items;
        ui.Run ([&] {
            for (int i = 0; i < d.GetChooser().getNumItems(); ++i)
                items.add (d.GetChooser().getItemText (i) + "=" + juce::String (d.GetChooser().getItemId (i)));
        });
        return items;
    }

    // Takes a place in the list and not an id: index 1 is the entry with id 2. The synchronous
    // notification runs the dialog's handler before setSelectedItemIndex returns.
    void Choose (EditLanguagesDialog& d, int index)
    {
        ui.Run ([&] { d.GetChooser().setSelectedItemIndex (index, juce::sendNotificationSync); });
        ui.Flush();
    }

    // Joins caption and enabled state, since both follow from the chosen entry and the form and
    // are checked together.
    juce::String ButtonState (EditLanguagesDialog& d)
    {
        juce::String state;
        ui.Run ([&] {
            state = d.GetUpdateButton().getButtonText() + (d.GetUpdateButton().isEnabled() ? " (enabled)" : " (disabled)");
        });
        return state;
    }

    bool BoxOpen (EditLanguagesDialog& d)
    {
        bool open = false;
        ui.Run ([&] { open = d.IsStatusBoxOpen(); });
        return open;
    }
};
} // namespace

TEST_F (LanguageEditor, TheListArrivesWithNothingSelectedAndAListedLanguageFillsTheFormWithItsCodeFixed)
{
    SetScript ("{\"metrics/StartSession\": [{\"fixture\": \"StartSession.xml\"}], \"metrics/GetLanguageList\": ["
               + Body (LanguageReply (threeLanguages)) + "]}");
    StartClient();
    // The session has to be open before the editor is built, because without one the editor sends
    // no list request.
    client->QueueRequest (1);
    Settle();
    // Drops the session's own request, so that Paths() below holds just what the editor sent.
    TlsStandIn::Get().ClearLog();

    auto* d = Open();
    // Has to come before Settle(): the list's answer closes the box, and after that there is
    // nothing left to wait for.
    WaitForBox ("Retrieving Languages");
    Settle();
    EXPECT_FALSE (BoxOpen (*d));
    EXPECT_EQ (Paths(), juce::StringArray ({ "GetLanguageList" }));
    EXPECT_EQ (LoggedValue (LastTo ("GetLanguageList"), "SessionID"), "4242");
    EXPECT_EQ (ChooserItems (*d), juce::StringArray ({ "English=1", "Deutsch=2", "Francais=3", "Add Language=4" }));
    ui.Run ([&] {
        EXPECT_TRUE (d->GetChooser().isEnabled());
        // -1 is JUCE's index for no selection. Until an entry is chosen the form is empty and the
        // button keeps its neutral caption.
        EXPECT_EQ (d->GetChooser().getSelectedItemIndex(), -1);
        EXPECT_EQ (d->GetField (EditLanguagesDialog::name).GetText(), "");
    });
    EXPECT_EQ (ButtonState (*d), "Update/Add (disabled)");

    // The list's number-order text: 1 with blanks is yes, 2 is no.
    ui.Run ([&] {
        // ASSERT leaves only this lambda, not the test. It keeps the two indexed reads below from
        // running on a shorter list.
        ASSERT_EQ (d->GetLanguages().size(), 3u);
        EXPECT_TRUE (d->GetLanguages()[1].naturalNumberOrder);
        EXPECT_FALSE (d->GetLanguages()[2].naturalNumberOrder);
    });

    // Deutsch: its " 1 " from the reply has to appear as "Yes" in the number order box.
    Choose (*d, 1);
    ui.Run ([&] {
        EXPECT_EQ (d->GetField (EditLanguagesDialog::code).GetText(), "de");
        // An update names its language by this code, so the code is locked while a listed language
        // is being edited.
        EXPECT_FALSE (d->GetField (EditLanguagesDialog::code).isEnabled());
        EXPECT_EQ (d->GetField (EditLanguagesDialog::region).GetText(), "Mitteleuropa");
        EXPECT_EQ (d->GetField (EditLanguagesDialog::iosFont).GetText(), "Helvetica Neue");
        EXPECT_EQ (d->GetNumberOrderBox().getText(), "Yes");
    });
    EXPECT_EQ (ButtonState (*d), "Update Deutsch (enabled)");
    ui.Run ([&] { EXPECT_TRUE (MatchesGolden (*d, "language_editor_listed")); });

    // "Add Language" opens the code field again, emptied; choosing a listed one fixes it again.
    Choose (*d, 3);
    ui.Run ([&] {
        EXPECT_TRUE (d->GetField (EditLanguagesDialog::code).isEnabled());
        EXPECT_EQ (d->GetField (EditLanguagesDialog::code).GetText(), "");
        // Id 0 means that neither answer is chosen, so the "Yes" of Deutsch has not stayed behind.
        EXPECT_EQ (d->GetNumberOrderBox().getSelectedId(), 0);
    });
    // Choosing the entry enables the button although the form is still empty. The next test sees
    // it disabled once a name has been typed.
    EXPECT_EQ (ButtonState (*d), "Add Language (enabled)");
    Choose (*d, 2);
    ui.Run ([&] { EXPECT_FALSE (d->GetField (EditLanguagesDialog::code).isEnabled()); });

    // Escape closes with 0 and the client finds no editor any more.
    ui.KeyTo (*d, juce::KeyPress (juce::KeyPress::escapeKey));
    ui.Flush();
    EXPECT_EQ (Take(), juce::StringArray ({ "finished 0" }));
    EXPECT_FALSE (ClientTargets::IsOpen (ClientTargets::Window::languageEditor));
}

TEST_F (LanguageEditor, TheCodeFieldKeepsTwoLowerCaseLettersAndTheButtonWaitsForAValidForm)
{
    // Opened before the script is set, as that script has no answer for StartSession.
    OpenSession();
    // The update's reply lists Klingon alone, so the chooser checked at the end is filled from the
    // reply.
    SetScript ("{\"metrics/GetLanguageList\": [" + Body (LanguageReply ({})) + "], \"metrics/UpdateLanguage\": ["
               + Body (LanguageReply ({ { "kl", "Klingon", "Qonos", "1" } })) + "]}");
    auto* d = Open();
    Settle();
    EXPECT_EQ (ChooserItems (*d), juce::StringArray ({ "Add Language=1" })) << "an empty list offers only adding";
    Choose (*d, 0);

    auto& codeField = d->GetField (EditLanguagesDialog::code).GetEditor();
    // Capitals are dropped and not turned into small letters, so the field stays empty and "klx"
    // then starts from nothing and is cut to "kl".
    Type (codeField, "AB");
    ui.Run ([&] { EXPECT_EQ (codeField.getText(), ""); });
    Type (codeField, "klx");
    ui.Run ([&] { EXPECT_EQ (codeField.getText(), "kl"); });

    Type (d->GetField (EditLanguagesDialog::name).GetEditor(), "Klingon");
    EXPECT_EQ (ButtonState (*d), "Add Klingon (disabled)");

    // A press on the disabled button's form sends nothing; a press of an invalid form (through
    // the button's own click) moves the focus to the first empty field.
    ui.Run ([&] { d->GetUpdateButton().setEnabled (true); });
    ui.Click (d->GetUpdateButton(), { 5, 5 });
    ui.Flush();
    // The focus arrives with the X server's answer, which a loaded machine sends late.
    EXPECT_TRUE (WaitUntil ([&] {
        bool focused = false;
        // Code and name are filled by now, which makes region the first empty field. The argument
        // true also counts focus held by a child of the editor.
        ui.Run ([&] { focused = d->GetField (EditLanguagesDialog::region).GetEditor().hasKeyboardFocus (true); });
        return focused;
    }, 5000));
    EXPECT_EQ (Paths(), juce::StringArray ({ "GetLanguageList" }));

    // One text for each field from region to the last, read as fill[f - region]: region takes
    // "Qonos" and the last field "H". A field added to that range needs a text here, or the loop
    // reads past the end.
    const char* fill[] = { "Qonos", "https://flags.example/kl.png", "A", "B", "C", "D", "E", "F", "G", "H" };
    for (int f = EditLanguagesDialog::region; f < EditLanguagesDialog::fieldCount; ++f)
    {
        // Left out on the first turn: the button was switched on by hand above, and its state says
        // nothing about the form until an edit follows.
        if (f > EditLanguagesDialog::region)
            EXPECT_EQ (ButtonState (*d), "Add Klingon (disabled)") << "field " << f << " still empty";
        Type (d->GetField ((EditLanguagesDialog::Field) f).GetEditor(), fill[f - EditLanguagesDialog::region]);
    }
    EXPECT_EQ (ButtonState (*d), "Add Klingon (disabled)") << "no number order yet";
    // The box's id is not the value sent: id 2 goes out as NumberOrder "1".
    ui.Run ([&] { d->GetNumberOrderBox().setSelectedId (2, juce::sendNotificationSync); });
    EXPECT_EQ (ButtonState (*d), "Add Klingon (enabled)");
    ui.Run ([&] {
        d->grabKeyboardFocus();   // no caret in the picture
        EXPECT_TRUE (MatchesGolden (*d, "language_editor_adding"));
    });

    ui.Click (d->GetUpdateButton(), { 5, 5 });
    ui.Flush();
    WaitForBox ("Adding Klingon");
    Settle();
    const auto update = LastTo ("UpdateLanguage");
    EXPECT_EQ (LoggedValue (update, "LanguageCode"), "kl");
    // "1" because the form was reached through the add entry; a listed language sends "0", as the
    // next test shows.
    EXPECT_EQ (LoggedValue (update, "NewLanguage"), "1");
    EXPECT_EQ (LoggedValue (update, "NumberOrder"), "1");
    // The last text in the last field: a shift between form fields and request fields would put
    // another letter here.
    EXPECT_EQ (LoggedValue (update, "FontIOS"), "H");
    EXPECT_EQ (ChooserItems (*d), juce::StringArray ({ "Klingon=1", "Add Language=2" }));
    ui.Run ([&] {
        EXPECT_EQ (d->GetChooser().getSelectedItemIndex(), 0) << "the added language is chosen by its code";
        EXPECT_FALSE (d->IsStatusBoxOpen());
    });
    EXPECT_EQ (ButtonState (*d), "Update Klingon (enabled)");
}

// A refusal leaves the listed record as the service sent it while the form keeps what was
// typed; the accepted update's list, in a new order, selects the language by its code.
TEST_F (LanguageEditor, ARefusedUpdateLeavesTheListAsTheServiceSentItAndTheAcceptedOneIsFoundByCode)
{
    OpenSession();
    // The two update answers are used in order: first the refusal with admin "0" and no languages,
    // then the accepted list.
    SetScript ("{\"metrics/GetLanguageList\": [" + Body (LanguageReply (threeLanguages)) + "], \"metrics/UpdateLanguage\": ["
               + Body (LanguageReply ({}, "0")) + ", "
               + Body (LanguageReply ({ { "fr", "Francais", "France", "2" }, { "de", "Deutsch", "Europa", "1" },
                                        { "en", "English", "World", "1" } }))
               + "]}");
    auto* d = Open();
    Settle();
    Choose (*d, 1);
    // Type() adds to the text already there, so the field is emptied first; otherwise it would
    // hold both names.
    ui.Run ([&] { d->GetField (EditLanguagesDialog::region).SetText ({}); });
    Type (d->GetField (EditLanguagesDialog::region).GetEditor(), "Europa");

    ui.Click (d->GetUpdateButton(), { 5, 5 });
    ui.Flush();
    // Read before Settle(). The code is kept from the click on and is empty again once the
    // accepted list has been taken in, as the end of the test checks.
    ui.Run ([&] { EXPECT_EQ (d->GetPendingCode(), "de"); });
    // The box's opening races the service's answer here (the update waits for no list); the
    // cases above see it open.
    Settle();
    EXPECT_FALSE (BoxOpen (*d)) << "66 closes the box";
    // Edits go to a separate record, so a refusal needs no rollback in the list.
    ui.Run ([&] {
        EXPECT_EQ (d->GetLanguages()[1].region, "Mitteleuropa") << "the listed record is not the form's";
        EXPECT_EQ (d->GetEditRecord().region, "Europa");
        EXPECT_EQ (d->GetField (EditLanguagesDialog::region).GetText(), "Europa") << "the form keeps the typing";
    });
    auto refused = LastTo ("UpdateLanguage");
    EXPECT_EQ (LoggedValue (refused, "LanguageCode"), "de");
    EXPECT_EQ (LoggedValue (refused, "NewLanguage"), "0");
    EXPECT_EQ (LoggedValue (refused, "Region"), "Europa");

    // Nothing is typed again: after the refusal the button still works and sends the same record a
    // second time.
    ui.Click (d->GetUpdateButton(), { 5, 5 });
    Settle();
    EXPECT_EQ (Paths(), juce::StringArray ({ "GetLanguageList", "UpdateLanguage", "UpdateLanguage" }));
    EXPECT_EQ (ChooserItems (*d), juce::StringArray ({ "Francais=1", "Deutsch=2", "English=3", "Add Language=4" }));
    ui.Run ([&] {
        EXPECT_EQ (d->GetChooser().getSelectedItemIndex(), 1);
        // Only now does the listed record change, and it does so through the service's list.
        EXPECT_EQ (d->GetLanguages()[1].region, "Europa");
        EXPECT_EQ (d->GetField (EditLanguagesDialog::region).GetText(), "Europa");
        EXPECT_EQ (d->GetPendingCode(), "");
    });
}

// Without a session nothing is sent, and the status box closes all the same; without a client
// too. A failed update (no session) closes it as well.
TEST_F (LanguageEditor, WithoutASessionNothingIsSentAndTheStatusBoxCloses)
{
    StartClient();
    auto* d = Open();
    Settle();
    EXPECT_FALSE (BoxOpen (*d));
    // Not even "Add Language" is offered. That entry comes with an arrived list, even an empty
    // one, and here none arrived.
    EXPECT_EQ (ChooserItems (*d), juce::StringArray());
    ui.Run ([&] { EXPECT_FALSE (d->GetChooser().isEnabled()); });
    ui.Run ([&] { ui.GetDialogs().CloseAllDialogs(); });
    ui.Flush();

    ui.Run ([this] {
        // The instance is cleared before the client is destroyed, so that no lookup can find a
        // client that is going away.
        ClientServer::SetInstance (nullptr);
        client.reset();
    });
    auto* alone = Open();
    ui.Flush();
    EXPECT_FALSE (BoxOpen (*alone));
    // The log is not cleared in this test, so this covers the first editor as well.
    EXPECT_EQ (Paths(), juce::StringArray());
}
