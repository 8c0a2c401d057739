// The loop and drum sound browsers on the real server, with packs of real WAV, FLAC and Ogg
// files the test writes: what they list, filter and send, in order, and what reaches the song.

#include "tests/views/editors/EditorFixture.h"
#include "tests/common/TestSupport.h"

#include "views/editors/AudioFileBrowser.h"
#include "views/editors/AudioFileEntry.h"
#include "views/editors/AudioFileCategoryItem.h"
#include "views/editors/AudioFileCollection.h"
#include "views/editors/AudioFileItem.h"
#include "views/editors/NoteBroadcaster.h"
#include "instruments/DrumSampler.h"
#include "app/WorkerThreadPool.h"
#include "engine/OfflineAudioIODevice.h"
#include "online/store/StorePackageList.h"
#include "ui/PopupWindow.h"
#include "plugins/SoundManager.h"

#include <atomic>
#include <thread>

using namespace EditorTesting;

namespace
{
/** A second of a sine at the frequency, mono, written with the format's own writer. */
void WriteTone (const juce::File& file, juce::AudioFormat& format, double frequency)
{
    constexpr double rate = 44100.0;
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    std::unique_ptr<juce::FileOutputStream> stream (file.createOutputStream());
    ASSERT_NE (stream, nullptr);
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), rate, 1, 16, {}, 0));
    ASSERT_NE (writer, nullptr) << file.getFullPathName();
    stream.release();
    juce::AudioBuffer<float> buffer (1, (int) rate);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, 0.4f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate));
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

/** The file's first channel as the framework's reader decodes it. */
juce::AudioBuffer<float> ReadFile (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    juce::AudioBuffer<float> out;
    if (reader == nullptr)
    {
        ADD_FAILURE() << "cannot read " << file.getFullPathName();
        return out;
    }
    out.setSize (1, (int) reader->lengthInSamples);
    reader->read (&out, 0, out.getNumSamples(), 0, true, false);
    return out;
}

class AudioFileBrowsers : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        CreateWorkerThreadPools();
        ui.GetServer().GetServer().GetSoundManager()->waitForThreadToExit (-1);
        AudioFileBrowser::ResetRememberedState();
        folder = ui.GetServer().GetLibrary().getChildFile ("LoopPacks");
        juce::WavAudioFormat wav;
        juce::FlacAudioFormat flac;
        juce::OggVorbisAudioFormat ogg;
        WriteTone (folder.getChildFile ("PackA/house kick.wav"), wav, 220.0);
        WriteTone (folder.getChildFile ("PackA/Bass/deep bass.flac"), flac, 110.0);
        WriteTone (folder.getChildFile ("PackA/techno lead.ogg"), ogg, 440.0);
        WriteTone (folder.getChildFile ("PackB/disco loop.wav"), wav, 550.0);
        WriteTone (folder.getChildFile ("PackB/house kick.wav"), wav, 660.0);
        folder.getChildFile ("PackA/a.sad").replaceWithText (
            "<TinderboltFiles>"
            "<File FileName=\"house kick.wav\" Name=\"House Kick\" Pack=\"PackA\" Genre=\"House\" InstrumentType=\"Drums\" BPM=\"124\" Key=\"C\"/>"
            "<File FileName=\"Bass\\deep bass.flac\" Name=\"Deep Bass\" Pack=\"PackA\" Genre=\"House\" InstrumentType=\"Bass\" BPM=\"124\" Key=\"F\"/>"
            "<File FileName=\"techno lead.ogg\" Name=\"Techno Lead\" Pack=\"PackA\" Genre=\"Techno\" InstrumentType=\"Synth\" BPM=\"130\"/>"
            "<File FileName=\"missing.wav\" Name=\"Missing\" Pack=\"PackA\" Genre=\"House\"/>"
            "</TinderboltFiles>");
        folder.getChildFile ("PackB/b.sad").replaceWithText (
            "<TinderboltFiles><File FileName=\"house kick.wav\" Name=\"Other Kick\" Pack=\"PackB\" Genre=\"House\"/>"
            "<File FileName=\"disco loop.wav\" Name=\"Disco Loop\" Pack=\"PackB\" Genre=\"Disco\" InstrumentType=\"Guitar\" BPM=\"118\"/>"
            "</TinderboltFiles>");
        ui.Run ([this] { GetAudioFileCollection()->LoadSADFiles (folder); });
        recorder = std::make_unique<ChangeRecorder>();
    }
    void TearDown() override
    {
        AudioFileBrowser::JobHook() = nullptr;
        ui.Run ([this] { browser.reset(); });
        recorder.reset();
        DeleteWorkerThreadPools();
        EditorFixture::TearDown();
    }
    juce::StringArray Calls()
    {
        ui.Flush();
        return recorder->Take();
    }
    void Open (int kind = DT_AUDIO_FILE_SOUND, bool flag = false, bool waitForItems = true)
    {
        ui.Run ([&] {
            browser = std::make_unique<AudioFileBrowser> (kind == DT_AUDIO_FILE_SOUND ? "Loop Browser" : "Drum Sound Browser", kind, flag);
            browser->SetDialogListener (&results);
            forward = [this] (const ServerNotification& n) { if (browser) browser->UpdateGui (n); };
        });
        ui.Show (*browser, { 0, 0, 900, 560 });
        if (waitForItems)
            WaitForItems();
    }
    void WaitForItems()
    {
        while (GetWorkerThreadPool()->IsBusy())
            juce::Thread::yield();
        ui.Flush();
        ui.Flush();
    }
    /** Holds the browsers' job at one entry until released or asked to stop. */
    struct JobHold
    {
        std::atomic<bool> held { false }, release { false };
        std::atomic<AudioFileBrowser*> job { nullptr };

        ~JobHold() { AudioFileBrowser::JobHook() = nullptr; }
        void At (int entry)
        {
            AudioFileBrowser::JobHook() = [this, entry] (int index) {
                if (index != entry)
                    return;
                held = true;
                while (! release && (job.load() == nullptr || ! job.load()->shouldExit()))
                    juce::Thread::yield();
            };
        }
        void WaitUntilHeld() const
        {
            while (! held)
                juce::Thread::yield();
        }
    };
    static juce::StringArray Texts (ScrollableCollection& list)
    {
        juce::StringArray out;
        for (int i = 0; i < list.GetNumItems(); ++i)
        {
            if (auto* c = dynamic_cast<AudioFileCategoryItem*> (list.GetItem (i)))
                out.add (c->GetText() + (c->IsSelected() ? "*" : ""));
            else if (auto* item = dynamic_cast<AudioFileItem*> (list.GetItem (i)))
                out.add (item->GetRecord().name);
        }
        return out;
    }
    juce::StringArray Shown (int which)
    {
        ui.Flush();
        juce::StringArray out;
        ui.Run ([&] { out = Texts (which == 0 ? browser->GetItemList() : which == 1 ? browser->GetPackList() : browser->GetSecondList()); });
        return out;
    }
    AudioFileCategoryItem& Category (int list, const juce::String& text)
    {
        AudioFileCategoryItem* found = nullptr;
        ui.Run ([&] {
            auto& l = list == 1 ? browser->GetPackList() : browser->GetSecondList();
            for (int i = 0; i < l.GetNumItems(); ++i)
                if (auto* c = dynamic_cast<AudioFileCategoryItem*> (l.GetItem (i)); c != nullptr && c->GetText() == text)
                    found = c;
        });
        EXPECT_NE (found, nullptr) << text;
        return *found;
    }
    AudioFileItem& Item (const juce::String& name)
    {
        AudioFileItem* found = nullptr;
        ui.Run ([&] {
            for (auto* item : browser->GetItems())
                if (item->GetRecord().name == name)
                    found = item;
        });
        EXPECT_NE (found, nullptr) << name;
        return *found;
    }
    /** Clicks the tab's button: 0 the packs, 1 the genres or drum types. */
    void ShowTab (int index)
    {
        juce::Component* tab = nullptr;
        ui.Run ([&] { tab = browser->GetTabs().getTabbedButtonBar().getTabButton (index); });
        ClickButton (*tab);
    }
    void ClickButton (juce::Component& button)
    {
        ui.Click (button, button.getLocalBounds().getCentre());
    }
    juce::String Results()
    {
        juce::String text;
        ui.Run ([&] { text = browser->GetResultsLabel().getText(); });
        return text;
    }
    juce::String PathOf (const juce::String& relative) const { return folder.getChildFile (relative).getFullPathName(); }
    /** The row of the named sound in the library's list of the kind, as the server's handlers
        count rows; -1 when it is not there. The open browser's own search may still be building
        on the manager's thread: it is waited for, and the results are read under the manager's
        lock, as every reader of its lists does. */
    int LibraryRow (int kind, const juce::String& name)
    {
        auto& library = *ui.GetServer().GetServer().GetSoundManager();
        EXPECT_TRUE (library.waitForThreadToExit (10000));
        int row = -1;
        ui.Run ([&] {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            const juce::ScopedLock ml (library.GetLock());
            library.BuildSoundList (kind, kind + 1, {}, 0, true);
            library.SelectGroup (0);
            if (auto* all = library.GetResultsGroup (0))
                for (int i = 0; i < all->GetCount(); ++i)
                    if (all->GetSound (i)->GetName() == name)
                        row = i;
        });
        return row;
    }

    juce::File folder;
    std::unique_ptr<ChangeRecorder> recorder;
    std::unique_ptr<AudioFileBrowser> browser;
    DialogResults results;
};
} // namespace

