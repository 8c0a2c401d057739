#pragma once

#include "tests/ui/UiHarness.h"

#include "model/SongData.h"
#include "ui/CommonDialog.h"
#include "ui/DialogStack.h"

/** Dialogs made on the message thread as the program makes them, shown through the harness's
    real dialog stack, with this fixture as their listener: each result is written among the
    calls as "finished N" (or what Finished adds). */
class DialogFixture : public ::testing::Test,
                      public ModalDialogListener
{
protected:
    void TearDown() override
    {
        ui.Run ([this] { ui.GetDialogs().CloseAllDialogs(); });
        ui.Flush();
    }

    void DialogFinished (CommonDialog* dialog, int result) override
    {
        ui.Note (("finished " + juce::String (result) + " " + Finished (*dialog)).trimEnd());
    }
    virtual juce::String Finished (CommonDialog&) { return {}; }

    template <typename T, typename... Args>
    T* Show (Args... args)
    {
        T* dialog = nullptr;
        ui.Run ([&] {
            dialog = new T (args...);
            dialog->SetDialogListener (this);
            ShowDialog (dialog);
        });
        ui.Flush();
        return dialog;
    }

    void ShowMade (CommonDialog* dialog)
    {
        ui.Run ([&] { dialog->SetDialogListener (this); ShowDialog (dialog); });
        ui.Flush();
    }

    /** A click on a button that closes its dialog (the harness's click allows for that). */
    void ClickClosing (juce::Component& button) { ui.Click (button, { 5, 5 }); }

    /** A song with the tracks, made the current song. */
    SongData* MakeSong (const juce::String& name, std::initializer_list<const char*> tracks)
    {
        SongData* song = nullptr;
        ui.Run ([&] {
            auto& harness = ui.GetServer();
            song = harness.AddSong (name);
            for (auto* track : tracks)
                harness.AddTrack (song, track);
            const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
            harness.GetSet().SetCurrentSong (song);
        });
        ui.TakeCalls();
        return song;
    }

    int StackSize()
    {
        int size = 0;
        ui.Run ([&] { size = ui.GetDialogs().GetSize(); });
        return size;
    }

    /** The calls since last asked, without the stack's hooks and the keyboard question every
        layout asks. */
    juce::StringArray Take()
    {
        juce::StringArray kept;
        for (const auto& l : ui.TakeCalls())
            if (! l.startsWith ("hook") && l != "DT_GLOBAL DF_ONSCREEN_QWERTY_MODE - - -" && Keeps (l))
                kept.add (l);
        return kept;
    }
    virtual bool Keeps (const juce::String&) { return true; }

    UiHarness ui;
};
