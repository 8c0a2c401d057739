// The table editors' files in real windows: the choosers behind Import, Export and Create
// .locale, the import thread fed by the chooser's pick, round trips that give back the table
// byte for byte, hostile files that change nothing they should not, codes from the service that
// would leave the chosen folder, and an editor closed while its thread imports.

#include "tests/home/EditorFixture.h"
#include "tests/ui/FileFixture.h"

#include "app/CustomMessage.h"
#include "home/editors/EditStoreTranslationsDialog.h"
#include "home/editors/EditTranslationsDialog.h"
#include "home/languages/TranslationText.h"

namespace
{
juce::String Languages (const juce::String& germanCode)
{
    return "<Reply><LanguageAdmin>1</LanguageAdmin><TinderBolt_Languages>"
           "<L><LanguageCode>en</LanguageCode><LanguageName>English</LanguageName></L>"
           "<L><LanguageCode>"
           + germanCode + "</LanguageCode><LanguageName>Deutsch</LanguageName><Region>DE</Region><FontWindows>DejaVu Sans</FontWindows></L>"
                          "</TinderBolt_Languages></Reply>";
}

juce::String Row (int id, const char* en, const char* tr)
{
    return "<T><TranslationID>" + juce::String (id) + "</TranslationID><en>" + en + "</en><Translation>" + tr
           + "</Translation><Notes></Notes></T>";
}

// Texts that a careless writer splits or cuts: quotes, a TAB, a line break, a character above
// U+FFFF (form-encoded as the service sends them), and an empty translation.
const juce::String table = "<Reply><LanguageAdmin>1</LanguageAdmin><TinderBolt_Translations>" + Row (1, "Hello", "Hallo")
                           + Row (2, "Say+%22hi%22", "Sag+%22hallo%22") + Row (3, "Tab%09here", "Tab%09hier")
                           + Row (4, "Two%0D%0Alines", "Zwei%0D%0AZeilen") + Row (5, "Music", "Musik+%F0%9F%8E%B5")
                           + Row (6, "Empty", "") + "</TinderBolt_Translations></Reply>";

juce::String Package (int id, const char* en, const char* tr)
{
    return "<P><PackageID>" + juce::String (id) + "</PackageID><Enabled>1</Enabled><PackageName>p" + juce::String (id)
           + "</PackageName><Name_en>" + en + "</Name_en><Desc_en>" + en + "+desc</Desc_en><Name_translation>" + tr
           + "</Name_translation><Desc_translation>" + tr + "%09Text</Desc_translation></P>";
}

const juce::String storeTable = "<Reply><LanguageAdmin>1</LanguageAdmin><TinderBolt_Translations>" + Package (10, "Drums", "Trommeln")
                                + Package (20, "Keys", "") + Package (30, "Say+%22Bass%22", "Bass") + "</TinderBolt_Translations></Reply>";

juce::MemoryBlock Bytes (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

juce::String Utf16Text (const juce::MemoryBlock& data)
{
    // The framework's reader looks one unit past its count: the copy ends in a zero unit.
    juce::MemoryBlock text (data);
    text.append ("\0\0", 2);
    return juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) ((const char*) text.getData() + 2)),
                         (size_t) (data.getSize() - 2) / 2);
}

