#pragma once

#include "tests/ui/UiHarness.h"
#include "tests/common/TestSupport.h"

#include "app/CustomMessage.h"
#include "app/FileHelpers.h"
#include "game/HighScoreLists.h"
#include "game/HighScoreService.h"
#include "game/TinderInvaders.h"
#include "game/TinderInvadersGameScreen.h"
#include "game/TinderInvadersScoresScreen.h"
#include "server/DataTypes.h"
#include "ui/CommonDialog.h"
#include "ui/DialogStack.h"

/** The service's side of the high scores for the tests: requests are written down, and a
    scripted reply (or none) is handed in as the web-service client does, from a thread of its
    own when asked to. */
class FakeHighScores : public HighScoreService
{
public:
    void GetHighScores() override { Answer ("32"); }
    void RecordResult (int level, int score) override { Answer ("33 " + juce::String (level) + " " + juce::String (score)); }
    int GetSessionUserId() const override { return userId; }

    void Answer (const juce::String& request)
    {
        {
            const juce::ScopedLock sl (lock);
            requests.add (request);
        }
        if (! session)
            return;
        auto deliver = [text = reply] {
            auto xml = text.isNotEmpty() ? juce::parseXML (text) : nullptr;
            HighScoreLists::Deliver (xml.get());
        };
        if (onThread)
            threads.push_back (std::make_unique<std::thread> (deliver));
        else
            deliver();
    }

    juce::StringArray TakeRequests()
    {
        const juce::ScopedLock sl (lock);
        auto taken = requests;
        requests.clear();
        return taken;
    }

    void Join()
    {
        for (auto& t : threads)
            t->join();
        threads.clear();
    }

    ~FakeHighScores() override { Join(); }

    /** A reply of count rows, row k scoring 1000 × (count − k) for user 100 + k. */
    static juce::String Reply (int count, const juce::String& extraRows = {})
    {
        juce::String rows;
        for (int k = 0; k < count; ++k)
            rows << "<Row><Rank>" << (k + 1) << "</Rank><UserID>" << (100 + k) << "</UserID><Level>2</Level><Score>"
                 << (1000 * (count - k)) << "</Score><TimePlayed>2026-01-01</TimePlayed><Email>p" << k
                 << "@x</Email><FirstName>Player " << k << "</FirstName></Row>";
        rows << extraRows;
        return "<Reply><AllScoresCount>" + juce::String (count) + "</AllScoresCount><UserScoresCount>0</UserScoresCount>"
               + "<ALLHighScores>" + rows + "</ALLHighScores></Reply>";
    }

    juce::String reply;
    bool session = true, onThread = false;
    int userId = 5;

private:
    juce::CriticalSection lock;
    juce::StringArray requests;
    std::vector<std::unique_ptr<std::thread>> threads;
};

/** The real dialog in a main-window content 1000 px high, on the real server, with the game's
    pictures, skin images and drum kit written into the skin's About folder. */
class MiniGameFixture : public ::testing::Test
{
protected:
    /** The focus arrives with the X server's answer, which a loaded machine sends late. */
    bool GetsFocus (juce::Component& c)
    {
        return WaitUntil ([&] {
            bool focused = false;
            ui.Run ([&] { focused = c.hasKeyboardFocus (false); });
            return focused;
        }, 5000);
    }

    static constexpr int contentHeight = 1000;

    void SetUp() override
    {
        ui.AddTestHandlers ({ DF_ONSCREEN_QWERTY_MODE });
        ui.Run ([this] { ui.GetContent().setSize (1200, contentHeight); });
        HighScoreService::SetInstance (&service);
        TinderInvaders::SetSeedForTests (1234);
        WriteAssets (AboutFolder());
    }

    void TearDown() override
    {
        ui.Run ([this] { ui.GetDialogs().CloseAllDialogs(); });
        ui.Flush();
        service.Join();
        ui.Flush();
        HighScoreService::SetInstance (nullptr);
        TinderInvaders::SetSeedForTests ({});
    }

    static juce::File AboutFolder() { return juce::File (GetSkinsDirectory()).getChildFile ("About"); }

