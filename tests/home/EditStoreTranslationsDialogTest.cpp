// The store translation editor in a real window against the stand-in service: the packages'
// table, the enabled toggle and the text cells with their counts, the search that leaves the
// package name alone, and the save walk that ends on any answer but 1.

#include "tests/home/EditorFixture.h"

#include "home/editors/EditStoreTranslationsDialog.h"
#include "home/editors/EditorHelpers.h"

namespace
{
// German stands second and so gets id 2 in the chooser, the id OpenOnGerman selects.
const juce::String languages = "<Reply><LanguageAdmin>1</LanguageAdmin><TinderBolt_Languages>"
                               "<L><LanguageCode>en</LanguageCode><LanguageName>English</LanguageName></L>"
                               "<L><LanguageCode>de</LanguageCode><LanguageName>Deutsch</LanguageName></L>"
                               "</TinderBolt_Languages></Reply>";

// Derives both English texts from en and uses tr for both translations, so an empty tr leaves the
// package without name and description. A "+" stands for a blank in the reply: "Drums+desc" is
// read as "Drums desc".
juce::String Package (int id, const char* enabled, const char* name, const char* en, const char* tr)
{
    return "<P><PackageID>" + juce::String (id) + "</PackageID><Enabled>" + enabled + "</Enabled><PackageName>" + name
           + "</PackageName><Name_en>" + en + "</Name_en><Desc_en>" + en + "+desc</Desc_en><Name_translation>" + tr
           + "</Name_translation><Desc_translation>" + tr + "</Desc_translation></P>";
}

// Each package covers a case: 10 is enabled and has a "+" in its name, 20 has an enabled text
// other than 1 and no translation, and 30 is disabled with a translation equal to its English
// text, which still does not count as missing.
const juce::String table = "<Reply><LanguageAdmin>1</LanguageAdmin><TinderBolt_Translations>"
                           + Package (10, "1", "Drums+Pack", "Drums", "Trommeln") + Package (20, "yes", "Keys", "Keys", "")
                           + Package (30, "0", "Bass", "Bass", "Bass") + "</TinderBolt_Translations></Reply>";

juce::String Result (int result) { return "<Reply><LanguageAdmin>1</LanguageAdmin><Result>" + juce::String (result) + "</Result></Reply>"; }

class StoreTranslationEditor : public EditorFixture
{
protected:
    // Leaves the editor showing the German table. The replies answer the save walk's updates in
    // order, and without any the script holds an empty list for them. The log is not cleared, so a
    // test still sees both loading requests.
    void OpenOnGerman (const juce::StringArray& updateReplies = {})
    {
        OpenSession();
        juce::StringArray bodies;
        for (auto& r : updateReplies)
            bodies.add (Body (r));
        SetScript ("{\"metrics/GetLanguageList\": [" + Body (languages) + "], \"metrics/GetStoreTranslations\": [" + Body (table)
                   + "], \"metrics/UpdateStoreTranslation\": [" + bodies.joinIntoString (", ") + "]}");
        ui.Run ([this] {
            dialog = new EditStoreTranslationsDialog();
            dialog->SetDialogListener (this);
            ShowDialog (dialog);
        });
        // The chooser is filled by the language list's answer, so id 2 cannot be selected before
        // it has arrived.
        Settle();
        ui.Run ([this] { dialog->GetChooser().setSelectedId (2, juce::sendNotificationSync); });
        Settle();
    }

    juce::String Summary()
    {
        juce::String text;
        ui.Run ([&] { text = dialog->GetSummary().getText(); });
        return text;
    }

    // The index must belong to an item that exists. EXPECT is used because gtest's fatal ASSERT
    // works only in functions returning void.
    StoreTranslationItem& Item (int index)
    {
        StoreTranslationItem* item = nullptr;
        ui.Run ([&] { item = dialog->GetItem (index); });
        EXPECT_NE (item, nullptr);
        return *item;
    }

    // Gives each logged update as "id enabled name", in sending order, so one comparison shows
    // which packages the walk reached and with what values.
    static juce::StringArray Updates()
    {
        juce::StringArray lines;
        for (auto& r : TlsStandIn::Get().RequestsTo ("UpdateStoreTranslation"))
            lines.add (LoggedValue (r, "PackageID") + " " + LoggedValue (r, "Enabled") + " " + LoggedValue (r, "NameTranslation"));
        return lines;
    }

    // Set anew by each opening. Once the dialog has been closed it must not be used until the next
    // one is assigned.
    EditStoreTranslationsDialog* dialog = nullptr;
};
} // namespace

