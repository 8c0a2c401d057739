// The file browser dialogs and the save dialogs in a temporary library, on the real dialog
// stack and the real server's loads and saves: extensions, illegal names before any overwrite
// question, overwrites that keep the old file until a writer replaces it, folders entered,
// imports, songs in their own folders, refusals, recording, exports and Cancel.

#include "tests/ui/FileFixture.h"
#include "tests/ui/UiHarness.h"

#include "app/OptionsData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/DialogStack.h"
#include "ui/FileDialogs.h"
#include "ui/SaveDialogs.h"

#include <unistd.h>

namespace
{
// Shows dialogs on the stack, acts on them as a user would, and compares what they leave behind:
// the results told to a listener, the titles on the stack, the calls recorded by the server's test
// handlers, and the files on disk. Show makes a dialog on the message thread and flushes; the
// helpers that type and press flush again, so that checks see the finished state. Tests that save
// or import through the server also wait for its jobs before they look at the outcome. The helpers
// hand out plain pointers and references to dialogs, good only while the dialog is open.
class Results : public ModalDialogListener
{
public:
    void DialogFinished (CommonDialog* dialog, int result) override
    {
        // Title and result in one line: "Save Audio 1" for a confirmed dialog, "Save Audio 0" for
        // a cancelled one.
        heard.add (dialog->GetTitle() + " " + juce::String (result));
        // A dialog without a file browser leaves the path of the last one in place.
        if (auto* browser = dynamic_cast<BigFileBrowserDialog*> (dialog))
            chosen = browser->GetFileName();
        okText = dialog->GetOkButton().getButtonText();
    }
    // Grows through the whole test, in the order of closing; loops over several cases therefore
    // look at the last entry.
    juce::StringArray heard;
    /** The chosen path of the last file dialog closed: the dialog itself goes soon after. */
    juce::String chosen, okText;
};

// Gives the tests their dialogs, the listener that hears them and the means to press, type and
// look at the stack.
class FileDialogs : public FileTreeTest
{
protected:
    void TearDown() override
    {
        FileTreeTest::TearDown();
        // The flag lives outside the fixture, so a value set by one test would reach the next.
        SetContinueAfterSave (false);
    }

    /** Makes the dialog on the message thread and shows it. */
    template <typename Make>
    auto Show (Make make)
    {
        // The type comes from the factory itself, so callers get a MixdownSongDialog or
        // BigSaveFileDialog pointer without a cast; decltype does not run the factory.
        decltype (make()) dialog = nullptr;
        // The listener is set before the dialog is shown, so that no result can come too early for
        // it.
        ui.Run ([&] { dialog = make(); dialog->SetDialogListener (&results); ShowDialog (dialog); });
        ui.Flush();
        return dialog;
    }

    /** Types into the browser's name box as the user does, then presses Ok. */
    void TypeAndConfirm (BigFileBrowserDialog& dialog, const juce::String& name)
    {
        ui.Run ([&] { dialog.GetBrowser().GetNameBox().SetText (name, true); });
        PressOk (dialog);
    }

    // triggerClick posts the click, so the flush is what makes the dialog's answer visible to the
    // next line.
    void PressOk (CommonDialog& dialog)
    {
        ui.Run ([&] { dialog.GetOkButton().triggerClick(); });
        ui.Flush();
    }

    /** The titles of the stack's dialogs, bottom first. */
    juce::StringArray Stack()
    {
        juce::StringArray titles;
        ui.Run ([&] {
            for (int i = 0; i < ui.GetDialogs().GetSize(); ++i)
                titles.add (ui.GetDialogs().Get (i)->GetDialog().GetTitle());
        });
        return titles;
    }

    // Needs at least one open dialog. Ask again after each step: the reference belongs to
    // whichever dialog is on top now, and a closed one must not be used.
    CommonDialog& Top()
    {
        CommonDialog* top = nullptr;
        ui.Run ([&] { top = &ui.GetDialogs().GetTop()->GetDialog(); });
        return *top;
    }

    // Gives no text when the top dialog is not an OkCancelDialog. Like Top, it needs a dialog on
    // the stack.
    juce::String TopMessage()
    {
        juce::String text;
        ui.Run ([&] {
            if (auto* message = dynamic_cast<OkCancelDialog*> (&ui.GetDialogs().GetTop()->GetDialog()))
                text = message->GetMessageLabel().getText();
        });
        return text;
    }

    /** The calls of the test handlers, without the keyboard question. */
    juce::StringArray Calls()
    {
        // Taking the calls also lets a test discard what came before: Calls() alone on a line
        // marks the start of what is checked.
        auto lines = ui.TakeCalls();
        lines.removeString ("DT_GLOBAL DF_ONSCREEN_QWERTY_MODE - - -");
        // Counts down, because removing a line moves the later ones up.
        for (int i = lines.size(); --i >= 0;)
            if (lines[i].startsWith ("hook "))
                lines.remove (i);
        return lines;
    }

    // Looked up in the options on each call, so the tests follow the library folder in force.
    juce::File Folder (LibraryFolder which) const { return juce::File (GetOptions().GetLibraryFolderPath (which)); }

    Results results;
};

// Shared by two messages with different beginnings, one for a file and one for a name.
const juce::String illegalTail = "has illegal characters in it. Pick another name without \" # @ , ; : < > * ^ | ? \\ /";
}