class TableFiles : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        EditTranslationsDialog::GetFolders() = {};
        EditStoreTranslationsDialog::GetFolders() = {};
        root = library.Get();
    }

    template <typename Dialog>
    Dialog* Open (const juce::String& code, const juce::String& tablePath, const juce::String& tableReply)
    {
        OpenSession();
        SetScript ("{\"metrics/GetLanguageList\": [" + Body (Languages (code)) + "], \"metrics/" + tablePath + "\": ["
                   + Body (tableReply) + "]}");
        Dialog* made = nullptr;
        ui.Run ([&] {
            made = new Dialog();
            made->SetDialogListener (this);
            ShowDialog (made);
        });
        Settle();
        ui.Run ([&] { made->GetChooser().setSelectedId (2, juce::sendNotificationSync); });
        Settle();
        editor = made;
        return made;
    }

    EditTranslationsDialog* OpenTranslations (const juce::String& code = "de")
    {
        return translations = Open<EditTranslationsDialog> (code, "GetTranslations", table);
    }

    /** Presses the button through the peer and answers the chooser it opens with the name,
        relative to the folder the chooser starts in. */
    void Choose (juce::Component& button, const juce::String& name, const juce::String& expectedTitle, const juce::File& expectedStart)
    {
        ui.Click (button, { 10, 10 });
        ui.Flush();
        auto* chooser = dynamic_cast<BigFileBrowserDialog*> (ui.GetTopDialog());
        ASSERT_NE (chooser, nullptr) << "the button opens a chooser";
        EXPECT_EQ (TopTitle(), expectedTitle);
        ui.Run ([&] {
            EXPECT_EQ (chooser->GetBrowser().GetRoot(), expectedStart);
            chooser->GetBrowser().GetNameBox().SetText (name, true);
        });
        ui.Flush();
        ui.Click (chooser->GetOkButton(), { 10, 10 });
        ui.Flush();
    }

    /** Delivers what the import thread posts until it has ended and its status box is closed. */
    void AwaitImport()
    {
        const auto until = juce::Time::getMillisecondCounter() + 30000;
        bool busy = true;
        while (busy && juce::Time::getMillisecondCounter() < until)
        {
            ui.Flush();
            ui.Run ([&] { busy = editor->IsImportRunning() || editor->IsStatusBoxOpen(); });
        }
        ASSERT_FALSE (busy) << "the import ends and closes its box";
    }

    void Import (const juce::File& file)
    {
        ui.Run ([&] { PostCustomMessage (editor, 68, 0, file.getFullPathName()); });
        AwaitImport();
    }

    juce::String Summary()
    {
        juce::String text;
        ui.Run ([&] { text = editor->GetSummary().getText(); });
        return text;
    }

    /** The rows' edited texts and changed flags, one line each. */
    juce::StringArray Rows()
    {
        juce::StringArray lines;
        ui.Run ([&] {
            for (auto& row : translations->GetRows())
                lines.add (juce::String (row->id) + (row->IsChanged() ? " * " : " ") + row->english + "=" + row->translation);
        });
        return lines;
    }

    /** The counts the summary shows agree with the rows themselves. */
    void ExpectCountsAgree()
    {
        ui.Run ([&] {
            int changed = 0, missing = 0;
            for (auto& row : translations->GetRows())
            {
                changed += row->IsChanged() ? 1 : 0;
                missing += row->IsMissing() ? 1 : 0;
            }
            EXPECT_EQ (translations->GetChangedCount(), changed);
            EXPECT_EQ (translations->GetMissingCount(), missing);
            EXPECT_EQ (translations->GetList().GetNumItems(), (int) translations->GetRows().size()) << "imported rows are shown";
        });
    }

    juce::File root;
    TranslationTableDialog* editor = nullptr;
    EditTranslationsDialog* translations = nullptr;
};
} // namespace

// Export All through its folder chooser, the file read back through Import Text's chooser, and
// a second export: the two files are the same bytes and the import changed nothing.
TEST_F (TableFiles, AnExportReadBackChangesNothingAndExportsTheSameBytes)
{
    auto* dialog = OpenTranslations();
    const auto before = Rows();
    ASSERT_EQ (before.size(), 6);
    ASSERT_TRUE (root.getChildFile ("out").createDirectory());
    ASSERT_TRUE (root.getChildFile ("again").createDirectory());

    Choose (dialog->GetButton (EditTranslationsDialog::exportAll), "out", "Select a folder", root);
    const auto exported = root.getChildFile ("out/de.txt");
    const auto first = Bytes (exported);
    ASSERT_GT (first.getSize(), 2u) << "the export is written as the language's code";
    EXPECT_EQ ((juce::uint8) first[0], 0xff);
    EXPECT_EQ ((juce::uint8) first[1], 0xfe);
    // Every line ends CR LF; TABs, line breaks and quotes inside a text are escaped; the
    // character above U+FFFF is one surrogate pair.
    EXPECT_EQ (Utf16Text (first), juce::String ("English\tDeutsch\r\nHello\tHallo\r\nSay \\\"hi\\\"\tSag \\\"hallo\\\"\r\n"
                                                "Tab\\there\tTab\\thier\r\nTwo\\r\\nlines\tZwei\\r\\nZeilen\r\nMusic\tMusik ")
                                      + juce::String::charToString ((juce::juce_wchar) 0x1f3b5) + "\r\nEmpty\t\r\n");
    EXPECT_NE (juce::String::toHexString (first.getData(), (int) first.getSize(), 0).indexOf ("3cd8b5df"), -1);
    EXPECT_EQ (juce::File (dialog->GetFolders().lastExport), root.getChildFile ("out"));

    Choose (dialog->GetButton (EditTranslationsDialog::importText), "out/de.txt", "Select a .txt file", root);
    AwaitImport();
    EXPECT_EQ (juce::File (dialog->GetFolders().lastImport), root.getChildFile ("out"));
    EXPECT_EQ (Rows(), before);
    EXPECT_EQ (Summary(), "6 total translations, 1 missing, 0 changed, 6 displayed");

    // The next export chooser starts where the last one ended.
    Choose (dialog->GetButton (EditTranslationsDialog::exportAll), "../again", "Select a folder", root.getChildFile ("out"));
    EXPECT_EQ (Bytes (root.getChildFile ("again/de.txt")), first);
}