TEST_F (StoreTranslationEditor, TheTableShowsEachPackageAndTheToggleCountsAsAChange)
{
    OpenOnGerman ({ Result (1) });
    EXPECT_EQ (Paths(), juce::StringArray ({ "GetLanguageList", "GetStoreTranslations" }));
    EXPECT_EQ (LoggedValue (LastTo ("GetStoreTranslations"), "LanguageCode"), "de");
    // Missing counts packages and not texts: package 20 lacks both name and description and counts
    // once.
    EXPECT_EQ (Summary(), "3 total translations, 1 missing, 0 changed, 3 displayed");
    ui.Run ([&] {
        ASSERT_EQ (dialog->GetRows().size(), 3u);
        EXPECT_EQ (dialog->GetRows()[0]->packageName, "Drums Pack");
        EXPECT_EQ (dialog->GetRows()[0]->englishDescription, "Drums desc");
        EXPECT_TRUE (dialog->GetItem (0)->GetToggle().getToggleState());
        EXPECT_FALSE (dialog->GetItem (1)->GetToggle().getToggleState()) << "\"yes\" is not 1";
        EXPECT_FALSE (dialog->GetItem (0)->AnyChanged());
        EXPECT_TRUE (MatchesGolden (*dialog, "store_translation_editor_table"));
    });

    // Toggling highlights the id and raises the count; toggling back lowers it.
    TlsStandIn::Get().ClearLog();
    // Package 30 came with 0, so this click sets it to enabled.
    ui.Click (Item (2).GetToggle(), { 10, 10 });
    ui.Flush();
    ui.Run ([&] {
        EXPECT_TRUE (dialog->GetItem (2)->IsEnabledChanged());
        EXPECT_EQ (dialog->GetItem (2)->GetIdLabel().findColour (juce::Label::textColourId), GetCellColour (true));
        EXPECT_TRUE (dialog->GetButton (EditStoreTranslationsDialog::save).isEnabled());
        // Choosing a language loads its table, so the chooser is locked while a change is unsaved.
        EXPECT_FALSE (dialog->GetChooser().isEnabled());
    });
    EXPECT_EQ (Summary(), "3 total translations, 1 missing, 1 changed, 3 displayed");
    // A change is a difference from the stored value, not a click: back at 0 the count falls to 0.
    // The third click makes the change that is saved below.
    ui.Click (Item (2).GetToggle(), { 10, 10 });
    ui.Flush();
    EXPECT_EQ (dialog->GetChangedCount(), 0);
    ui.Click (Item (2).GetToggle(), { 10, 10 });
    ui.Flush();

    ui.Click (dialog->GetButton (EditStoreTranslationsDialog::save), { 5, 5 });
    Settle();
    // Only the toggled package is sent, with its new state and its untouched translation.
    EXPECT_EQ (Updates(), juce::StringArray ({ "30 1 Bass" }));
    ui.Run ([&] {
        // After the answer 1 the new state counts as the stored one, so the highlight goes
        // although the toggle stays on.
        EXPECT_FALSE (dialog->GetItem (2)->IsEnabledChanged());
        EXPECT_EQ (dialog->GetItem (2)->GetIdLabel().findColour (juce::Label::textColourId), GetCellColour (false));
        EXPECT_FALSE (dialog->IsStatusBoxOpen());
    });
    EXPECT_EQ (dialog->GetChangedCount(), 0);
}

TEST_F (StoreTranslationEditor, ADescriptionTakesLineBreaksAndANameEndsOnReturn)
{
    OpenOnGerman();
    auto& item = Item (1);
    ui.Click (item.GetLabel (StoreTranslationItem::translatedDescription), { 10, 10 });
    ui.Flush();
    // A cell has an editor only while it is being edited; the click on its label opened this one.
    auto* description = item.GetCellEditor (StoreTranslationItem::translatedDescription);
    ASSERT_NE (description, nullptr);
    Type (*description, "Tasten");
    ui.KeyTo (*description, juce::KeyPress (juce::KeyPress::returnKey));
    Type (*description, "neu");
    ui.Run ([&] {
        EXPECT_NE (item.GetCellEditor (StoreTranslationItem::translatedDescription), nullptr) << "Return stays in the editor";
        // The row already holds the text while the editor is still open, so the count below does
        // not wait for the edit to end.
        EXPECT_EQ (item.GetRow().translatedDescription, "Tasten\nneu");
        EXPECT_TRUE (item.GetUndoButton (StoreTranslationItem::translatedDescription).isVisible());
    });
    EXPECT_EQ (dialog->GetChangedCount(), 1);

    ui.Click (item.GetLabel (StoreTranslationItem::translatedName), { 10, 10 });
    ui.Flush();
    auto* name = item.GetCellEditor (StoreTranslationItem::translatedName);
    ASSERT_NE (name, nullptr);
    Type (*name, "Tasten");
    ui.KeyTo (*name, juce::KeyPress (juce::KeyPress::returnKey));
    ui.Flush();
    ui.Run ([&] { EXPECT_EQ (item.GetCellEditor (StoreTranslationItem::translatedName), nullptr); });
    EXPECT_EQ (dialog->GetChangedCount(), 1) << "one package, one change";

    // The search reads the texts, never the package name.
    Type (dialog->GetSearchField().GetEditor(), "pack");
    // "pack" occurs only in the package name "Drums Pack", so nothing is displayed. Missing is
    // down to 0 because package 20 now has both its texts.
    EXPECT_EQ (Summary(), "3 total translations, 0 missing, 1 changed, 0 displayed");
    ui.Run ([&] { dialog->GetSearchField().SetText ({}); });
    // Small letters find "Tasten", so the search ignores case. The package matches in both texts
    // and is displayed once.
    Type (dialog->GetSearchField().GetEditor(), "tasten");
    EXPECT_EQ (Summary(), "3 total translations, 0 missing, 1 changed, 1 displayed");
}