TEST_F (FileDialogs, ATypedNameGetsTheExtensionUnlessItHasItInAnyCase)
{
    struct Case { const char* typed; const char* chosen; };
    // The three cases: an extension is added, one in capitals is kept and not doubled, and a typed
    // folder is followed below the browser's root.
    for (const Case& c : { Case { "Take 1", "Take 1.wav" }, Case { "Take 1.WAV", "Take 1.WAV" }, Case { "sub/Take 2", "sub/Take 2.wav" } })
    {
        auto* dialog = Show ([&] { return new BigFileBrowserDialog ("Save Audio", 4, fixture.root, ".wav", "Audio Files", {}, true); });
        TypeAndConfirm (*dialog, c.typed);
        // Earlier cases have left their own lines, so the last one belongs to this case.
        EXPECT_EQ (results.heard[results.heard.size() - 1], "Save Audio 1") << c.typed;
        EXPECT_EQ (results.okText, "Save");
        EXPECT_EQ (results.chosen, fixture.root.getChildFile (c.chosen).getFullPathName());
        EXPECT_EQ (Stack().size(), 0);
    }
}

TEST_F (FileDialogs, ReturnInTheNameBoxConfirmsAndEscapeCancels)
{
    auto* dialog = Show ([&] { return new BigFileBrowserDialog ("Save Audio", 4, fixture.root, ".wav", "Audio Files", {}, true); });
    ui.Run ([&] { dialog->GetBrowser().GetNameBox().SetText ("Take 3", true); });
    // The key goes to the text editor inside the name box, so this also checks that the box passes
    // Return on to the dialog.
    ui.KeyTo (dialog->GetBrowser().GetNameBox().GetEditor(), juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (results.heard, Lines ({ "Save Audio 1" }));
    EXPECT_EQ (results.chosen, fixture.root.getChildFile ("Take 3.wav").getFullPathName());

    dialog = Show ([&] { return new BigFileBrowserDialog ("Save Audio", 4, fixture.root, ".wav", "Audio Files", {}, true); });
    ui.KeyTo (dialog->GetBrowser().GetNameBox().GetEditor(), juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (results.heard, Lines ({ "Save Audio 1", "Save Audio 0" }));
    EXPECT_EQ (Stack().size(), 0);
}

TEST_F (FileDialogs, AnIllegalNameIsRefusedBeforeAnyOverwriteQuestion)
{
    // One character more than the 128 that are allowed.
    const auto longName = juce::String::repeatedString ("a", 129);
    // This file exists, so a dialog that looked for it before judging the name would ask about
    // overwriting instead of refusing.
    fixture.root.getChildFile (longName + ".wav").replaceWithText ("old");
    for (const auto& name : { longName, juce::String ("Take:1"), juce::String ("a#b") })
    {
        auto* dialog = Show ([&] { return new BigFileBrowserDialog ("Save Audio", 4, fixture.root, ".wav", "Audio Files", {}, true); });
        TypeAndConfirm (*dialog, name);
        EXPECT_EQ (Stack(), Lines ({ "Save Audio", "Invalid Filename" })) << name;
        EXPECT_EQ (TopMessage(), "The file \"" + name + "\" " + illegalTail);
        // A refusal leaves the save dialog open; both are closed here so that the next name starts
        // on an empty stack.
        ui.Run ([&] { EXPECT_FALSE (dialog->IsFinished()); ui.GetDialogs().CloseAllDialogs(); });
        ui.Flush();
    }
    EXPECT_EQ (fixture.root.getChildFile (longName + ".wav").loadFileAsString(), "old");
    // 128 characters are legal.
    auto* dialog = Show ([&] { return new BigFileBrowserDialog ("Save Audio", 4, fixture.root, ".wav", "Audio Files", {}, true); });
    // Exactly 128 characters, and no such file exists, so the dialog closes without a question.
    TypeAndConfirm (*dialog, longName.dropLastCharacters (1));
    EXPECT_EQ (results.heard[results.heard.size() - 1], "Save Audio 1");
}

TEST_F (FileDialogs, AConfirmedOverwriteWhoseSaveWritesNothingKeepsTheOldFile)
{
    const auto preset = fixture.root.getChildFile ("Preset.FXP");
    // 600 bytes that are not plain text, compared byte for byte at the end.
    juce::MemoryBlock old;
    for (int i = 0; i < 300; ++i)
        old.append ("\x01\xfe", 2);
    preset.replaceWithData (old.getData(), old.getSize());

    // "Cancel" first: the dialog stays with the file untouched; then "Save" confirms.
    auto* dialog = Show ([&] { return new BigSaveFileDialog (DT_FXP, "Export FXP", fixture.root, ".FXP", "FXP Files", "Preset"); });
    PressOk (*dialog);
    EXPECT_EQ (Stack(), Lines ({ "Export FXP", "File already exists" }));
    EXPECT_EQ (TopMessage(), "Do you want to overwrite \"Preset\"?");
    ui.Run ([&] {
        EXPECT_EQ (Top().GetOkButton().getButtonText(), "Save");
        // The dialog knows its open question, which is how a second Ok can be told from a first.
        EXPECT_EQ (dialog->GetOverwritePrompt(), &Top());
    });
    // A second Ok while the question is open asks nothing more.
    PressOk (*dialog);
    EXPECT_EQ (Stack().size(), 2);
    ui.Run ([&] { Top().GetCancelButton().triggerClick(); });
    ui.Flush();
    EXPECT_EQ (Stack(), Lines ({ "Export FXP" }));

    PressOk (*dialog);
    // Top() is now the new question, not the one cancelled above.
    PressOk (Top());
    // Confirming must not delete or empty the file in advance: with the jobs done and nothing
    // written, the old bytes are still there.
    ui.GetServer().WaitForJobs();
    EXPECT_EQ (Stack().size(), 0);
    EXPECT_EQ (results.heard, Lines ({ "Export FXP 1" }));
    EXPECT_EQ (results.chosen, preset.getFullPathName());
    juce::MemoryBlock now;
    ASSERT_TRUE (preset.loadFileAsData (now));
    EXPECT_EQ (now, old);
}

TEST_F (FileDialogs, AConfirmedOverwriteOfAFileTheUserMayNotWriteWarnsAndKeepsTheDialog)
{
    const auto preset = fixture.root.getChildFile ("Locked.FXP");
    ASSERT_TRUE (preset.replaceWithText ("old"));
    ASSERT_TRUE (preset.setReadOnly (true));

    auto* dialog = Show ([&] { return new BigSaveFileDialog (DT_FXP, "Export FXP", fixture.root, ".FXP", "FXP Files", "Locked"); });
    PressOk (*dialog);
    EXPECT_EQ (Stack(), Lines ({ "Export FXP", "File already exists" }));
    {
        // Root may write any file: for the answer the process is an ordinary user, whose own
        // permission the dialog judges (and root again afterwards).
        const bool root = ::geteuid() == 0;
        // Root stays as the saved user id, which is what permits the way back below. The real and
        // the effective id both change, since access() judges by the real one and opening a file
        // by the effective one. The C library applies the change to all threads, so the message
        // thread is covered too.
        if (root)
            ASSERT_EQ (::setresuid (65534, 65534, 0), 0);
        // Noted here but asserted after the ids are restored: a failed ASSERT returns at once and
        // would leave the process without its rights.
        const bool writable = preset.hasWriteAccess();
        PressOk (Top());
        if (root)
            ASSERT_EQ (::setresuid (0, 0, 0), 0);
        ASSERT_FALSE (writable);
    }
    EXPECT_EQ (Stack(), Lines ({ "Export FXP", "Warning" }));
    EXPECT_EQ (TopMessage(), "File already in use, cannot overwrite. Pick another filename.");
    // No result was reported, so the user can still pick another name.
    EXPECT_TRUE (results.heard.isEmpty()) << "the save dialog stays open";
    EXPECT_EQ (preset.loadFileAsString(), "old");
    preset.setReadOnly (false);
}

TEST_F (FileDialogs, AFolderIsEnteredAndNeverOfferedForOverwriting)
{
    auto* save = Show ([&] { return new BigFileBrowserDialog ("Save Audio", 4, fixture.root, ".wav", "Audio Files", {}, true); });
    // "sub" is an existing folder: the browser goes into it and clears the name, so the next Ok
    // finds an empty one.
    TypeAndConfirm (*save, "sub");
    PressOk (*save); // the empty name names the folder it is in
    ui.Run ([&] {
        EXPECT_EQ (save->GetBrowser().GetRoot(), fixture.root.getChildFile ("sub"));
        EXPECT_EQ (save->GetBrowser().GetNameBox().GetText(), "");
        EXPECT_FALSE (save->IsFinished());
    });
    EXPECT_EQ (Stack(), Lines ({ "Save Audio" }));
    ui.Run ([this] { ui.GetDialogs().CloseAllDialogs(); });
    ui.Flush();

    // Opening: a load dialog enters the folder, a folder chooser returns it.
    auto* load = Show ([&] { return new BigLoadFileDialog (DT_SONG, "Load", 3, fixture.root, "*.song", "Songs", -1, false, false); });
    TypeAndConfirm (*load, "Alpha");
    ui.Run ([&] {
        EXPECT_EQ (load->GetBrowser().GetRoot(), fixture.root.getChildFile ("Alpha"));
        EXPECT_EQ (load->GetBrowser().GetNameBox().GetText(), "");
        EXPECT_FALSE (load->IsFinished());
    });
    ui.Run ([this] { ui.GetDialogs().CloseAllDialogs(); });
    ui.Flush();
    auto* choose = Show ([&] { return new BigFileBrowserDialog ("Folder", 2, fixture.root, {}, {}, {}, true); });
    TypeAndConfirm (*choose, "Beta");
    EXPECT_EQ (results.heard[results.heard.size() - 1], "Folder 1");
    EXPECT_EQ (results.chosen, fixture.root.getChildFile ("Beta").getFullPathName());
}

TEST_F (FileDialogs, ClickingAnAudioFilePreviewsItOnlyWhereThePartAllows)
{
    // Calls the dialog's click handler directly with a made-up mouse event. No list row is
    // involved, so the file need not be visible, nor the dialog on top.
    const auto click = [&] (BigFileBrowserDialog& dialog, const juce::String& name) {
        ui.Run ([&] {
            auto source = juce::Desktop::getInstance().getMainMouseSource();
            const juce::MouseEvent event (source, {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &dialog, &dialog, juce::Time(), {}, juce::Time(), 1,
                                          false);
            dialog.fileClicked (fixture.root.getChildFile (name), event);
        });
    };
    const auto take = fixture.root.getChildFile ("take.wav").getFullPathName();
    auto* import = Show ([&] { return new BigLoadFileDialog (DT_AUDIO_FILE_SOUND, "Import", 19, fixture.root, "*.mp3;*.wav", "Audio Files", -1, false, false); });
    // Drops the calls made while the dialog opened.
    Calls();
    click (*import, "take.wav");
    click (*import, "notes.txt");
    ui.Run ([&] { import->CloseDialog (0); });
    // Three actions but two calls: the click on the sound and the closing of the dialog each send
    // one, the click on the text file none.
    EXPECT_EQ (Calls(), Lines ({ "DT_AUDIO_FILE_SOUND DF_AUDITION - str:" + take + " -",
                                             "DT_AUDIO_FILE_SOUND DF_AUDITION - str: -" }));

    auto* wavOnly = Show ([&] { return new BigFileBrowserDialog ("Wav", 1, fixture.root, "*.wav", "Audio Files", {}, false); });
    auto* mixdown = Show ([&] { return new MixdownSongDialog ("Mixdown", 4, fixture.root, ".wav", "Audio File", "Song Mixdown.wav"); });
    // Both dialogs are open now, and neither may send anything when the same sound is clicked.
    Calls();
    click (*wavOnly, "take.wav");
    click (*mixdown, "take.wav");
    EXPECT_EQ (Calls(), juce::StringArray());
    ui.Run ([&] {
        // With no loop set, the whole song is the default choice.
        EXPECT_TRUE (mixdown->IsEntireSong());
        EXPECT_FALSE (mixdown->GetLoopRegionToggle().getToggleState());
    });
}

namespace
{
/** Timeline imports of three takes into a song with one audio track, selected. */
class TimelineImports : public FileDialogs
{
protected:
    /** Writes the takes and makes the song; answers its number of tracks. */
    int PrepareTakes()
    {
        for (const auto& name : takes)
            FileFixture::WriteSine (fixture.root.getChildFile (name + ".wav"), 220.0);
        int size = 0;
        // The song comes first, as the track is added to it. The size is asked last and so
        // includes that track, which lets the tests check the difference an import makes.
        ui.Run ([&] {
            ui.GetServer().AddSong ("Song");
            CallServer (DT_TRACK, DF_ADD, ServerValue::FromString (juce::String()), ServerValue::FromInt (3));
            size = CallServerDirect (DT_TRACK, DF_LIST_SIZE).GetInt();
        });
        return size;
    }

    /** Selects the three takes in an import dialog and confirms; answers them in the dialog's order. */
    juce::StringArray ImportTakes()
    {
        auto* import = Show ([&] { return new BigLoadFileDialog (DT_AUDIO_FILE_SOUND, "Import", 19, fixture.root, "*.wav", "Audio Files", -1, false, false); });
        // The rows exist only after the folder scan; selecting earlier would find nothing.
        WaitForScan (ui, import->GetBrowser());
        juce::StringArray order;
        ui.Run ([&] {
            auto& list = import->GetBrowser().GetContentsList();
            // The folder holds other sounds as well, so rows are picked by name. The last argument
            // keeps the rows already selected, which is how the three add up.
            for (int i = 0; i < list.getNumFiles(); ++i)
                if (takes.contains (list.getFile (i).getFileNameWithoutExtension()))
                    import->GetBrowser().GetFileList().selectRow (i, true, false);
            // Read before Ok, because the dialog must not be used once it has closed. The order is
            // the dialog's, which need not be that of the takes list.
            for (int i = 0; i < import->GetNumSelectedFiles(); ++i)
                order.add (import->GetSelectedFile (i).getFileNameWithoutExtension());
        });
        PressOk (*import);
        ui.GetServer().WaitForJobs();
        return order;
    }

    /** The song's tracks named after a take, in the song's order. */
    juce::StringArray TracksNamedAfterTakes()
    {
        // Tracks with other names are passed over, and without a song the list stays empty.
        juce::StringArray names;
        ui.Run ([&] {
            if (auto* song = GetSong (-1))
                for (int i = 0; i < song->GetCount(); ++i)
                    if (auto* track = song->GetTrack (i); track != nullptr && takes.contains (track->GetName()))
                        names.add (track->GetName());
        });
        return names;
    }

    int TrackCount()
    {
        int size = 0;
        ui.Run ([&] { size = CallServerDirect (DT_TRACK, DF_LIST_SIZE).GetInt(); });
        return size;
    }

    const juce::StringArray takes { "Kick", "Snare", "Hat" };
};
}

TEST_F (TimelineImports, ThreeFilesMakeThreeAudioTracksNamedAfterThem)
{
    const int before = PrepareTakes();
    EXPECT_EQ (ImportTakes().size(), 3);
    ui.Run ([&] { EXPECT_EQ (GetLastAudioImportFolder(), fixture.root); });
    // Two more tracks for three files: the first file goes onto the selected track.
    EXPECT_EQ (TrackCount(), before + 2);
    auto names = TracksNamedAfterTakes();
    // The order does not matter to this test, so it is sorted away.
    names.sort (false);
    EXPECT_EQ (names, Lines ({ "Hat", "Kick", "Snare" }));
}

TEST_F (TimelineImports, WhenNoFurtherTrackCanBeAddedTheImportStopsAndNamesTheFilesLeftOut)
{
    const int before = PrepareTakes();
    // From here on no track can be added: a full song, as far as the import can tell.
    ui.Run ([&] {
        // Registered after PrepareTakes, which needs a working DF_ADD for its own track. The
        // filter limits the blank answer to DT_TRACK; DF_ADD for other targets is left alone.
        ui.GetServer().GetServer().RegisterHandlerForTargets (DF_ADD, [] (int target) { return target == DT_TRACK; },
                                                              [] (int, int, const ServerValue&, const ServerValue&, const ServerValue&) {
                                                                  return ServerValue();
                                                              });
    });
    const auto order = ImportTakes();
    // Has to stop the test when it fails, since the lines below index the second and third entry.
    ASSERT_EQ (order.size(), 3);

    // The first file went onto the selected track; the other two are named, not lost in it.
    EXPECT_EQ (Stack(), Lines ({ "Warning" }));
    EXPECT_EQ (TopMessage(), "No track could be added for " + order[1] + ".wav, " + order[2] + ".wav");
    // Nothing was added, and the first file's name on a track shows that it was still imported.
    EXPECT_EQ (TrackCount(), before);
    EXPECT_EQ (TracksNamedAfterTakes(), Lines ({ order[0] }));
}

TEST_F (FileDialogs, AClipViewImportStopsAtTheFirstUsedSlot)
{
    ui.Run ([&] {
        ui.GetServer().AddSong ("Song");
        CallServer (DT_SONG, DF_SHOW_CLIP_VIEW, {}, ServerValue::FromBool (true));
    });
    ui.AddTestHandlers ({ DF_IS_SLOT_USED, DF_LOAD, DF_SELECT });
    // Slot 2 is selected and every slot asked about answers that it is used.
    ui.SetState (DT_PATTERN, DF_SELECT, ServerValue::FromInt (2));
    ui.SetState (DT_PATTERN, DF_IS_SLOT_USED, ServerValue::FromBool (true));
    // A second sound next to take.wav, so that there is a file left over to be held back.
    FileFixture::WriteSine (fixture.root.getChildFile ("other.wav"), 110.0);
    auto* import = Show ([&] { return new BigLoadFileDialog (DT_AUDIO_FILE_SOUND, "Import", 19, fixture.root, "*.wav", "Audio Files", -1, false, false); });
    WaitForScan (ui, import->GetBrowser());
    ui.Run ([&] {
        auto& list = import->GetBrowser().GetContentsList();
        for (int i = 0; i < list.getNumFiles(); ++i)
            if (list.getFile (i).existsAsFile())
                import->GetBrowser().GetFileList().selectRow (i, true, false);
    });
    Calls();
    juce::String first;
    // The path is read while the dialog is certainly open; closing with 1 stands for Ok.
    ui.Run ([&] { first = import->GetSelectedFile (0).getFullPathName(); import->CloseDialog (1); });
    // The first file loads without a question. For the second the import asks for the selected
    // slot, 2, and then about slot 3; that one is used, so no second DF_LOAD follows.
    EXPECT_EQ (Calls(), Lines ({ "DT_AUDIO_FILE_SOUND DF_LOAD str:" + first + " - -",
                                             "DT_PATTERN DF_SELECT - - -", "DT_PATTERN DF_IS_SLOT_USED int:3 - -",
                                             "DT_AUDIO_FILE_SOUND DF_AUDITION - str: -" }));
}

TEST_F (FileDialogs, ADrumSampleLoadAddsAPadFirstWhenAskedAndOtherKindsFallBackToTheSong)
{
    ui.AddTestHandlers ({ DF_ADD, DF_LOAD });
    const auto take = fixture.root.getChildFile ("take.wav").getFullPathName();
    const auto song = fixture.root.getChildFile ("song.song").getFullPathName();
    struct Case { int kind; const char* name; bool addFirst; juce::StringArray calls; };
    // A pad is added before the load in the first case and not in the second. The 5 given to the
    // dialog travels with the drum sounds but not with the kit. The third case sends the same file
    // to DT_DRUM_KIT and then to DT_SONG.
    const Case cases[] = {
        { DT_DRUM_AUDIO_FILE_SOUND, "take.wav", true,
          Lines ({ "DT_DRUM_SOUND DF_ADD - - -", "DT_DRUM_AUDIO_FILE_SOUND DF_LOAD str:" + take + " - int:5" }) },
        { DT_DRUM_AUDIO_FILE_SOUND, "take.wav", false, Lines ({ "DT_DRUM_AUDIO_FILE_SOUND DF_LOAD str:" + take + " - int:5" }) },
        { DT_DRUM_KIT, "song.song", false, Lines ({ "DT_DRUM_KIT DF_LOAD str:" + song + " - -", "DT_SONG DF_LOAD str:" + song + " - -" }) },
    };
    for (const auto& c : cases)
    {
        auto* load = Show ([&] { return new BigLoadFileDialog (c.kind, "Load", 3, fixture.root, "*", "Files", 5, c.addFirst, false); });
        ui.Run ([&] { load->GetBrowser().GetNameBox().SetText (c.name, true); });
        Calls();
        PressOk (*load);
        auto calls = Calls();
        // The preview call sent on closing is not the subject here.
        calls.removeString ("DT_AUDIO_FILE_SOUND DF_AUDITION - str: -");
        EXPECT_EQ (calls, c.calls) << c.kind;
    }
    EXPECT_EQ (GetLastAudioImportFolder(), fixture.root);
}

TEST_F (FileDialogs, TheMixdownDialogFollowsTheLoopAndHidesItsChoiceInTheClipView)
{
    ui.AddTestHandlers ({ DF_LOOP });
    // Set before the dialog is made, which takes its first choice from the loop.
    ui.SetState (DT_SONG, DF_LOOP, ServerValue::FromBool (true));
    auto* looped = Show ([&] { return new MixdownSongDialog ("Mixdown", 4, fixture.root, ".wav", "Audio File", "Song Mixdown.wav"); });
    ui.Run ([&] {
        EXPECT_FALSE (looped->IsEntireSong());
        EXPECT_TRUE (looped->GetLoopRegionToggle().getToggleState());
        EXPECT_TRUE (looped->GetEntireSongToggle().isVisible());
        EXPECT_EQ (looped->GetBrowser().GetNameBox().GetText(), "Song Mixdown.wav");
        ui.GetServer().AddSong ("Song");
        CallServer (DT_SONG, DF_SHOW_CLIP_VIEW, {}, ServerValue::FromBool (true));
    });
    // The loop is off again, so the answer "not the entire song" below can come only from the clip
    // view.
    ui.SetState (DT_SONG, DF_LOOP, ServerValue::FromBool (false));
    auto* clips = Show ([&] { return new MixdownSongDialog ("Mixdown", 4, fixture.root, ".wav", "Audio File", "Song Mixdown.wav"); });
    ui.Run ([&] {
        EXPECT_FALSE (clips->GetEntireSongToggle().isVisible());
        EXPECT_FALSE (clips->GetLoopRegionToggle().isVisible());
        EXPECT_FALSE (clips->IsEntireSong());
    });
}

TEST_F (FileDialogs, ASongLandsInAFolderOfItsNameAndAnExistingOneAsksFirst)
{
    ui.Run ([&] { ui.GetServer().AddSong ("Song"); });
    const auto songs = Folder (LibraryFolder::Songs);
    // The folder is made from the name: "My Song" goes to "My Song/My Song.song" below the songs
    // folder.
    const auto file = songs.getChildFile ("My Song/My Song.song");

    // Opens the save dialog and types the name with blanks around it, so every use also checks
    // that they are trimmed.
    const auto open = [&] {
        CommonDialog* dialog = nullptr;
        ui.Run ([&] { dialog = SaveSong(); });
        ui.Flush();
        auto* save = dynamic_cast<SaveDialog*> (dialog);
        EXPECT_NE (save, nullptr);
        ui.Run ([&] { save->GetNameField().SetText ("  My Song ", true); });
        return save;
    };

    auto* save = open();
    ui.Run ([&] {
        EXPECT_EQ (save->GetTitle(), "Save Song");
        EXPECT_EQ (save->GetPrompt(), "Enter the song's name:");
        EXPECT_EQ (save->GetOkButton().getButtonText(), "Save");
        // Still the plain path: the folder named after the song is not part of it at this point.
        EXPECT_EQ (save->GetSaveFile(), songs.getChildFile ("My Song.song"));
    });
    ui.KeyTo (save->GetNameField().GetEditor(), juce::KeyPress (juce::KeyPress::returnKey));
    ui.GetServer().WaitForJobs();
    EXPECT_TRUE (file.existsAsFile());
    // On Linux a backslash is an ordinary character, so a path joined with one would show up as an
    // odd file name.
    for (const auto& f : songs.findChildFiles (juce::File::findFilesAndDirectories, true))
        EXPECT_FALSE (f.getFileName().containsChar ('\\')) << f.getFullPathName();
    ui.Run ([&] { EXPECT_FALSE (GetSong (-1)->IsReadOnly()); });

    // Again: the question, "No" keeps the dialog, "Yes" saves over the song.
    file.replaceWithText ("stale");
    save = open();
    PressOk (*save);
    EXPECT_EQ (Stack(), Lines ({ "Save Song", "Song already exists" }));
    EXPECT_EQ (TopMessage(), "The song \"My Song\" already exists.\n\nDo you want to overwrite it?");
    ui.Run ([&] {
        EXPECT_EQ (Top().GetOkButton().getButtonText(), "Yes");
        EXPECT_EQ (Top().GetCancelButton().getButtonText(), "No");
        Top().GetCancelButton().triggerClick();
    });
    ui.Flush();
    EXPECT_EQ (Stack(), Lines ({ "Save Song" }));
    EXPECT_EQ (file.loadFileAsString(), "stale");
    // "No" closed just the question, so the same dialog can ask again, and the Ok on top of it is
    // the "Yes".
    PressOk (*save);
    PressOk (Top());
    ui.GetServer().WaitForJobs();
    EXPECT_EQ (Stack().size(), 0);
    EXPECT_NE (file.loadFileAsString(), "stale");
}

TEST_F (FileDialogs, AnExistingTemplateOrDrumKitIsRefusedWithoutAChoice)
{
    const auto templates = Folder (LibraryFolder::Templates);
    // create() makes the missing folder too. A template sits in a folder of its name, whereas a
    // drum kit is a bare file; both must be recognised as taken.
    templates.getChildFile ("Base/Base.song").create();
    const auto kits = Folder (LibraryFolder::DrumKits);
    kits.getChildFile ("Rock.drumkit").replaceWithText ("kit");

    struct Case { juce::File folder; const char* extension; int kind; bool isTemplate; const char* name; const char* title; const char* message; };
    // The last case has no message of its own and is checked against the shared text about illegal
    // characters.
    const Case cases[] = {
        { templates, ".song", DT_SONG, true, "Base", "Template already exists", "The template \"Base\" already exists.\n\nPlease choose a different name." },
        { kits, ".drumkit", DT_DRUM_KIT, false, "Rock", "Drum kit already exists", "The drum kit \"Rock\" already exists.\n\nPlease choose a different name." },
        { kits, ".drumkit", DT_DRUM_KIT, false, "Ro?ck", "Invalid Name", nullptr },
    };
    for (const auto& c : cases)
    {
        CommonDialog* dialog = nullptr;
        // The prompt and title given are those of a template in every case; the check below shows
        // that a drum kit gets its own instead.
        ui.Run ([&] { dialog = ShowSaveDialog (c.extension, "Enter the song template's name:", "Save Song Template", c.folder, c.kind, {}, 0, c.isTemplate); });
        ui.Flush();
        auto* save = dynamic_cast<SaveDialog*> (dialog);
        ASSERT_NE (save, nullptr);
        if (c.kind == DT_DRUM_KIT)
            ui.Run ([&] { EXPECT_EQ (save->GetTitle(), "Save Drum Kit"); EXPECT_EQ (save->GetPrompt(), "Enter the drum kit's name:"); });
        ui.Run ([&] { save->GetNameField().SetText (c.name, true); });
        PressOk (*save);
        EXPECT_EQ (Top().GetTitle(), c.title) << c.name;
        EXPECT_EQ (TopMessage(), c.message != nullptr ? juce::String (c.message) : "The name \"" + juce::String (c.name) + "\" " + illegalTail);
        // The save dialog with one notice above it, and no choice to overwrite.
        EXPECT_EQ (Stack().size(), 2);
        ui.Run ([&] { EXPECT_FALSE (save->IsFinished()); ui.GetDialogs().CloseAllDialogs(); });
        ui.Flush();
    }
    // Pins the length of the text, so that a character lost or added in the list is noticed.
    EXPECT_EQ (illegalTail.length(), 83);
    EXPECT_EQ (kits.getChildFile ("Rock.drumkit").loadFileAsString(), "kit");
}

TEST_F (FileDialogs, ABlankNameCannotBeSaved)
{
    CommonDialog* dialog = nullptr;
    ui.Run ([&] { dialog = SaveSong(); });
    ui.Flush();
    auto* save = dynamic_cast<SaveDialog*> (dialog);
    ASSERT_NE (save, nullptr);
    ui.Run ([&] {
        EXPECT_FALSE (save->GetOkButton().isEnabled());
        // Blanks count as no name at all, so the button stays off.
        save->GetNameField().SetText ("   ", true);
        EXPECT_FALSE (save->GetOkButton().isEnabled());
    });
    // Return must not get round the disabled button.
    ui.KeyTo (save->GetNameField().GetEditor(), juce::KeyPress (juce::KeyPress::returnKey));
    ui.Run ([&] {
        EXPECT_FALSE (save->IsFinished());
        save->GetNameField().SetText (" Good ", true);
    });
    ui.Flush();
    ui.Run ([&] {
        EXPECT_TRUE (save->GetOkButton().isEnabled());
        // The name is handed out without the blanks typed around it.
        EXPECT_EQ (save->GetName(), "Good");
    });
}

TEST_F (FileDialogs, WhileRecordingEverySaveOpensOnlyTheWarning)
{
    ui.AddTestHandlers ({ DF_RECORD });
    ui.SetState (DT_SONG, DF_RECORD, ServerValue::FromBool (true));
    for (int kind : { DT_SONG, DT_FXP, DT_FXB, DT_DRUM_KIT, DT_TRACK, DT_PATTERN, DT_STREAM_PROCESSOR })
    {
        // The answer is not used: what matters is that the warning stands alone on the stack, with
        // no save dialog below it.
        ui.Run ([&] { ShowSaveDialog (".x", "Files", "Save", fixture.root, kind, "n", 0, false); });
        ui.Flush();
        EXPECT_EQ (Stack(), Lines ({ "Warning" })) << kind;
        EXPECT_EQ (TopMessage(), "Cannot save while recording");
        ui.Run ([this] { ui.GetDialogs().CloseAllDialogs(); });
        ui.Flush();
    }
    ui.SetState (DT_SONG, DF_RECORD, ServerValue::FromBool (false));
    // Recording is off first, so it cannot be the cause: for DT_RACK there is no dialog and no
    // warning either.
    ui.Run ([&] { EXPECT_EQ (ShowSaveDialog (".x", "Files", "Save", fixture.root, DT_RACK, "n", 0, false), nullptr); });
    ui.Flush();
    EXPECT_EQ (Stack().size(), 0);
}

TEST_F (FileDialogs, ExportsOpenABrowserInTheirFolderAndSendTheSave)
{
    // With these handled by the test, the dialogs get their names and types from the states set
    // here, and a save is recorded rather than carried out.
    ui.AddTestHandlers ({ DF_SAVE, DF_NAME, DF_TYPE, DF_GENERATOR_INDEX });
    ui.SetState (DT_TRACK, DF_NAME, ServerValue::FromString ("Bass"));
    ui.SetState (DT_PATTERN, DF_NAME, ServerValue::FromString ("Verse"));
    ui.SetState (DT_STREAM_PROCESSOR, DF_NAME, ServerValue::FromString ("Echo"));
    ui.SetState (DT_STREAM_PROCESSOR, DF_GENERATOR_INDEX, ServerValue::FromInt (2));

    // A typeTarget of 0 means that the case has no type to set first.
    struct Case { std::function<CommonDialog*()> open; int type; int typeTarget; const char* title; LibraryFolder folder; const char* file; const char* kind; };
    // One function serves two kinds: the type answered by the server decides the extension, so
    // "Bass" becomes Bass.track for 1 and Bass.audiotrack for 2.
    const Case cases[] = {
        { ShowExportTrackDialog, 1, DT_TRACK, "Export Track", LibraryFolder::Tracks, "Bass.track", "DT_TRACK" },
        { ShowExportTrackDialog, 2, DT_TRACK, "Export Track", LibraryFolder::Tracks, "Bass.audiotrack", "DT_TRACK" },
        { ShowExportPatternDialog, 4, DT_PATTERN, "Export MIDI Pattern", LibraryFolder::MIDIPatterns, "Verse.midipattern", "DT_PATTERN" },
        { ShowExportPatternDialog, 2, DT_PATTERN, "Export Audio Pattern", LibraryFolder::AudioPatterns, "Verse.audiopattern", "DT_PATTERN" },
        { [] { return ShowExportProcessorDialog (2); }, 0, 0, "Export Generator", LibraryFolder::Generators, "Echo.generator", "DT_STREAM_PROCESSOR" },
        { [] { return ShowExportProcessorDialog (1); }, 0, 0, "Export Midi Effect", LibraryFolder::MidiEffects, "Echo.midifx", "DT_STREAM_PROCESSOR" },
        { [] { return ShowExportProcessorDialog (3); }, 0, 0, "Export Audio Effect", LibraryFolder::AudioEffects, "Echo.audiofx", "DT_STREAM_PROCESSOR" },
    };
    for (const auto& c : cases)
    {
        // Set before the dialog opens, since title, folder and file name all have to be settled by
        // then.
        if (c.typeTarget != 0)
            ui.SetState (c.typeTarget, DF_TYPE, ServerValue::FromInt (c.type));
        CommonDialog* dialog = nullptr;
        ui.Run ([&] { dialog = c.open(); });
        ui.Flush();
        auto* browser = dynamic_cast<BigSaveFileDialog*> (dialog);
        ASSERT_NE (browser, nullptr) << c.title;
        ui.Run ([&] {
            EXPECT_EQ (browser->GetTitle(), c.title);
            EXPECT_EQ (browser->GetBrowser().GetRoot(), Folder (c.folder));
        });
        // Clears the questions asked while opening. Others may still accompany the save, so the
        // check below looks for one line and not for the whole list.
        Calls();
        PressOk (*browser);
        EXPECT_TRUE (Calls().contains (juce::String (c.kind) + " DF_SAVE - str:" + Folder (c.folder).getChildFile (c.file).getFullPathName() + " -"))
            << c.title;
    }
}

TEST_F (FileDialogs, ATrackExportWritesTheSelectedTrackThroughTheServersOwnSave)
{
    struct Case { const char* name; int type; const char* extension; };
    const Case cases[] = { { "Bass", TrackData::instrumentKind, ".track" }, { "Vocal", TrackData::audioKind, ".audiotrack" } };
    SongData* song = nullptr;
    ui.Run ([&] { song = ui.GetServer().AddSong ("Song"); });
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.extension);
        ui.Run ([&] {
            auto* track = ui.GetServer().AddTrack (song, c.name);
            // The track's type and the selection are written straight into the model, so the
            // server's lock is held for them. AddTrack comes before it.
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            track->SetType (c.type);
            song->SetSelectedChild (song->IndexOfChild (track));
        });
        // A track document lives in a folder of its own name, as a song does, under its own
        // extension.
        const juce::String fileName = juce::String (c.name) + c.extension;
        const auto file = Folder (LibraryFolder::Tracks).getChildFile (juce::String (c.name) + "/" + fileName);
        // Absent beforehand, so its existence later proves that this export wrote it.
        ASSERT_FALSE (file.exists());
        CommonDialog* dialog = nullptr;
        ui.Run ([&] { dialog = ShowExportTrackDialog(); });
        ui.Flush();
        ASSERT_NE (dynamic_cast<BigSaveFileDialog*> (dialog), nullptr);
        PressOk (*dialog);
        ui.GetServer().WaitForJobs();
        EXPECT_EQ (Stack().size(), 0);
        EXPECT_TRUE (file.existsAsFile());
        EXPECT_TRUE (file.loadFileAsString().contains ("\"" + juce::String (c.name) + "\"")) << "the track by its name";

        // Exported again under its file name, the file in its folder is the one that would be
        // replaced: asked first. (The bare name is now its folder, which a save enters.)
        ASSERT_TRUE (file.replaceWithText ("<track version=\"4\" name=\"Old\"/>"));
        ui.Run ([&] { dialog = ShowExportTrackDialog(); });
        ui.Flush();
        auto* save = dynamic_cast<BigSaveFileDialog*> (dialog);
        ASSERT_NE (save, nullptr);
        // The full file name, extension included, leads to the file in the track's folder.
        TypeAndConfirm (*save, fileName);
        EXPECT_EQ (Stack(), Lines ({ "Export Track", "File already exists" }));
        EXPECT_TRUE (file.loadFileAsString().contains ("Old")) << "nothing written before the answer";
        // The question is on top, so this Ok is the permission to replace.
        PressOk (Top());
        ui.GetServer().WaitForJobs();
        EXPECT_EQ (Stack().size(), 0);
        EXPECT_TRUE (file.loadFileAsString().contains ("\"" + juce::String (c.name) + "\"")) << "replaced after the answer";
    }
}

TEST_F (FileDialogs, CancelClearsTheMainMenusPendingSaveThenContinue)
{
    // The flag starts set in both passes. Cancel must clear it, while Return, which here meets a
    // dialog without a name, must leave it alone.
    for (bool cancel : { true, false })
    {
        SetContinueAfterSave (true);
        CommonDialog* dialog = nullptr;
        ui.Run ([&] { dialog = SaveSong(); });
        ui.Flush();
        ui.Run ([&] {
            if (cancel)
                dialog->GetCancelButton().triggerClick();
            else
                dialog->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        });
        ui.Flush();
        EXPECT_EQ (GetContinueAfterSave(), ! cancel);
        // The Return pass may leave its dialog open, so the stack is emptied for both.
        ui.Run ([this] { ui.GetDialogs().CloseAllDialogs(); });
        ui.Flush();
    }
}

TEST_F (FileDialogs, TheSaveDialogMatchesItsGolden)
{
    CommonDialog* dialog = nullptr;
    ui.Run ([&] { dialog = SaveSong(); });
    ui.Flush();
    ui.Run ([&] {
        auto& field = static_cast<SaveDialog*> (dialog)->GetNameField();
        field.SetText ("My Song", true);
        // The caret blinks.
        field.GetEditor().setCaretVisible (false);
    });
    ui.Flush();
    ui.Run ([&] {
        // Unfocused, as the golden was drawn: whether the window has the X focus varies, and a
        // focused field selects its text.
        juce::Component::unfocusAllComponents();
        // Focus may already have selected the text, and that selection can outlast the focus, so
        // it is cleared as well.
        static_cast<SaveDialog*> (dialog)->GetNameField().GetEditor().setHighlightedRegion ({});
        // The whole window content is compared, not the dialog alone, so its place and
        // surroundings count too.
        EXPECT_TRUE (UiHarness::MatchesGolden (ui.GetContent(), "save_dialog"));
    });
}