// Create .locale writes the pack that the framework reads back text for text; importing it
// through Import .locale changes nothing.
TEST_F (TableFiles, CreateLocaleWritesAPackTheFrameworkAndTheImportReadBack)
{
    auto* dialog = OpenTranslations();
    const auto before = Rows();
    ASSERT_TRUE (root.getChildFile ("pack").createDirectory());
    Choose (dialog->GetButton (EditTranslationsDialog::createLocale), "pack", "Select a folder", root);
    EXPECT_EQ (juce::File (dialog->GetFolders().lastExport), root) << "the pack leaves the export folder alone";

    const auto locale = root.getChildFile ("pack/de.locale");
    const auto settings = root.getChildFile ("pack/de.sld");
    ASSERT_TRUE (locale.existsAsFile());
    EXPECT_TRUE (Utf16Text (Bytes (settings)).startsWith ("Language Code: de\r\nLanguage: Deutsch\r\nRegion: DE\r\n"));
    // Read as the language manager reads it.
    const juce::LocalisedStrings strings (GuardLocalisedText (ReadTextFileForImport (locale)), false);
    EXPECT_EQ (strings.getLanguageName(), "Deutsch");
    ui.Run ([&] {
        for (auto& row : dialog->GetRows())
            if (row->translation.isNotEmpty())
                EXPECT_EQ (strings.translate (row->english), row->translation) << row->english;
    });

    Choose (dialog->GetButton (EditTranslationsDialog::importLocale), "pack/de.locale", "Select a .locale file", root);
    AwaitImport();
    EXPECT_EQ (Rows(), before);
    EXPECT_EQ (juce::File (dialog->GetFolders().lastImport), root.getChildFile ("pack"));
}

// Export Displayed follows the filter, in list order, and does nothing for an empty list; a
// new text imported while a filter is on is shown all the same.
TEST_F (TableFiles, ExportDisplayedFollowsTheFilterAndImportsShowNewRows)
{
    auto* dialog = OpenTranslations();
    Type (dialog->GetSearchField().GetEditor(), "here");
    Choose (dialog->GetButton (EditTranslationsDialog::exportDisplayed), "", "Select a folder", root);
    EXPECT_EQ (Utf16Text (Bytes (root.getChildFile ("de.txt"))), "English\tDeutsch\r\nTab\\there\tTab\\thier\r\n");

    Type (dialog->GetSearchField().GetEditor(), "zz");
    ui.Run ([&] { EXPECT_FALSE (dialog->GetButton (EditTranslationsDialog::exportDisplayed).isEnabled()); });
    ui.Run ([&] { dialog->GetButton (EditTranslationsDialog::exportDisplayed).triggerClick(); });
    ui.Flush();
    EXPECT_EQ (TopTitle(), "Edit Translations") << "no chooser for an empty list";

    const auto file = root.getChildFile ("new.txt");
    ASSERT_TRUE (file.replaceWithText ("English\tdeutsch\nOpen\tOffnen\nhello\tServus\n"));
    Import (file);
    EXPECT_EQ (Summary(), "7 total translations, 1 missing, 2 changed, 1 displayed");
    ui.Run ([&] { EXPECT_EQ (dialog->GetItem (0)->GetRow().english, "Open"); });
    EXPECT_EQ (Rows()[0], "1 * Hello=Servus") << "the heading and the English compare ignoring case";
}