// Unlike the translation editor, a step answered with 2 ends the walk.
TEST_F (StoreTranslationEditor, TheSaveWalkStopsOnTwo)
{
    // The second answer is there for a walk that would go on; this one must leave it unused.
    OpenOnGerman ({ Result (2), Result (1) });
    for (int i : { 0, 2 })
        ui.Click (Item (i).GetToggle(), { 10, 10 });
    ui.Flush();
    EXPECT_EQ (dialog->GetChangedCount(), 2);
    ui.Click (dialog->GetButton (EditStoreTranslationsDialog::save), { 5, 5 });
    Settle();
    // Package 10 was enabled and goes out as 0. Package 30, changed as well, is not sent.
    EXPECT_EQ (Updates(), juce::StringArray ({ "10 0 Trommeln" }));
    // The package answered with 2 stays changed too, so both can be saved again.
    EXPECT_EQ (dialog->GetChangedCount(), 2);
    ui.Run ([&] { EXPECT_FALSE (dialog->IsStatusBoxOpen()); });
}

TEST_F (StoreTranslationEditor, WithoutASessionTheBoxClosesAndEscapeAsksOverChanges)
{
    StartClient();
    ui.Run ([this] {
        dialog = new EditStoreTranslationsDialog();
        dialog->SetDialogListener (this);
        ShowDialog (dialog);
    });
    Settle();
    ui.Run ([&] { EXPECT_FALSE (dialog->IsStatusBoxOpen()); });
    EXPECT_EQ (Paths(), juce::StringArray());
    ui.Run ([&] { ui.GetDialogs().CloseAllDialogs(); });
    ui.Flush();
    // Throws away the record of the first editor's closing, so that the last check sees only the
    // second one's.
    Take();

    // The session ends: choosing the language again sends nothing and the box still closes.
    OpenOnGerman();
    SetScript ("{\"metrics/EndSession\": [" + Body (Result (1)) + "]}");
    // Ends the session while the editor stays open with its table.
    client->QueueRequest (2);
    Settle();
    // Removes the loading requests and EndSession, so the empty log below speaks for the new
    // choice alone.
    TlsStandIn::Get().ClearLog();
    ui.Run ([this] {
        // German is already selected, and a JUCE combo box reports no change for the same id.
        // Clearing it silently first makes the next line a real choice.
        dialog->GetChooser().setSelectedId (0, juce::dontSendNotification);
        dialog->GetChooser().setSelectedId (2, juce::sendNotificationSync);
    });
    Settle();
    ui.Run ([&] { EXPECT_FALSE (dialog->IsStatusBoxOpen()); });
    EXPECT_EQ (Paths(), juce::StringArray());
    EXPECT_EQ (Summary(), "3 total translations, 1 missing, 0 changed, 3 displayed") << "the list stays as it was";

    // Escape asks only over unsaved changes, so one is made first.
    ui.Click (Item (0).GetToggle(), { 10, 10 });
    ui.Flush();
    EXPECT_EQ (dialog->GetChangedCount(), 1);
    ui.KeyTo (*dialog, juce::KeyPress (juce::KeyPress::escapeKey));
    ui.Flush();
    ASSERT_NE (dialog->GetExitDialog(), nullptr);
    ui.Click (dialog->GetExitDialog()->GetOkButton(), { 5, 5 });
    ui.Flush();
    // One entry: the answered question closes the editor, and the editor reports once.
    EXPECT_EQ (Take(), juce::StringArray ({ "finished 0" }));
    EXPECT_FALSE (ClientTargets::IsOpen (ClientTargets::Window::storeTranslationEditor));
}