TEST_F (AudioFileBrowsers, ListsPacksAndGenresAndFiltersByCategory)
{
    Open();
    // Only the loads that change nothing are direct; opening sends nothing that changes the song.
    EXPECT_EQ (Calls(), juce::StringArray());
    ui.Run ([&] {
        EXPECT_TRUE (browser->IsReady());
        EXPECT_TRUE (browser->GetSearchField().isEnabled());
        EXPECT_EQ (browser->GetTitle(), "Loop Browser");
        EXPECT_TRUE (browser->GetImportButton().isVisible());
    });
    // The missing file and PackB's second description of the same file are absent.
    EXPECT_EQ (Shown (1), Lines ({ "All*", "PackA", "PackB" }));
    EXPECT_EQ (Shown (2), Lines ({ "All*", "Disco", "House", "Techno" }));
    EXPECT_EQ (Shown (0), Lines ({ "Deep Bass", "Disco Loop", "House Kick", "Techno Lead" }));
    EXPECT_EQ (Results(), "4 results:");

    ClickButton (Category (1, "PackA").GetButton());
    EXPECT_EQ (Shown (1), Lines ({ "All", "PackA*", "PackB" }));
    EXPECT_EQ (Shown (2), Lines ({ "All*", "House", "Techno" }));
    ShowTab (1);
    ClickButton (Category (2, "Techno").GetButton());
    EXPECT_EQ (Shown (0), Lines ({ "Techno Lead" }));
    EXPECT_EQ (Results(), "1 result:");
    ShowTab (0);
    ClickButton (Category (1, "PackB").GetButton());
    EXPECT_EQ (Shown (2), Lines ({ "All*", "Disco" }));
    EXPECT_EQ (Shown (0), Lines ({ "Disco Loop" }));
    ui.Run ([&] { browser->GetSearchField().GetEditor().setText ("techno", true); });
    EXPECT_EQ (Shown (0), juce::StringArray());
    EXPECT_EQ (Results(), "0 results:");
    // Choosing categories sends nothing; the search goes through the server's stored query.
    EXPECT_EQ (Calls(), Lines ({ "DT_AUDIO_FILE_SOUND DF_BUILD_SEARCH_QUERY str:techno - -" }));
}

TEST_F (AudioFileBrowsers, SearchesByEveryWordAndIgnoresOneCharacter)
{
    Open();
    struct Case { const char* typed; bool sends; juce::StringArray shown; };
    const Case cases[] = {
        { "h", false, Lines ({ "Deep Bass", "Disco Loop", "House Kick", "Techno Lead" }) },
        // Any display value counts: the genre too.
        { "ho", true, Lines ({ "Deep Bass", "House Kick" }) },
        { "kick", true, Lines ({ "House Kick" }) },
        // Each word somewhere in the display values, not necessarily together.
        { "house 124", true, Lines ({ "Deep Bass", "House Kick" }) },
        { "bass f", true, Lines ({ "Deep Bass" }) },
        { "house zzz", true, juce::StringArray() },
        { "synth", true, Lines ({ "Techno Lead" }) },
        { "guitar 118", true, Lines ({ "Disco Loop" }) },
        { "", true, Lines ({ "Deep Bass", "Disco Loop", "House Kick", "Techno Lead" }) },
    };
    for (const auto& c : cases)
    {
        ui.Run ([&] { browser->GetSearchField().GetEditor().setText (c.typed, true); });
        const auto calls = Calls();
        if (c.sends)
            EXPECT_EQ (calls, juce::StringArray ("DT_AUDIO_FILE_SOUND DF_BUILD_SEARCH_QUERY str:" + juce::String (c.typed) + " - -")) << c.typed;
        else
            EXPECT_EQ (calls, juce::StringArray()) << c.typed;
        EXPECT_EQ (Shown (0), c.shown) << c.typed;
    }
}

