// The About dialog: its version line; static without its own sounds (in a library without the
// About folder, or with only the mini-game's pictures the built skin draws) or without an audio
// track, leaving the song alone; with assets the test writes (sine WAVs, drawn sprites) the
// animation's steps driven one by one: the intro sounds, a hero that touches a sprite before its
// lap losing with that sprite's number reported, and a close in mid-game putting the tempo back
// without an undo point and stopping the music.

#include "tests/ui/UiHarness.h"

#include "app/FileHelpers.h"
#include "app/SkinInstaller.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/UndoHistory.h"
#include "ui/AboutDialog.h"
#include "online/client/ClientServer.h"
#include "ui/DialogStack.h"

namespace
{
// Writes a tenth of a second of mono 16-bit sound at half of full scale: 4410 samples at 44100 Hz.
// It returns void because ASSERT_NE needs a void function, and a failed assertion ends only this
// helper, not the calling test.
void WriteSine (const juce::File& file, double frequency)
{
    juce::AudioBuffer<float> buffer (1, 4410);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / 44100.0));
    // A juce::FileOutputStream on an existing file starts writing at its end, so an older WAV has
    // to go first or the new header would land behind it.
    file.deleteFile();
    juce::WavAudioFormat format;
    // The writer takes over the stream, and its destructor at the end of the function closes the
    // file; until then the WAV is not complete for a reader.
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 16, {}, 0));
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

// Writes a 40 by 40 PNG holding a filled circle 36 across, inset by 2 on each side, so the corners
// keep an alpha of 0.
void WriteSprite (const juce::File& file, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, 40, 40, true);
    {
        // The inner scope ends the drawing context before the image is encoded, so what was drawn
        // is complete in the pixels by then.
        juce::Graphics g (image);
        g.setColour (colour);
        g.fillEllipse (2.0f, 2.0f, 36.0f, 36.0f);
    }
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

// Fixture with a song at 96 BPM whose one track is a selected audio track, the state in which the
// dialog may animate once its sounds exist. Auditions are recorded, so playing and stopping sounds
// can be compared as text lines.
class About : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ui.AddTestHandlers ({ DF_ONSCREEN_QWERTY_MODE });
        ui.RecordHandlers ({ DF_AUDITION });
        client.RecordRequestsForTest();
        // The instance is global and does not own the client, which is a member here; TearDown has
        // to clear it before the fixture is destroyed.
        ClientServer::SetInstance (&client);
        song = ui.GetServer().AddSong ("Song");
        track = ui.GetServer().AddTrack (song, "Voice");
        // Held to the end of SetUp, because the track type, the selection and the tempo are model
        // data shared with the server.
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        track->SetType (TrackData::audioKind);
        song->SetSelectedChild (0);
        // 96 differs from the 120 the game sets, so a tempo left alone, changed or put back can
        // each be told apart.
        song->SetBpm (96.0f);
    }

    // Dialogs close first, while the client is still the global instance and the song still
    // exists; only then is the instance cleared.
    void TearDown() override
    {
        ui.Run ([this] { ui.GetDialogs().CloseAllDialogs(); });
        ui.Flush();
        ClientServer::SetInstance (nullptr);
    }

    static juce::File AboutFolder() { return juce::File (GetSkinsDirectory()).getChildFile ("About"); }

    // In place of the folder the built skin installed (the mini-game's pictures, which would be
    // sprites too), exactly the test's own sounds and sprites.
    void WriteAssets (bool withFourth)
    {
        const auto folder = AboutFolder();
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());
        // Each file gets its own pitch, 220 Hz times its number, so 4.wav would be 880 Hz. Leaving
        // out that one file is enough for the dialog to stay static.
        for (int n = 1; n <= 7; ++n)
            if (n != 4 || withFourth)
                WriteSine (folder.getChildFile (juce::String (n) + ".wav"), 220.0 * n);
        // The numbers 1, 3 and 6 have gaps on purpose: a sprite's number and its position in the
        // dialog's list differ, so reporting the wrong one of the two would show.
        WriteSprite (folder.getChildFile ("1.png"), juce::Colours::yellow);
        WriteSprite (folder.getChildFile ("3.png"), juce::Colours::red);
        WriteSprite (folder.getChildFile ("6.png"), juce::Colours::cyan);
    }

    // Creates and shows the dialog in one step on the interface's thread. The manual mode is set
    // before showing, so the animation waits for Step from the start. The returned pointer is
    // borrowed: the tests never delete it, and it must not be used once the dialog has closed.
    AboutDialog* Open (bool manual)
    {
        AboutDialog* dialog = nullptr;
        ui.Run ([&] {
            dialog = new AboutDialog();
            dialog->SetManualSteps (manual);
            ShowDialog (dialog);
        });
        ui.Flush();
        return dialog;
    }

    // Reads the model under the server lock, as the tempo may be changed from another thread.
    double Tempo()
    {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        return song->GetBpm();
    }
    bool CanUndo() { return ui.GetServer().GetServer().GetUndoHistory()->CanUndo(); }

    // Runs all the steps inside one Run call, so a test looks at the dialog only after the last of
    // them.
    void Step (AboutDialog* dialog, int count = 1)
    {
        ui.Run ([&] {
            for (int i = 0; i < count; ++i)
                dialog->Step();
        });
    }

    // Declared first and so destroyed last: the song and track pointers below come from its server
    // and are not deleted here.
    UiHarness ui;
    ClientServer client;
    SongData* song = nullptr;
    TrackData* track = nullptr;
};
}