    static void WritePng (const juce::File& file, int w, int h, juce::Colour colour)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        {
            juce::Graphics g (image);
            g.setColour (colour);
            g.fillRect (image.getBounds().reduced (w > 8 ? 2 : 0, h > 8 ? 2 : 0));
        }
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    /** A 0.1 s burst at the pad's own frequency, so a render shows which pad sounded. */
    static void WriteWav (const juce::File& file, double hz)
    {
        file.deleteFile();
        juce::AudioBuffer<float> buffer (1, 4410);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (0, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / 44100.0));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }

    static void WriteAssets (const juce::File& about)
    {
        ASSERT_TRUE (about.createDirectory());
        const juce::Colour colours[] = { juce::Colours::magenta, juce::Colours::lime, juce::Colours::lime, juce::Colours::lime,
                                         juce::Colours::cyan, juce::Colours::cyan, juce::Colours::yellow, juce::Colours::yellow,
                                         juce::Colours::yellow, juce::Colours::yellow, juce::Colours::orange, juce::Colours::yellow };
        for (int k = 1; k <= 12; ++k)
            WritePng (about.getChildFile (juce::String (k) + ".png"), 40, k == 1 || k == 11 ? 20 : 30, colours[k - 1]);
        WritePng (about.getChildFile ("TILogo.png"), 300, 100, juce::Colours::red);
        WritePng (about.getChildFile ("TI-B.png"), 88, 64, juce::Colours::green);
        WritePng (about.getChildFile ("TI-S.png"), 40, 24, juce::Colours::white);
        WritePng (about.getChildFile ("TI-SE.png"), 40, 24, juce::Colours::red);
        WritePng (about.getChildFile ("TI-PM.png"), 4, 14, juce::Colours::white);
        WritePng (about.getChildFile ("TI-FU.png"), 60, 60, juce::Colours::darkred);
        WritePng (about.getChildFile ("TI-FD.png"), 60, 60, juce::Colours::red);
        for (int k = 1; k <= 3; ++k)
            WritePng (about.getChildFile ("TI-IM" + juce::String (k) + ".png"), 4, 14, juce::Colours::yellow);
        WritePng (about.getChildFile ("TI-IE.png"), 40, 30, juce::Colours::orange);
        WritePng (about.getChildFile ("TI-JS.png"), 40, 40, juce::Colours::grey);

        juce::String kit ("<drumkit name=\"TI\" version=\"1\">");
        for (int pad = 0; pad < 10; ++pad)
        {
            const auto wav = about.getChildFile ("TI-pad" + juce::String (pad) + ".wav");
            WriteWav (wav, 220.0 * (pad + 1));
            kit << "<sound><sample filename=\"" << wav.getFullPathName() << "\"/></sound>";
        }
        kit << "</drumkit>";
        ASSERT_TRUE (about.getChildFile ("TI.drumkit").replaceWithText (kit));
    }

    TinderInvaders* Open()
    {
        TinderInvaders* dialog = nullptr;
        ui.Run ([&] {
            dialog = new TinderInvaders();
            ShowDialog (dialog);
        });
        ui.Flush();
        return dialog;
    }

    /** The offline device capturing seconds of output, a song with a track of the user's, and the
        dialog open on it with its drum track selected, after a few blocks have run. */
    TinderInvaders* OpenOnTheOfflineDevice (double captureSeconds)
    {
        auto settings = ServerHarness::CapturingDevice (captureSeconds);
        if (! ui.GetServer().OpenOfflineDevice (settings))
            return nullptr;
        auto* song = ui.GetServer().AddSong ("Song");
        ui.GetServer().AddTrack (song, "Bass");
        auto* dialog = Open();
        ui.GetServer().RunBlocks (20);
        return dialog;
    }

    void Close (TinderInvaders* dialog)
    {
        ui.Run ([&] { dialog->CloseDialog (0); });
        ui.Flush();
    }

    /** One tick in which an invader's missile lands on the ship. Message thread. */
    static void HitShip (TinderInvadersGameScreen& screen)
    {
        auto& st = screen.GetState();
        TinderInvadersGameState::InvaderMissile m;
        m.speed = 5;
        m.sprite = { st.ship.bounds.translated (0, -6), true };
        st.invaderMissiles = { m };
        st.stepCounter = 1;
        screen.Step();
    }

    void Post (TinderInvaders* dialog, int id)
    {
        ui.Run ([&] { PostCustomMessage (dialog, id, 0, {}); });
        ui.Flush();
    }

    /** Row k of the scores screen's page: position, name and score. */
    juce::StringArray RowTexts (TinderInvaders* dialog, int k)
    {
        juce::StringArray texts;
        ui.Run ([&] {
            const auto& row = dialog->GetScoresScreen().GetRow (k);
            texts = { row.position, row.name, row.score };
        });
        return texts;
    }

    UiHarness ui;
    FakeHighScores service;
};