TEST_F (AudioFileBrowsers, PreviewsOneLoopAtATimeAndAddsItToTheSong)
{
    ASSERT_TRUE (ui.GetServer().OpenOfflineDevice (ServerHarness::SteppedDevice()));
    TrackData* track = nullptr;
    ui.Run ([&] {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        track = song->AddNewTrack (TrackData::instrumentKind | TrackData::audioKind, {});
        for (int t = 0; t < song->GetCount(); ++t)
            if (song->GetTrack (t) == track)
                song->SetSelectedChild (t);
        song->SetPasteMarker (4.0);
    });
    Open();
    const auto kick = PathOf ("PackA/house kick.wav"), bass = PathOf ("PackA/Bass/deep bass.flac");
    ClickButton (Item ("House Kick").GetPlayButton());
    EXPECT_EQ (Calls(), Lines ({ ("DT_AUDIO_FILE_SOUND DF_AUDITION - str:" + kick + " -").toRawUTF8() }));
    ui.Run ([&] { EXPECT_EQ (browser->GetPreviewingItem(), &Item ("House Kick")); });

    // A second preview stops the first.
    ClickButton (Item ("Deep Bass").GetPlayButton());
    EXPECT_EQ (Calls(), Lines ({ "DT_AUDIO_FILE_SOUND DF_AUDITION - str: -", ("DT_AUDIO_FILE_SOUND DF_AUDITION - str:" + bass + " -").toRawUTF8() }));
    ui.Run ([&] {
        EXPECT_FALSE (Item ("House Kick").IsPlaying());
        EXPECT_TRUE (Item ("Deep Bass").IsPlaying());
    });

    // "+Add" stops the preview, loads the file and closes with 1.
    ClickButton (Item ("House Kick").GetAddButton());
    EXPECT_EQ (Calls(), Lines ({ "DT_AUDIO_FILE_SOUND DF_AUDITION - str: -", ("DT_AUDIO_FILE_SOUND DF_LOAD str:" + kick + " bool:false -").toRawUTF8() }));
    EXPECT_EQ (results.results, juce::Array<int> ({ 1 }));

    // The file lands on the selected audio track at the paste marker.
    while (track->GetNumPendingJobs() > 0 || GetWorkerThreadPool()->IsBusy())
        juce::Thread::yield();
    ui.Flush();
    ui.Run ([&] {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        ASSERT_EQ (track->GetCount(), 1);
        auto* pattern = track->GetTimelinePattern (0);
        ASSERT_NE (pattern, nullptr);
        EXPECT_EQ (pattern->GetAudioFile(), kick);
        EXPECT_DOUBLE_EQ (pattern->GetStartBeat(), 4.0);
    });

    // Rendered, the song is silent up to beat 4 (2 s at 120 BPM), then plays the file's samples
    // at the track's gain on both channels, then is silent again.
    float gain = 0.0f;
    EXPECT_TRUE (WaitUntil ([&] {
        bool ready = false;
        ui.Run ([&] {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            auto* player = track->GetTimelinePattern (0)->GetAudioPlayer();
            ready = player != nullptr && player->IsReady() && player->HasAudio();
            gain = (float) track->GetOutputRack()->GetGain();
        });
        return ready;
    }, 5000));
    const auto render = RenderAddedTracks ("added", 8.0);
    const auto file = ReadFile (juce::File (kick));
    const int at = 2 * 44100;
    ASSERT_GE (render.getNumSamples(), at + file.getNumSamples() + 1000);
    ASSERT_EQ (render.getNumChannels(), 2);
    // The file is faded in and out over its first and last 1/512 s as it is loaded (in whole
    // frames); the pattern's loop seam is crossfaded over 1/1024 s before the loop end, here the
    // file's end. Each ramp comes once, so every frame is the file's at the product of the
    // straight ramps' values at its own place (a ramp applied twice would square its law).
    const int length = file.getNumSamples();
    const double fileFade = std::floor (44100.0 / 512.0);
    const double seamFade = 44100.0 / 1024.0;
    for (int ch = 0; ch < 2; ++ch)
    {
        float before = 0.0f, during = 0.0f, after = 0.0f;
        int worstAt = -1;
        for (int i = 0; i < render.getNumSamples(); ++i)
        {
            const float v = render.getSample (ch, i);
            if (i < at)
                before = std::max (before, std::abs (v));
            else if (i < at + length)
            {
                const double fromEnd = at + length - i;
                const double law = std::min (1.0, (i - at) / fileFade) * std::min (1.0, fromEnd / fileFade)
                                 * std::min (1.0, fromEnd / seamFade);
                if (const float e = std::abs (v - (float) law * gain * file.getSample (0, i - at)); e > during)
                {
                    during = e;
                    worstAt = i;
                }
            }
            else
                after = std::max (after, std::abs (v));
        }
        EXPECT_EQ (before, 0.0f) << "channel " << ch;
        // The mixdown is written in 16 bits: within one step of its quantiser.
        EXPECT_LT (during, 1.0f / 32768.0f) << "channel " << ch << " at frame " << worstAt;
        EXPECT_EQ (after, 0.0f) << "channel " << ch;
    }
    ui.Run ([&] { browser.reset(); });
    EXPECT_EQ (Calls(), Lines ({ "DT_SONG DF_SHOW_AUDIO_FILE_BROWSER - bool:false -", "DT_SONG DF_SHOW_DRUM_SOUND_BROWSER - bool:false -" }));
}