TEST_F (About, TheVersionLineNamesTheBuildAndThePlatform)
{
    EXPECT_EQ (AboutDialog::GetVersionText(), "Version 3.0.1.6114 (Linux 64-bit)");
    // The text is built anew on each call, so the flag on the global client adds the second line
    // at once.
    client.SetUsingDevServer (true);
    EXPECT_EQ (AboutDialog::GetVersionText(), "Version 3.0.1.6114 (Linux 64-bit)\nDEV Server");
}

TEST_F (About, WithoutItsSoundsOrAnAudioTrackTheDialogIsStaticAndLeavesTheSong)
{
    // With the tempo and transport calls recorded beside the auditions, an empty call list proves
    // that opening and closing sent none of them.
    ui.RecordHandlers ({ DF_BPM, DF_STOP, DF_PLAY });
    enum class Folder { none, builtSkin, ownAssets };
    struct Case { const char* name; Folder folder; bool fourth; int type; };
    // Each case lacks one condition for the animation. The last one has all seven sounds, so only
    // its track type can keep the dialog static.
    const Case cases[] = {
        { "a library without the folder", Folder::none, false, TrackData::audioKind },
        { "the built skin: the game's pictures, no sounds of the box", Folder::builtSkin, false, TrackData::audioKind },
        { "4.wav missing", Folder::ownAssets, false, TrackData::audioKind },
        { "an instrument track", Folder::ownAssets, true, TrackData::instrumentKind },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Clears what the previous case left, since sounds surviving from it would change the
        // result of the next.
        AboutFolder().deleteRecursively();
        if (c.folder == Folder::builtSkin)
        {
            InstallMissingSkinFiles (GetBinaryDirectory().getChildFile ("content/Skins"), juce::File (GetSkinsDirectory()));
            ASSERT_TRUE (HasMiniGameAssets());
        }
        if (c.folder == Folder::ownAssets)
            WriteAssets (c.fourth);
        {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            track->SetType (c.type);
        }
        // Opened without manual steps, so a dialog that wrongly animated would run on its own
        // timer.
        auto* dialog = Open (false);
        ui.Run ([&] {
            EXPECT_FALSE (dialog->IsAnimated());
            EXPECT_TRUE (dialog->GetCancelButton().isVisible());
            EXPECT_EQ (dialog->GetCancelButton().getButtonText(), "Close");
            EXPECT_FALSE (dialog->GetOkButton().isVisible());
            EXPECT_FALSE (dialog->GetMiniGameButton().isVisible());
            EXPECT_EQ (dialog->GetVersionLabel().getText(), "Version 3.0.1.6114 (Linux 64-bit)");
        });
        EXPECT_EQ (ui.TakeServerCalls(), juce::StringArray()) << "no stop, no tempo";
        EXPECT_EQ (Tempo(), 96.0);
        ui.ClickClosing (dialog->GetCancelButton(), { 5, 5 });
        ui.Flush();
        EXPECT_EQ (ui.TakeServerCalls(), juce::StringArray());
    }
}