// Files an administrator may be handed: each changes only what its well-formed lines say and
// leaves counts that agree with the rows.
TEST_F (TableFiles, HostileImportsChangeOnlyWhatTheirWellFormedLinesSay)
{
    OpenTranslations();
    const std::string bom16 ("\xff\xfe", 2);
    struct Case
    {
        const char* name;
        std::string bytes;
        int newRows;
        const char* hello;   // Hello's translation afterwards
    } cases[] = {
        { "other.txt", "English\tFrancais\r\nHello\tBonjour\r\nNew\tNouveau\r\n", 0, "Hallo" },
        { "mid.locale", "Language: Deutsch\r\n\"Hello\"=\"Servus\"\r\nlanguage: Francais\r\n\"Quit\"=\"Quitter\"\r\n", 0, "Servus" },
        { "foreign.xml", "English\tDeutsch\nHello\tXML\n", 0, "Servus" },
        { "quotes.txt", "English\tDeutsch\nHello\t\"\"\"Moin\"\"\"\nDots\tPunkte\xe2\x80\xa6\nBare\nA\tB\tC\n", 2, "Moin" },
        { "broken.locale", "\"Hello\r\n\"\"=\"empty key\"\r\n\"Unclosed\"=\"value\r\n\"\\\"\"=\"x\"\r\n", 2, "Moin" },
        // A heading too short to parse, a lone surrogate and an odd last byte.
        { "odd16.txt", bom16 + std::string ("E\0\n\0\x00\xd8X\0\t\0Y\0\n\0Z", 15), 1, "Moin" },
        { "badutf8.txt", "English\tDeutsch\n\xc3\x28\t\xff\xfe\xfd\n\xf0\x9f\tx\n", 2, "Moin" },
        { "oversize.txt", "English\tDeutsch\nLast\tLetzte\n" + std::string ((size_t) TranslationTableDialog::maxImportBytes, '\n'), 0, "Moin" },
        { "long.txt", "English\tDeutsch\n" + std::string (1 << 16, 'a') + "\tb\n" + std::string (1 << 20, '\t') + "\n", 1, "Moin" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = root.getChildFile (c.name);
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));
        const auto before = translations->GetRows().size();
        Import (file);
        ui.Run ([&] {
            EXPECT_EQ ((int) (translations->GetRows().size() - before), c.newRows);
            EXPECT_EQ (translations->GetRows()[0]->translation, juce::String::fromUTF8 (c.hello));
        });
        ExpectCountsAgree();
    }
    ui.Run ([&] {
        const auto& rows = translations->GetRows();
        EXPECT_EQ (rows[6]->translation, "Punkte...") << "the ellipsis is spelt out";
    });

    // Paths a message may carry that name no file to import: no status box, nothing read.
    const auto rowCount = translations->GetRows().size();
    for (const auto* path : { "de.txt", "../de.txt", "/nonexistent/de.txt", "" })
    {
        ui.Run ([&] { PostCustomMessage (translations, 68, 0, path); });
        ui.Flush();
        EXPECT_EQ (TopTitle(), "Edit Translations") << path;
        ui.Run ([&] { EXPECT_FALSE (translations->IsImportRunning()); });
    }
    Import (root);
    EXPECT_EQ (translations->GetRows().size(), rowCount);
}

// A code from the service is a file name only when it stays in the chosen folder.
TEST_F (TableFiles, ACodeThatWouldLeaveTheFolderWritesNothing)
{
    for (const auto* code : { "../de", "de/x", "de\\x", "c:de", ".." })
    {
        SCOPED_TRACE (code);
        auto* dialog = OpenTranslations (code);
        const auto target = root.getChildFile ("deep/inside");
        ASSERT_TRUE (target.createDirectory());
        Choose (dialog->GetButton (EditTranslationsDialog::exportAll), "deep/inside", "Select a folder", root);
        Choose (dialog->GetButton (EditTranslationsDialog::createLocale), "", "Select a folder", root.getChildFile ("deep/inside"));
        juce::Array<juce::File> written;
        root.getChildFile ("deep").findChildFiles (written, juce::File::findFiles, true, "*");
        EXPECT_TRUE (written.isEmpty()) << written[0].getFullPathName();
        ui.Run ([this] { ui.GetDialogs().CloseAllDialogs(); });
        ui.Flush();
        EditTranslationsDialog::GetFolders() = {};
        ui.Run ([this] {
            ClientServer::SetInstance (nullptr);
            client.reset();
        });
    }
}