TEST_F (AudioFileBrowsers, RemembersTheChoicesOfTheLastBrowser)
{
    Open();
    ClickButton (Category (1, "PackA").GetButton());
    ShowTab (1);
    ClickButton (Category (2, "House").GetButton());
    ui.Run ([&] { browser->GetSearchField().GetEditor().setText ("kick", true); });
    EXPECT_EQ (Shown (0), Lines ({ "House Kick" }));
    ui.KeyTo (*browser, juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (results.results, juce::Array<int> ({ 0 }));
    ui.Run ([&] { browser.reset(); });
    Calls();

    Open();
    EXPECT_EQ (Shown (1), Lines ({ "All", "PackA*", "PackB" }));
    EXPECT_EQ (Shown (2), Lines ({ "All", "House*", "Techno" }));
    EXPECT_EQ (Shown (0), Lines ({ "House Kick" }));
    ui.Run ([&] { EXPECT_EQ (browser->GetSearchField().GetText(), "kick"); });
}

TEST_F (AudioFileBrowsers, DrumBrowserPassesItsFlagAndStopsOnClose)
{
    ui.Run ([this] { GetDrumAudioFileCollection()->LoadSADFiles (folder); });
    Open (DT_DRUM_AUDIO_FILE_SOUND, true);
    ui.Run ([&] {
        EXPECT_EQ (browser->GetTitle(), "Drum Sound Browser");
        EXPECT_FALSE (browser->GetImportButton().isVisible());
        EXPECT_EQ (browser->GetTabs().getTabNames(), Lines ({ "Packs", "Drum Types" }));
    });
    const auto kick = PathOf ("PackA/house kick.wav");
    ClickButton (Item ("House Kick").GetPlayButton());
    // Looked at first: the hit's button shows it for only 200 ms, which a slow machine (a
    // sanitizer run under load) could spend reading the calls.
    EXPECT_TRUE (WaitUntil ([&] {
        bool playing = false;
        ui.Run ([&] { playing = Item ("House Kick").IsPlaying(); });
        return playing;
    }, 5000));
    EXPECT_EQ (Calls(), Lines ({ ("DT_DRUM_AUDIO_FILE_SOUND DF_AUDITION - str:" + kick + " bool:true").toRawUTF8() }));
    // A drum hit's button turns back by itself (its 200 ms timer); nothing is sent for it.
    EXPECT_TRUE (WaitUntil ([&] {
        bool playing = true;
        ui.Run ([&] { playing = Item ("House Kick").IsPlaying(); });
        return ! playing;
    }, 5000));
    EXPECT_EQ (Calls(), juce::StringArray());
    ui.KeyTo (*browser, juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (Calls(), Lines ({ "DT_DRUM_AUDIO_FILE_SOUND DF_AUDITION - str: -", "DT_DRUM_AUDIO_FILE_SOUND DF_AUDITION - str: -" }));

    // "+Add" loads the hit into the drum sound with the flag the browser was opened with, and
    // closes it with 1.
    ui.Run ([&] { browser.reset(); });
    results.results.clear();
    Open (DT_DRUM_AUDIO_FILE_SOUND, true);
    Calls();
    ClickButton (Item ("House Kick").GetAddButton());
    // Nothing previews, so the only stop is the close's, after the load into the drum sound.
    EXPECT_EQ (Calls(), Lines ({ ("DT_DRUM_SOUND DF_LOAD str:" + kick + " bool:true -").toRawUTF8(), "DT_DRUM_AUDIO_FILE_SOUND DF_AUDITION - str: -" }));
    EXPECT_EQ (results.results, juce::Array<int> ({ 1 }));
}

// A hit chosen in the drum browser and added is what its pad then plays: past the pad's short
// de-click, every frame of both channels is the file's own sample at one gain.
TEST_F (AudioFileBrowsers, ADrumHitAddedFromTheBrowserIsWhatItsPadPlays)
{
    ASSERT_TRUE (ui.GetServer().OpenOfflineDevice (ServerHarness::CapturingDevice (20.0)));
    DrumSampler* sampler = nullptr;
    ui.Run ([&] {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        ReplaceInstrumentWithDrumSampler();
        Pattern()->ClearAllNotes();
        sampler = ui.GetServer().GetServer().GetCurrentDrumSampler();
        ASSERT_NE (sampler, nullptr);
        for (int i = 0; i < 2; ++i)
            sampler->AddSound();
        sampler->SetSelectedSoundIndex (0);
        GetDrumAudioFileCollection()->LoadSADFiles (folder);
    });
    ASSERT_NE (sampler, nullptr);
    Open (DT_DRUM_AUDIO_FILE_SOUND, true);
    const auto lead = PathOf ("PackA/techno lead.ogg");
    ClickButton (Item ("Techno Lead").GetAddButton());
    EXPECT_EQ (results.results, juce::Array<int> ({ 1 }));
    ui.GetServer().WaitForJobs();
    ui.Flush();

    int pad = -1;
    ui.Run ([&] {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        for (int i = 0; i < sampler->GetNumSounds(); ++i)
            if (auto sound = sampler->GetSound (i); sound != nullptr && sound->GetSampleFilePath() == lead)
                pad = i;
    });
    ASSERT_GE (pad, 0) << "a pad holds the added file";
    SettleDrumPad (*sampler, pad);

    const auto hit = HitPad (sampler->GetBaseNote() + pad, 40, 4);
    ASSERT_FALSE (hit[0].empty());

    // The file starts on a zero and the pad's de-click starts from zero, so the onset found may
    // lie a frame either side of the file's start: the best of those alignments must fit.
    const auto file = ReadFile (juce::File (lead));
    constexpr int skip = 200, span = 12000;
    ASSERT_GE ((int) hit[0].size(), skip + span + 2);
    for (int ch = 0; ch < 2; ++ch)
    {
        float best = 1.0e9f;
        double bestGain = 0.0;
        for (int shift = -2; shift <= 2; ++shift)
        {
            const auto out = [&] (int i) { return hit[(size_t) ch][(size_t) (i + shift)]; };
            double dot = 0.0, energy = 0.0;
            for (int i = skip; i < skip + span; ++i)
            {
                dot += (double) out (i) * file.getSample (0, i);
                energy += (double) file.getSample (0, i) * file.getSample (0, i);
            }
            const double gain = dot / energy;
            float worst = 0.0f;
            for (int i = skip; i < skip + span; ++i)
                worst = std::max (worst, std::abs (out (i) - (float) gain * file.getSample (0, i)));
            if (worst < best)
            {
                best = worst;
                bestGain = gain;
            }
        }
        EXPECT_GT (bestGain, 0.1) << "channel " << ch;
        EXPECT_LT (best, 1.0e-5f) << "channel " << ch << " at gain " << bestGain;
    }
}

// A loop renamed in the library while the loop browser is open: the browser lists it by its new
// name from the renamed description, and previews and adds the renamed file; the others stay.
TEST_F (AudioFileBrowsers, ALoopRenamedInTheLibraryIsListedPreviewedAndAddedByItsNewName)
{
    const juce::File samples (GetOptions().GetLibraryFolderPath (LibraryFolder::AudioSamples));
    juce::WavAudioFormat wav;
    WriteTone (samples.getChildFile ("Funk/Groove.wav"), wav, 330.0);
    ASSERT_TRUE (samples.getChildFile ("Funk/funk.sad").replaceWithText (
        "<TinderboltFiles><File FileName=\"Groove.wav\" Name=\"Groove\" Pack=\"Funk Pack\" Genre=\"Funk\" BPM=\"120\"/></TinderboltFiles>"));
    auto& library = *ui.GetServer().GetServer().GetSoundManager();
    ui.Run ([&] {
        GetAudioFileCollection()->LoadSADFiles (samples);
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        library.BuildAudioFileSounds();
        auto* track = song->AddNewTrack (TrackData::instrumentKind | TrackData::audioKind, {});
        song->SetSelectedChild (song->GetTrackList().indexOf (track));
    });
    Open();
    EXPECT_EQ (Shown (0), Lines ({ "Deep Bass", "Disco Loop", "Groove", "House Kick", "Techno Lead" }));

    // The library's row, as its list of loops gives it.
    const int row = LibraryRow (DT_AUDIO_FILE_SOUND, "Groove");
    ASSERT_GE (row, 0);
    Calls();
    ui.Run ([&] { CallServer (DT_AUDIO_FILE_SOUND, DF_NAME, ServerValue::FromInt (row), ServerValue::FromString ("Funk Groove")); });
    const auto renamed = samples.getChildFile ("Funk/Funk Groove.wav");
    ASSERT_TRUE (renamed.existsAsFile());
    ui.Flush();
    ASSERT_EQ (Shown (0), Lines ({ "Deep Bass", "Disco Loop", "Funk Groove", "House Kick", "Techno Lead" }));
    EXPECT_EQ (Shown (1), Lines ({ "All*", "Funk Pack", "PackA", "PackB" }));
    Calls();
    ClickButton (Item ("Funk Groove").GetPlayButton());
    ClickButton (Item ("Funk Groove").GetAddButton());
    const auto path = renamed.getFullPathName();
    EXPECT_EQ (Calls(), Lines ({ ("DT_AUDIO_FILE_SOUND DF_AUDITION - str:" + path + " -").toRawUTF8(),
                                 "DT_AUDIO_FILE_SOUND DF_AUDITION - str: -",
                                 ("DT_AUDIO_FILE_SOUND DF_LOAD str:" + path + " bool:false -").toRawUTF8() }));
}

// A loop or a drum sample deleted from the library while its browser is open: the library
// deletes the row of its list, whichever kind that list holds, and the browser drops the item at
// once, its other items staying.
TEST_F (AudioFileBrowsers, ALoopOrADrumSampleDeletedFromTheLibraryLeavesTheOpenBrowserAtOnce)
{
    TempFolder temp;
    const ScopedEnvironment trash ("XDG_DATA_HOME", (temp / "data").getFullPathName());
    auto& server = ui.GetServer().GetServer();
    auto& library = *server.GetSoundManager();
    juce::WavAudioFormat wav;
    struct Case
    {
        int kind;
        LibraryFolder where;
        const char* description;
        std::vector<const char*> before, after;
    };
    const Case cases[] = {
        { DT_AUDIO_FILE_SOUND, LibraryFolder::AudioSamples,
          "<TinderboltFiles><File FileName=\"Gone.wav\" Name=\"Gone\" Pack=\"Funk Pack\" Genre=\"Funk\"/></TinderboltFiles>",
          { "Deep Bass", "Disco Loop", "Gone", "House Kick", "Techno Lead" },
          { "Deep Bass", "Disco Loop", "House Kick", "Techno Lead" } },
        { DT_DRUM_AUDIO_FILE_SOUND, LibraryFolder::DrumKits,
          "<TinderboltFiles><File FileName=\"Gone.wav\" Name=\"Gone\" Pack=\"Kit Pack\" InstrumentType=\"Clap\"/></TinderboltFiles>",
          { "Deep Bass", "Disco Loop", "Gone", "House Kick", "Techno Lead" },
          { "Deep Bass", "Disco Loop", "House Kick", "Techno Lead" } },
    };
    for (const auto& c : cases)
    {
        const bool drums = c.kind == DT_DRUM_AUDIO_FILE_SOUND;
        const juce::File root (GetOptions().GetLibraryFolderPath (c.where));
        const auto gone = root.getChildFile ("Pack/Gone.wav");
        WriteTone (gone, wav, 330.0);
        ASSERT_TRUE (root.getChildFile ("Pack/pack.sad").replaceWithText (c.description));
        ui.Run ([&] {
            auto* collection = drums ? GetDrumAudioFileCollection() : GetAudioFileCollection();
            collection->LoadSADFiles (folder);
            collection->LoadSADFiles (root);
            const ServerLock::ScopedLockType sl (server.GetServerLock());
            drums ? library.BuildDrumAudioFileSounds() : library.BuildAudioFileSounds();
        });
        Open (c.kind);
        ASSERT_EQ (Shown (0), juce::StringArray (c.before.data(), (int) c.before.size())) << c.kind;

        const int row = LibraryRow (c.kind, "Gone");
        ASSERT_GE (row, 0) << c.kind;
        ui.Run ([&] { CallServer (DT_DRUM_AUDIO_FILE_SOUND, DF_REMOVE, ServerValue::FromInt (row)); });
        ASSERT_FALSE (gone.exists()) << c.kind;
        EXPECT_EQ (Shown (0), juce::StringArray (c.after.data(), (int) c.after.size())) << c.kind;
        ui.Run ([&] { browser.reset(); });
        Calls();
    }
}

// At once (the ThreadSanitizer run checks them): a content reload adds a pack, the language
// changes twice, the open browser filters on the message thread, and a song load looks samples
// up. Nothing is lost or doubled, and the refresh shows the new pack.
TEST_F (AudioFileBrowsers, AReloadALanguageSwitchAFilterAndASongLoadRunTogether)
{
    juce::WavAudioFormat wav;
    juce::String description = "<TinderboltFiles>";
    for (int i = 0; i < 40; ++i)
    {
        WriteTone (folder.getChildFile ("PackC/c" + juce::String (i) + ".wav"), wav, 200.0 + i);
        description << "<File FileName=\"c" << i << ".wav\" Name=\"Cosmic " << i << "\" Pack=\"PackC\" Genre=\"Ambient\" InstrumentType=\"Drums\"/>";
    }
    ASSERT_TRUE (folder.getChildFile ("PackC/c.sad").replaceWithText (description + "</TinderboltFiles>"));
    Open();
    auto* collection = GetAudioFileCollection();
    const int before = collection->GetNumEntries();

    // The reload reads the new pack twice, as a second content refresh would: the second adds
    // nothing.
    std::atomic<bool> done { false }, lookupsFailed { false };
    std::thread reload ([&] {
        for (int pass = 0; pass < 2; ++pass)
            collection->LoadSADFiles (folder.getChildFile ("PackC"));
    });
    std::thread songLoad ([&] {
        const auto disco = PathOf ("PackB/disco loop.wav");
        while (! done)
            if (! collection->ContainsFile ("house kick.wav") || collection->FindFullPath ("C:\\Elsewhere\\disco loop.wav") != disco)
                lookupsFailed = true;
    });
    for (const char* mapping : { "language: de\n\"Drums\" = \"Schlagzeug\"\n", "" })
    {
        ui.Run ([&] {
            juce::LocalisedStrings::setCurrentMappings (*mapping != 0 ? new juce::LocalisedStrings (mapping, false) : nullptr);
            collection->Retranslate();
        });
        for (const char* typed : { "kick", "house", "schlagzeug", "" })
            ui.Run ([&] { browser->GetSearchField().GetEditor().setText (typed, true); });
    }
    reload.join();
    done = true;
    songLoad.join();
    collection->waitForThreadToExit (-1);
    EXPECT_FALSE (lookupsFailed.load());
    ASSERT_EQ (collection->GetNumEntries(), before + 40);
    juce::StringArray names;
    for (int i = 0; i < collection->GetNumEntries(); ++i)
        names.add (collection->GetEntry (i)->GetProperty ("FullPath"));
    names.removeDuplicates (false);
    EXPECT_EQ (names.size(), before + 40) << "no entry twice";

    ui.Run ([&] {
        collection->ResetTranslations();
        browser->UpdateGui (ServerNotification (DT_AUDIO_FILE_SOUND, DF_REFRESH_BROWSER, {}, {}, {}));
    });
    EXPECT_EQ (Shown (1), Lines ({ "All*", "PackA", "PackB", "PackC" }));
    ui.Run ([&] { EXPECT_EQ (browser->GetItems().size(), before + 40); });
    ui.Run ([&] { browser->GetSearchField().GetEditor().setText ("cosmic 3", true); });
    // Every word is found somewhere in the display values.
    const auto shown = Shown (0);
    EXPECT_TRUE (shown.contains ("Cosmic 3") && shown.contains ("Cosmic 33") && ! shown.contains ("Cosmic 4")) << shown.joinIntoString (", ");
}

TEST_F (AudioFileBrowsers, ClosingWhileTheJobRunsWaitsForItAndIgnoresItsMessage)
{
    // The job waits at its second entry until it is released or the browser asks it to stop.
    JobHold hold;
    hold.At (1);
    Open (DT_AUDIO_FILE_SOUND, false, false);
    hold.job = browser.get();
    hold.WaitUntilHeld();
    // A refresh before the items exist waits for them; Escape ends the job first.
    ui.Run ([&] {
        browser->UpdateGui (ServerNotification (DT_AUDIO_FILE_SOUND, DF_REFRESH_BROWSER, {}, {}, {}));
        EXPECT_FALSE (browser->IsReady());
        EXPECT_FALSE (browser->GetSearchField().isEnabled());
        EXPECT_EQ (browser->GetItems().size(), 0);
    });
    ui.KeyTo (*browser, juce::KeyPress (juce::KeyPress::escapeKey));
    WaitForItems();
    ui.Run ([&] {
        EXPECT_TRUE (browser->IsFinished());
        EXPECT_FALSE (browser->IsReady());
        EXPECT_EQ (browser->GetItems().size(), 0);
        // The next browser's job may reach the hold before the test names it: it must not ask
        // the deleted one.
        hold.job = nullptr;
        browser.reset();
    });

    // Released, the job hands over its items once, and the waiting refresh then remakes them.
    hold.held = false;
    Open (DT_AUDIO_FILE_SOUND, false, false);
    hold.job = browser.get();
    hold.WaitUntilHeld();
    ui.Run ([&] { browser->UpdateGui (ServerNotification (DT_AUDIO_FILE_SOUND, DF_REFRESH_BROWSER, {}, {}, {})); });
    hold.release = true;
    WaitForItems();
    ui.Run ([&] {
        EXPECT_TRUE (browser->IsReady());
        EXPECT_TRUE (browser->GetSearchField().isEnabled());
        EXPECT_EQ (browser->GetItems().size(), 4);
    });
    EXPECT_EQ (Shown (1), Lines ({ "All*", "PackA", "PackB" }));
    EXPECT_EQ (Shown (0), Lines ({ "Deep Bass", "Disco Loop", "House Kick", "Techno Lead" }));
}

// Escape, and a refresh, reach browsers whose job is half way through 5000 entries (the
// AddressSanitizer run checks that nothing the job built is used after a close): the closed one
// keeps no item, the refreshed one shows every entry once.
TEST_F (AudioFileBrowsers, EscapeAndARefreshHalfWayThroughFiveThousandEntries)
{
    ui.Run ([] {
        for (int i = 0; i < 5000; ++i)
            GetAudioFileCollection()->AddFile (std::make_unique<AudioFileEntry> ("/lib/Many/Loop " + juce::String (i) + ".wav"),
                                               "Loop " + juce::String (i) + ".wav");
    });
    const int total = GetAudioFileCollection()->GetNumEntries();
    ASSERT_GE (total, 5000);
    JobHold hold;
    hold.At (2500);
    for (bool escape : { true, false })
    {
        SCOPED_TRACE (escape ? "Escape" : "refresh");
        hold.held = false;
        Open (DT_AUDIO_FILE_SOUND, false, false);
        hold.job = browser.get();
        hold.WaitUntilHeld();
        ui.Run ([&] { browser->UpdateGui (ServerNotification (DT_AUDIO_FILE_SOUND, DF_REFRESH_BROWSER, {}, {}, {})); });
        if (escape)
            ui.KeyTo (*browser, juce::KeyPress (juce::KeyPress::escapeKey));
        else
            hold.release = true;
        WaitForItems();
        ui.Run ([&] {
            EXPECT_EQ (browser->IsReady(), ! escape);
            EXPECT_EQ (browser->GetItems().size(), escape ? 0 : total);
            browser.reset();
        });
        hold.job = nullptr;
    }
}

TEST_F (AudioFileBrowsers, LoopBrowserLooksRight)
{
    Open();
    ClickButton (Category (1, "PackA").GetButton());
    EXPECT_TRUE (Golden (*browser, "audio_file_browser_loops"));
}

TEST_F (AudioFileBrowsers, FindsEntriesByTheirTranslatedTextAndByTheEnglishWord)
{
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (
        "language: de\n\"Drums\" = \"Schlagzeug\"\n\"Synth\" = \"Synthesizer\"\n\"results\" = \"Ergebnisse\"\n\"result\" = \"Ergebnis\"\n", false));
    ui.Run ([] { GetAudioFileCollection()->ResetTranslations(); });
    Open();
    struct Case { const char* typed; juce::StringArray shown; };
    const Case cases[] = {
        { "schlagzeug", Lines ({ "House Kick" }) },
        { "Drums", Lines ({ "House Kick" }) },
        { "Synth", Lines ({ "Techno Lead" }) },
        { "Drums 124", Lines ({ "House Kick" }) },
        { "Drums 130", juce::StringArray() },
    };
    for (const auto& c : cases)
    {
        ui.Run ([&] { browser->GetSearchField().GetEditor().setText (c.typed, true); });
        EXPECT_EQ (Shown (0), c.shown) << c.typed;
    }
    EXPECT_EQ (Results(), "0 Ergebnisse:");
    ui.Run ([&] { browser.reset(); });
    juce::LocalisedStrings::setCurrentMappings (nullptr);
    ui.Run ([] { GetAudioFileCollection()->ResetTranslations(); });
}

namespace
{
/** The frequency of a steady tone from its rising zero crossings. */
double ToneFrequency (const float* samples, int count, double rate)
{
    int crossings = 0, first = -1, last = -1;
    for (int i = 1; i < count; ++i)
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
        {
            if (first < 0)
                first = i;
            last = i;
            ++crossings;
        }
    return crossings < 2 ? 0.0 : (crossings - 1) * rate / (double) (last - first);
}

/** The largest difference between out[i] and gain × file[(i + shift) mod length] over the span,
    for the shift of the file that fits best: a played file shows up as a difference near zero. */
std::pair<float, int> BestFit (const float* out, int count, const juce::AudioBuffer<float>& file, float gain)
{
    const int length = file.getNumSamples();
    const float* in = file.getReadPointer (0);
    float best = 1.0e9f;
    int bestShift = -1;
    for (int shift = 0; shift < length; ++shift)
    {
        float worst = 0.0f;
        for (int i = 0; i < count && worst < best; ++i)
            worst = std::max (worst, std::abs (out[i] - gain * in[(i + shift) % length]));
        if (worst < best)
        {
            best = worst;
            bestShift = shift;
        }
    }
    return { best, bestShift };
}

float Peak (const float* samples, int count)
{
    float peak = 0.0f;
    for (int i = 0; i < count; ++i)
        peak = std::max (peak, std::abs (samples[i]));
    return peak;
}
} // namespace

TEST_F (AudioFileBrowsers, ThePreviewedLoopIsWhatTheDevicePlays)
{
    constexpr int blocks = 40;
    OfflineDeviceSettings settings = ServerHarness::CapturingDevice (30.0);
    ASSERT_TRUE (ui.GetServer().OpenOfflineDevice (settings));
    TrackData* track = nullptr;
    ui.Run ([&] {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        track = song->AddNewTrack (TrackData::instrumentKind | TrackData::audioKind, {});
        for (int t = 0; t < song->GetCount(); ++t)
            if (song->GetTrack (t) == track)
                song->SetSelectedChild (t);
    });
    Open();
    auto* device = ui.GetServer().GetOfflineDevice();
    const double rate = device->getCurrentSampleRate();
    const auto listen = [&] {
        while (GetWorkerThreadPool()->IsBusy())
            juce::Thread::yield();
        ui.Flush();
        ui.GetServer().RunBlocks (4);
        const int start = device->GetNumCapturedFrames();
        ui.GetServer().RunBlocks (blocks);
        const int count = device->GetNumCapturedFrames() - start;
        return std::make_pair (ToneFrequency (device->GetCapturedOutput (0) + start, count, rate),
                               Peak (device->GetCapturedOutput (0) + start, count));
    };
    // Each file holds one tone: the one heard tells which file plays.
    struct Case { const char* name; double frequency; const char* file; };
    for (const auto& c : { Case { "Techno Lead", 440.0, "PackA/techno lead.ogg" }, Case { "House Kick", 220.0, "PackA/house kick.wav" } })
    {
        ClickButton (Item (c.name).GetPlayButton());
        const auto [frequency, peak] = listen();
        EXPECT_NEAR (frequency, c.frequency, 2.0) << c.name;
        EXPECT_GT (peak, 0.05f) << c.name;
        // Frame by frame, both channels are the file's decoded samples at the track's gain.
        float gain = 0.0f;
        ui.Run ([&] {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            gain = (float) track->GetOutputRack()->GetGain();
        });
        const auto samples = ReadFile (folder.getChildFile (c.file));
        const int count = blocks * device->getCurrentBufferSizeSamples() / 2;
        const int from = device->GetNumCapturedFrames() - count;
        const auto [left, shift] = BestFit (device->GetCapturedOutput (0) + from, count, samples, gain);
        EXPECT_LT (left, 1.0e-5f) << c.name << " at shift " << shift;
        const auto [right, rightShift] = BestFit (device->GetCapturedOutput (1) + from, count, samples, gain);
        EXPECT_LT (right, 1.0e-5f) << c.name;
        EXPECT_EQ (rightShift, shift) << c.name;
    }
    ClickButton (Item ("House Kick").GetPlayButton());
    EXPECT_LT (listen().second, 1.0e-4f);
}

TEST_F (AudioFileBrowsers, ShowsOnlyTheButtonsThatFitTheKindAndTheMode)
{
    struct Case { const char* name; int kind; bool clipView, kiosk, more, emptyPattern, import; };
    const Case cases[] = {
        { "loops on the timeline", DT_AUDIO_FILE_SOUND, false, false, true, false, true },
        { "loops in the clip view", DT_AUDIO_FILE_SOUND, true, false, true, true, true },
        { "loops in kiosk mode", DT_AUDIO_FILE_SOUND, false, true, false, false, true },
        { "drums", DT_DRUM_AUDIO_FILE_SOUND, true, false, true, false, false },
    };
    for (const auto& c : cases)
    {
        ui.Run ([&] {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            if (c.clipView)
                song->ShowClipView();
            else
                song->ShowTimelineView();
            GetOptions().kiosk_mode = c.kiosk;
        });
        Open (c.kind);
        ui.Run ([&] {
            EXPECT_EQ (browser->GetMoreButton().isVisible(), c.more) << c.name;
            EXPECT_EQ (browser->GetEmptyPatternButton().isVisible(), c.emptyPattern) << c.name;
            EXPECT_EQ (browser->GetImportButton().isVisible(), c.import) << c.name;
        });
        if (c.emptyPattern)
        {
            Calls();
            ClickButton (browser->GetEmptyPatternButton());
            EXPECT_EQ (Calls(), Lines ({ "DT_CLIP_PATTERN DF_ADD - - -" })) << c.name;
            EXPECT_EQ (results.results.getLast(), 1) << c.name;
        }
        ui.Run ([&] { browser.reset(); GetOptions().kiosk_mode = false; });
    }
}

TEST_F (AudioFileBrowsers, ShowsAndHidesTheDownloadProgress)
{
    Open();
    int listBottom = 0;
    ui.Run ([&] {
        listBottom = browser->GetItemList().getBottom();
        browser->UpdateGui (ServerNotification (DT_GLOBAL, DF_SET_DOWNLOAD_PROGRESS, ServerValue::FromString ("Downloading Pack C..."),
                                                ServerValue::FromInt (40), {}));
        EXPECT_TRUE (browser->GetDownloadLabel().isVisible());
        EXPECT_EQ (browser->GetDownloadLabel().getText(), "Downloading Pack C...");
        // The list makes room for the bar below it.
        EXPECT_EQ (browser->GetItemList().getBottom(), browser->GetDownloadLabel().getY());
        EXPECT_LT (browser->GetItemList().getBottom(), listBottom);
        browser->UpdateGui (ServerNotification (DT_GLOBAL, DF_HIDE_DOWNLOAD_PROGRESS, {}, {}, {}));
        EXPECT_FALSE (browser->GetDownloadLabel().isVisible());
        EXPECT_EQ (browser->GetItemList().getBottom(), listBottom);
    });
}

TEST_F (AudioFileBrowsers, TheLessonEditorAddsStepsForAnItemOrAllItems)
{
    Open();
    auto& item = Item ("House Kick");
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    // Outside the lesson editor a right click neither previews nor adds.
    ui.Click (item, { 40, 10 }, right);
    ui.Click (item.GetPlayButton(), item.GetPlayButton().getLocalBounds().getCentre(), right);
    EXPECT_EQ (Calls(), juce::StringArray());
    ui.Run ([&] {
        item.modalStateFinished (AudioFileItem::lessonStepItem);
        item.modalStateFinished (AudioFileItem::lessonStepAllItem);
        item.modalStateFinished (0);
    });
    // The step names the item by its place among all the items (collection order).
    EXPECT_EQ (Calls(), Lines ({ "DT_LESSON_STEP DF_ADD int:57 int:28 int:2", "DT_LESSON_STEP DF_ADD int:57 int:30 -" }));
}

TEST_F (AudioFileBrowsers, TheLessonEditorsMenuOpensOnARightClickThroughTheWindow)
{
    Open();
    auto& item = Item ("House Kick");
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    ui.Run ([] { GetOptions().lesson_editor_mode = true; });
    const auto choose = [&] (int index) {
        ui.Click (item, { 40, 10 }, right);
        ui.Flush();
        PopupWindow::Item* row = nullptr;
        ui.Run ([&] {
            auto& popup = *PopupWindow::GetShared();
            ASSERT_TRUE (popup.isVisible());
            ASSERT_EQ (popup.GetNumRows(), 2);
            EXPECT_EQ (popup.GetRow (0)->GetText(), "Add Lesson Step for first item");
            EXPECT_EQ (popup.GetRow (1)->GetText(), "Add Lesson Step for all items");
            row = popup.GetRow (index);
        });
        ASSERT_NE (row, nullptr);
        Calls();
        ui.Click (*row, { 10, 5 });
    };
    const auto steps = [&] {
        juce::StringArray kept;
        for (const auto& line : Calls())
            if (! line.contains ("DF_SHOW_MENU"))
                kept.add (line);
        return kept;
    };
    choose (0);
    // The step names the item by its place among all the items (collection order).
    EXPECT_EQ (steps(), Lines ({ "DT_LESSON_STEP DF_ADD int:57 int:28 int:2" }));
    choose (1);
    EXPECT_EQ (steps(), Lines ({ "DT_LESSON_STEP DF_ADD int:57 int:30 -" }));
    ui.Run ([&] {
        GetOptions().lesson_editor_mode = false;
        EXPECT_EQ (browser->GetPreviewingItem(), nullptr) << "a right click does not preview";
    });
}

TEST_F (AudioFileBrowsers, ABrowserOpenedDuringAStoreDownloadShowsItsProgress)
{
    StorePackageList::Environment e;
    e.libraryRoot = [] { return juce::File(); };
    StorePackageList list (e);
    const auto reply = juce::parseXML ("<Reply><Store_Packages>"
                                       "<Row><PackageID>11</PackageID><PackageName>Idle Pack</PackageName></Row>"
                                       "<Row><PackageID>12</PackageID><PackageName>Night Drive</PackageName></Row>"
                                       "<Row><PackageID>13</PackageID><PackageName>Later Pack</PackageName></Row>"
                                       "</Store_Packages></Reply>");
    list.ReadStorePackages (*reply);
    ui.Run ([&] {
        if (auto swap = list.ReadStorePackageTables (*reply))
            swap();
    });
    ASSERT_EQ (list.GetNumPackages(), 3);
    StorePackageList::SetInstance (&list);
    struct Case { const char* name; bool installing; int percent; const char* label; };
    const Case cases[] = {
        { "downloading", false, 40, "Downloading Night Drive..." },
        { "installing", true, 70, "Installing Night Drive..." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The first downloading package in the order received is the one shown.
        for (int i : { 1, 2 })
        {
            auto* package = list.GetStorePackage (i);
            package->downloading = true;
            package->installing = c.installing;
            package->percent = c.percent;
        }
        Open();
        ui.Run ([&] {
            EXPECT_TRUE (browser->GetDownloadLabel().isVisible());
            EXPECT_EQ (browser->GetDownloadLabel().getText(), c.label);
            EXPECT_EQ (browser->GetDownloadProgress(), c.installing ? 1.0 : 0.4);
            browser.reset();
        });
    }

    // Nothing downloading: no progress.
    for (int i : { 1, 2 })
        list.GetStorePackage (i)->downloading = false;
    Open();
    ui.Run ([&] { EXPECT_FALSE (browser->GetDownloadLabel().isVisible()); browser.reset(); });
    StorePackageList::SetInstance (nullptr);
}