// A juce::Label squeezes text that is too wide instead of overflowing, which is easy to miss on
// screen; so the natural size of the text is measured against the label's area inside its border.
TEST_F (About, EveryLineOfTheTextsFitsItsLabelUnsqueezed)
{
    auto* dialog = Open (false);
    ui.Run ([&] {
        for (auto* label : { &dialog->GetVersionLabel(), &dialog->GetCreditsLabel(), &dialog->GetNoticeLabel() })
        {
            const auto font = label->getFont();
            const auto area = label->getBorderSize().subtractedFrom (label->getLocalBounds());
            juce::StringArray lines;
            lines.addLines (label->getText());
            // The height is the number of lines times the font height, with half a pixel allowed
            // for rounding.
            EXPECT_LE ((float) lines.size() * font.getHeight(), (float) area.getHeight() + 0.5f) << label->getText();
            for (const auto& line : lines)
                EXPECT_LE (font.getStringWidthFloat (line), (float) area.getWidth()) << line;
        }
        EXPECT_EQ (dialog->GetNoticeLabel().getText().upToFirstOccurrenceOf ("\n", false, false), "Copyright (c) The Tinderbolt authors.");
        juce::StringArray notice;
        notice.addLines (dialog->GetNoticeLabel().getText());
        EXPECT_EQ (notice.size(), 3) << "the legal notice is three lines";
    });
}

TEST_F (About, TheStaticDialogMatchesItsGolden)
{
    // The golden shows the dialog with the installed pictures present, so a missing folder is
    // reported here rather than as a picture that differs.
    ASSERT_TRUE (HasMiniGameAssets()) << "as a fresh build installs the skin";
    auto* dialog = Open (false);
    ui.Run ([&] { EXPECT_TRUE (UiHarness::MatchesGolden (*dialog, "about_static")); });
}