// Closing the editor while its thread imports a long file: the destructor stops the thread,
// which gives up its wait for the lock and touches nothing afterwards (ctest -L tsan, asan).
TEST_F (TableFiles, ClosingTheEditorMidImportEndsItsThread)
{
    OpenTranslations();
    const auto file = root.getChildFile ("big.txt");
    juce::StringArray lines ("English\tDeutsch");
    for (int i = 0; i < 100000; ++i)
        lines.add ("Text " + juce::String (i) + "\tTranslation " + juce::String (i));
    ASSERT_TRUE (file.replaceWithText (lines.joinIntoString ("\n")));

    ui.Run ([&] {
        juce::Component::SafePointer<EditTranslationsDialog> safe (translations);
        translations->handleMessage (CustomMessage (68, 0, file.getFullPathName()));
        // It cannot end while this callback holds the message thread: it is reading the file
        // or waiting for the lock when the editor goes.
        EXPECT_TRUE (translations->IsImportRunning());
        ui.GetDialogs().CloseAllDialogs();
        EXPECT_EQ (safe.getComponent(), nullptr) << "closed and deleted at once";
    });
    ui.Flush();
}

// The store editor's five columns go out and come back the same, and only well-formed lines
// for known packages change a package.
TEST_F (TableFiles, TheStoreTableRoundTripsAndSkipsMalformedLines)
{
    auto* dialog = Open<EditStoreTranslationsDialog> ("de", "GetStoreTranslations", storeTable);
    ASSERT_TRUE (root.getChildFile ("out").createDirectory());
    Choose (dialog->GetButton (EditStoreTranslationsDialog::exportAll), "out", "Select a folder", root);
    const auto exported = Bytes (root.getChildFile ("out/de.txt"));
    EXPECT_EQ (Utf16Text (exported), "ID\tEnglish\tEnglish\tDeutsch\tDeutsch\r\n10\tDrums\tDrums desc\tTrommeln\tTrommeln\\tText\r\n"
                                     "20\tKeys\tKeys desc\t\t\\tText\r\n30\tSay \"Bass\"\tSay \"Bass\" desc\tBass\tBass\\tText\r\n");
    EXPECT_TRUE (EditTranslationsDialog::GetFolders().lastExport.isEmpty()) << "each editor keeps its own folders";

    Choose (dialog->GetButton (EditStoreTranslationsDialog::importText), "out/de.txt", "Select a .txt file", root);
    AwaitImport();
    EXPECT_EQ (Summary(), "3 total translations, 1 missing, 0 changed, 3 displayed");
    ASSERT_TRUE (root.getChildFile ("again").createDirectory());
    Choose (dialog->GetButton (EditStoreTranslationsDialog::exportAll), "../again", "Select a folder", root.getChildFile ("out"));
    EXPECT_EQ (Bytes (root.getChildFile ("again/de.txt")), exported);

    const auto file = root.getChildFile ("edit.txt");
    ASSERT_TRUE (file.replaceWithText ("ID\tEnglish\tEnglish\tdeutsch\tDeutsch\n"
                                       "10\ta\tb\tThree\n"               // three TABs
                                       "10\ta\tb\tc\tFive\textra\n"      // five TABs
                                       "99\ta\tb\tUnknown\tpackage\n"    // no such package
                                       "20\t\t\t\tTasten Text\n"));      // only the description
    ui.Run ([&] { PostCustomMessage (dialog, 68, 0, file.getFullPathName()); });
    AwaitImport();
    ui.Run ([&] {
        const auto& rows = dialog->GetRows();
        EXPECT_EQ (rows[0]->translatedName, "Trommeln");
        EXPECT_EQ (rows[1]->englishName, "Keys");
        EXPECT_EQ (rows[1]->translatedName, "");
        EXPECT_EQ (rows[1]->translatedDescription, "Tasten Text");
        EXPECT_TRUE (dialog->GetItem (1)->IsChanged (StoreTranslationItem::translatedDescription));
        EXPECT_EQ (dialog->GetChangedCount(), 1);
    });
}