TEST_F (About, AHeroTouchingASpriteBeforeItsLapLosesAndTheResultCarriesThatSpritesNumber)
{
    WriteAssets (true);
    // Taken before opening, so the later comparison shows only what the dialog itself added to the
    // history.
    const bool couldUndo = CanUndo();
    auto* dialog = Open (true);
    const auto about = juce::File (GetSkinsDirectory()).getChildFile ("About");
    ui.Run ([&] {
        ASSERT_TRUE (dialog->IsAnimated());
        auto& sprites = dialog->GetSprites();
        // A failed ASSERT inside a lambda leaves only the lambda; the test goes on after the Run
        // call.
        ASSERT_EQ (sprites.size(), 3u);
        EXPECT_EQ (sprites[0].number, 1) << "the hero stays first";
        EXPECT_EQ (sprites[0].kind, 1);
        EXPECT_EQ (sprites[1].kind, 2);
        // The interval tells how far the sequence has come: 10000 before the first step, 4000
        // after it and 50 once the game moves.
        EXPECT_EQ (dialog->GetNextInterval(), 10000);
        EXPECT_EQ (dialog->GetSavedTempo(), 96.0);
    });
    EXPECT_EQ (Tempo(), 120.0);
    EXPECT_EQ (CanUndo(), couldUndo) << "the game's tempo is no undo point";

    Step (dialog);
    ui.Run ([&] {
        EXPECT_FALSE (dialog->GetCancelButton().isVisible());
        EXPECT_TRUE (dialog->GetSprites()[1].view->isVisible());
        EXPECT_EQ (dialog->GetNextInterval(), 4000);
    });
    Step (dialog);
    // Builds the recorded line for a sound being started; the same line with an empty path, as in
    // the two constants below, is a stop.
    const auto play = [&about] (const juce::String& player, int n) {
        return player + " DF_AUDITION - str:" + about.getChildFile (juce::String (n) + ".wav").getFullPathName() + " -";
    };
    const juce::String stopGlobal ("DT_GLOBAL DF_AUDITION - str: -"), stopFile ("DT_AUDIO_FILE_SOUND DF_AUDITION - str: -");
    // Holds all auditions since the dialog opened, in order: the first sound, its stop, then the
    // second sound on the other player, which goes on during the game.
    EXPECT_EQ (ui.TakeServerCalls(), juce::StringArray (play ("DT_GLOBAL", 1), stopGlobal, play ("DT_AUDIO_FILE_SOUND", 2)));

    // The slower sprite waits on the hero's way along the bottom, the other far away.
    int number = 0;
    ui.Run ([&] {
        auto& sprites = dialog->GetSprites();
        auto& hero = *sprites[0].view;
        auto& blocker = sprites[1];
        number = blocker.number;
        blocker.dx = blocker.dy = 0;
        // The hero covers its speed in each step. With a speed of 5 and a right edge at 50 the
        // blocker stands at 65: three steps bring the edges together at 65, and the fourth, at 70,
        // overlaps.
        blocker.view->setTopLeftPosition (hero.getRight() + 3 * sprites[0].speed, hero.getY());
        sprites[2].dx = sprites[2].dy = 0;
        sprites[2].view->setTopLeftPosition (dialog->getWidth() / 2, 20);
        EXPECT_EQ (dialog->GetNextInterval(), 50);
    });
    Step (dialog, 3);
    ui.Run ([&] { EXPECT_EQ (dialog->GetTick(), 5) << "three steps short of it"; });
    Step (dialog);
    ui.Run ([&] {
        // A touch moves the counter on to 1999 rather than to 6. With no bounces and no power-up
        // yet the hero is the one that loses.
        EXPECT_EQ (dialog->GetTick(), 1999);
        EXPECT_EQ (dialog->GetSprites()[0].bounces, 0) << "before its first lap";
        EXPECT_FALSE (dialog->GetSprites()[0].poweredUp);
    });
    // The request is sent on the step of the touch itself, before the losing tune, and carries the
    // blocker's number rather than its index.
    EXPECT_EQ (client.TakeRequests(), juce::StringArray ("13 " + juce::String (number) + "|||"));

    // Game over: the losing tune, the hero's half turn, then the buttons.
    ui.TakeServerCalls();
    Step (dialog);
    EXPECT_EQ (ui.TakeServerCalls(), juce::StringArray (stopFile, play ("DT_GLOBAL", 3)));
    Step (dialog, 15);
    // After one step for the tune and fifteen for the turn the hero is still transformed; the next
    // step brings the buttons back and the interval down to 0.
    ui.Run ([&] { EXPECT_TRUE (dialog->GetSprites()[0].view->isTransformed()); });
    Step (dialog);
    ui.Run ([&] {
        EXPECT_TRUE (dialog->GetCancelButton().isVisible());
        EXPECT_TRUE (dialog->GetOkButton().isVisible());
        EXPECT_EQ (dialog->GetOkButton().getButtonText(), "Replay");
        EXPECT_EQ (dialog->GetNextInterval(), 0);
    });
    EXPECT_EQ (ui.TakeServerCalls(), juce::StringArray (stopGlobal));
    // The result went out once; ending the animation must not send it again.
    EXPECT_EQ (client.TakeRequests(), juce::StringArray());
}

TEST_F (About, ClosingMidGameRestoresTheTempoWithoutAnUndoPointAndStopsTheMusic)
{
    WriteAssets (true);
    const bool couldUndo = CanUndo();
    ASSERT_FALSE (couldUndo) << "nothing to undo yet, so a recorded tempo change would show";
    auto* dialog = Open (true);
    // Two steps of intro and two of play, which leaves the second sound running and the tempo at
    // the game's 120.
    Step (dialog, 4);
    EXPECT_EQ (Tempo(), 120.0);
    // Drops the intro's lines, so the list checked below holds only what closing sends.
    ui.TakeServerCalls();
    ui.Run ([&] { dialog->CloseDialog (0); });
    ui.Flush();
    ui.Run ([&] { EXPECT_EQ (ui.GetDialogs().GetSize(), 0); });
    // Only the player with the running music is stopped; the other one was already stopped during
    // the intro.
    EXPECT_EQ (ui.TakeServerCalls(), juce::StringArray ("DT_AUDIO_FILE_SOUND DF_AUDITION - str: -"));
    EXPECT_EQ (Tempo(), 96.0);
    EXPECT_EQ (CanUndo(), couldUndo);
}