// A cancelled chooser changes nothing and posts nothing; a second press while one is open opens
// no second one; an editor that goes while its chooser is open takes the chooser along.
TEST_F (TableFiles, CancelledChoosersDoNothingAndTheEditorTakesItsOpenChooserAlong)
{
    auto* dialog = OpenTranslations();
    for (auto id : { EditTranslationsDialog::importText, EditTranslationsDialog::importLocale, EditTranslationsDialog::exportAll,
                     EditTranslationsDialog::createLocale })
    {
        ui.Click (dialog->GetButton (id), { 10, 10 });
        ui.Flush();
        auto* chooser = dynamic_cast<BigFileBrowserDialog*> (ui.GetTopDialog());
        ASSERT_NE (chooser, nullptr);
        ui.Click (chooser->GetCancelButton(), { 10, 10 });
        ui.Flush();
        EXPECT_EQ (TopTitle(), "Edit Translations");
    }
    juce::Array<juce::File> written;
    root.findChildFiles (written, juce::File::findFiles, true, "de.*");
    EXPECT_TRUE (written.isEmpty());
    EXPECT_EQ (juce::File (dialog->GetFolders().lastImport), root);
    EXPECT_EQ (juce::File (dialog->GetFolders().lastExport), root);

    ui.Click (dialog->GetButton (EditTranslationsDialog::exportAll), { 10, 10 });
    ui.Flush();
    BigFileBrowserDialog* chooser = nullptr;
    ui.Run ([&] {
        chooser = dialog->GetExportChooser();
        dialog->GetButton (EditTranslationsDialog::exportAll).triggerClick();
    });
    ui.Flush();
    ui.Run ([&] { EXPECT_EQ (dialog->GetExportChooser(), chooser) << "one chooser at a time"; });

    // The editor closes beneath its chooser (as the program's shutdown closes it).
    juce::Component::SafePointer<BigFileBrowserDialog> safe;
    ui.Run ([&] {
        safe = chooser;
        dialog->CloseDialog (1);
    });
    ui.Flush();
    ui.Run ([&] { EXPECT_EQ (safe.getComponent(), nullptr) << "the chooser went with its editor"; });
    EXPECT_EQ (ui.GetTopDialog(), nullptr);
}

// Each chooser starts in its last folder and lists folders and its own kind of file only.
TEST_F (TableFiles, EachChooserListsItsOwnKindOfFile)
{
    const auto files = root.getChildFile ("files");
    ASSERT_TRUE (files.getChildFile ("sub").createDirectory());
    for (auto* name : { "a.locale", "c.txt", "d.xml", "e.sld" })
        ASSERT_TRUE (files.getChildFile (name).replaceWithText ("x"));
    EditTranslationsDialog::GetFolders() = { files.getFullPathName(), files.getFullPathName() };
    auto* dialog = OpenTranslations();

    const struct
    {
        EditTranslationsDialog::ButtonId button;
        const char* title;
        juce::StringArray listed;
    } cases[] = {
        { EditTranslationsDialog::importLocale, "Select a .locale file", { "a.locale", "sub" } },
        { EditTranslationsDialog::importText, "Select a .txt file", { "c.txt", "sub" } },
        { EditTranslationsDialog::exportDisplayed, "Select a folder", { "sub" } },
        { EditTranslationsDialog::createLocale, "Select a folder", { "sub" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        ui.Click (dialog->GetButton (c.button), { 10, 10 });
        ui.Flush();
        auto* chooser = dynamic_cast<BigFileBrowserDialog*> (ui.GetTopDialog());
        ASSERT_NE (chooser, nullptr);
        EXPECT_EQ (TopTitle(), c.title);
        WaitForScan (ui, chooser->GetBrowser());
        ui.Run ([&] {
            EXPECT_EQ (chooser->GetBrowser().GetRoot(), files);
            auto& list = chooser->GetBrowser().GetContentsList();
            juce::StringArray names;
            for (int i = 0; i < list.getNumFiles(); ++i)
                names.add (list.getFile (i).getFileName());
            names.sort (false);
            EXPECT_EQ (names, c.listed);
        });
        ui.Click (chooser->GetCancelButton(), { 10, 10 });
        ui.Flush();
    }
}
