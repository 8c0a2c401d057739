// The mini-game with the skin the build draws, as a fresh library gets it: every asset is there,
// the pictures have the shapes the screens scale them by, the real drum sampler loads the kit
// with each pad on its sound, and each pad sounds once through the game's drum track and ends.

#include "tests/game/MiniGameFixture.h"

#include "app/SkinInstaller.h"
#include "engine/OfflineAudioIODevice.h"
#include "game/TinderInvadersTitleScreen.h"
#include "instruments/DrumSampler.h"
#include "model/SongData.h"
#include "plugins/InternalPluginFactory.h"
#include "ui/AboutDialog.h"
#include "ui/MiniGameLauncher.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
// The game's sounds by pad (note 36 + pad): the four march steps, an invader firing and
// bursting, the player firing and being hit, the bonus ship flying in and being hit.
const char* const padFiles[] = { "TI-M1.wav", "TI-M2.wav", "TI-M3.wav", "TI-M4.wav", "TI-IS.wav",
                                 "TI-IE.wav", "TI-PS.wav", "TI-PE.wav", "TI-MS.wav", "TI-ME.wav" };

juce::AudioBuffer<float> ReadWav (const juce::File& file)
{
    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return buffer;
}

/** The normalised correlation of a[0, n) with b[0, n): 1 for the same shape at any gain. */
double Correlation (const float* a, const float* b, int n)
{
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (int i = 0; i < n; ++i)
    {
        ab += (double) a[i] * b[i];
        aa += (double) a[i] * a[i];
        bb += (double) b[i] * b[i];
    }
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt (aa * bb) : 0.0;
}

/** The real dialog, with the About folder exactly as the build's skin installs it. */
class GameSkin : public MiniGameFixture
{
protected:
    void SetUp() override
    {
        MiniGameFixture::SetUp();
        AboutFolder().deleteRecursively();
        InstallMissingSkinFiles (GetBinaryDirectory().getChildFile ("content/Skins"), juce::File (GetSkinsDirectory()));
        juce::ImageCache::releaseUnusedImages();
    }
};
}

TEST_F (GameSkin, TheBuiltSkinHasEveryAssetAtTheShapesTheScreensScale)
{
    ASSERT_TRUE (HasMiniGameAssets());
    auto load = [] (const juce::String& name) { return juce::ImageFileFormat::loadFrom (AboutFolder().getChildFile (name)); };

    // Pictures 2 to 10 and 12 are the formation's invaders: one width, so the rows line up, and
    // wider than tall. 1 and 11 are the bonus ships, flatter still.
    const int invaderWidth = load ("2.png").getWidth();
    for (int k = 1; k <= 12; ++k)
    {
        SCOPED_TRACE (k);
        const auto picture = load (juce::String (k) + ".png");
        ASSERT_TRUE (picture.isValid());
        EXPECT_TRUE (picture.hasAlphaChannel()) << "drawn over the screen's black";
        EXPECT_FALSE (picture.getPixelAt (0, 0).getAlpha() > 0) << "a sprite, not a tile";
        if (k == 1 || k == 11)
        {
            EXPECT_GE (picture.getWidth(), 2 * picture.getHeight());
        }
        else
        {
            EXPECT_EQ (picture.getWidth(), invaderWidth);
            EXPECT_GT (picture.getWidth(), picture.getHeight());
        }
    }

    struct Shape { const char* name; bool square, tall, wide; };
    const Shape shapes[] = {
        { "TI-JS.png", true, false, false },   // scaled to the stick's height × height
        { "TI-FU.png", true, false, false }, { "TI-FD.png", true, false, false },
        { "TI-PM.png", false, true, false }, { "TI-IM1.png", false, true, false },
        { "TI-IM2.png", false, true, false }, { "TI-IM3.png", false, true, false },
        { "TI-S.png", false, false, true }, { "TI-SE.png", false, false, true },
        { "TI-IE.png", false, false, true }, { "TI-B.png", false, false, true },
        { "TILogo.png", false, false, true },
    };
    for (const auto& s : shapes)
    {
        SCOPED_TRACE (s.name);
        const auto image = load (s.name);
        ASSERT_TRUE (image.isValid());
        if (s.square)
        {
            EXPECT_EQ (image.getWidth(), image.getHeight());
        }
        if (s.tall)
        {
            EXPECT_GT (image.getHeight(), image.getWidth());
        }
        if (s.wide)
        {
            EXPECT_GT (image.getWidth(), image.getHeight());
        }
    }
    EXPECT_EQ (load ("TI-FU.png").getBounds(), load ("TI-FD.png").getBounds()) << "the button swaps in place";
    EXPECT_EQ (load ("TI-S.png").getBounds(), load ("TI-SE.png").getBounds()) << "the hit ship swaps in place";

    // The bunker is worn away pixel by pixel: opaque where it stands, fully transparent in its arch.
    const auto bunker = load ("TI-B.png");
    EXPECT_EQ (bunker.getPixelAt (bunker.getWidth() / 2, bunker.getHeight() / 5).getAlpha(), 255);
    EXPECT_EQ (bunker.getPixelAt (bunker.getWidth() / 2, bunker.getHeight() - 2).getAlpha(), 0);
    EXPECT_EQ (bunker.getPixelAt (2, bunker.getHeight() - 2).getAlpha(), 255);

    // The dialog takes them all: a row height, a logo and every sprite of the game screen.
    auto* dialog = Open();
    ui.Run ([&] {
        EXPECT_GT (dialog->GetMaxPictureHeight (40), 0);
        EXPECT_EQ (dialog->GetLogo().getHeight(), dialog->GetLogoHeight());
        EXPECT_GT (dialog->GetLogo().getWidth(), dialog->GetLogo().getHeight());
    });
    Post (dialog, MessageId::PlayMiniGame);
    ui.Run ([&] {
        const auto& st = dialog->GetGameScreen().GetState();
        for (const auto& b : st.bunkers)
            EXPECT_FALSE (b.bounds.isEmpty());
        EXPECT_FALSE (st.ship.bounds.isEmpty());
        EXPECT_EQ (st.invaders[0].bounds.getWidth(), 47) << "the invader width at this dialog's size";
    });
}

TEST_F (GameSkin, TheRealDrumSamplerLoadsTheKitWithEachPadOnItsSound)
{
    const auto kit = AboutFolder().getChildFile ("TI.drumkit");
    auto plugin = CreateInternalPlugin (0, nullptr, false);
    auto* drums = dynamic_cast<DrumSampler*> (plugin.get());
    ASSERT_NE (drums, nullptr);
    ASSERT_TRUE (drums->LoadKitFile (kit.getFullPathName()));
    EXPECT_EQ (drums->GetLoadReport(), juce::String()) << "every sample found in the kit's folder";
    ASSERT_EQ (drums->GetNumSounds(), 10);
    for (int pad = 0; pad < 10; ++pad)
    {
        SCOPED_TRACE (pad);
        EXPECT_EQ (drums->GetSoundNote (pad), 36 + pad);
        auto layer = drums->GetSound (pad)->GetFirstSample();
        ASSERT_NE (layer, nullptr);
        EXPECT_EQ (layer->GetFile(), AboutFolder().getChildFile (padFiles[pad]));
    }
}

TEST_F (GameSkin, EachPadSoundsOnceOnTheGamesDrumTrackAndEnds)
{
    auto* dialog = OpenOnTheOfflineDevice (20.0);
    ASSERT_NE (dialog, nullptr);
    auto* device = ui.GetServer().GetOfflineDevice();

    for (int pad = 0; pad < 10; ++pad)
    {
        SCOPED_TRACE (padFiles[pad]);
        const auto wav = ReadWav (AboutFolder().getChildFile (padFiles[pad]));
        ASSERT_GT (wav.getNumSamples(), 2000);
        double energy = 0.0;
        for (int i = 0; i < wav.getNumSamples(); ++i)
            energy += (double) wav.getSample (0, i) * wav.getSample (0, i);
        EXPECT_GT (std::sqrt (energy / wav.getNumSamples()), 0.05) << "the file itself is not silent";

        const int start = device->GetNumCapturedFrames();
        ui.Run ([&] { dialog->PlaySound (pad); });   // a note-on alone, as the game sends it
        ui.GetServer().RunBlocks (110);                 // 1.28 s: longer than every sound
        const int end = device->GetNumCapturedFrames();
        const float* left = device->GetCapturedOutput (0);
        ASSERT_NE (left, nullptr);

        int onset = -1;
        for (int i = start; i < end && onset < 0; ++i)
            if (left[i] != 0.0f)
                onset = i;
        ASSERT_GE (onset, 0) << "the pad was heard";
        // The voice's short fade-in starts on the hit's own frame, a frame or so before the first
        // non-zero one: the best of a few alignments counts (noise matches at one alone).
        const int n = juce::jmin (wav.getNumSamples(), end - onset - 8);
        double best = 0.0;
        for (int lag = -4; lag <= 4; ++lag)
            best = juce::jmax (best, Correlation (left + onset + lag, wav.getReadPointer (0), n));
        EXPECT_GT (best, 0.95) << "the pad plays its own sound";

        float tail = 0.0f;
        for (int i = end - 4410; i < end; ++i)
            tail = juce::jmax (tail, std::abs (left[i]));
        EXPECT_LT (tail, 1.0e-4f) << "a one-shot: without a note-off nothing is left sounding";
    }
}

TEST_F (GameSkin, TheAboutBoxLogoOpensTheGameWithItsKit)
{
    ui.Run ([] { TinderInvaders::Register(); });
    auto* song = ui.GetServer().AddSong ("Song");
    ui.GetServer().AddTrack (song, "Voice");
    AboutDialog* about = nullptr;
    ui.Run ([&] {
        about = new AboutDialog();
        ShowDialog (about);
    });
    ui.Flush();
    ui.Run ([&] { EXPECT_TRUE (about->GetCancelButton().isVisible()) << "without its own sounds the box is static"; });
    auto& logo = about->GetLogo();
    ui.Press (logo, { 20, 10 }, juce::ModifierKeys::leftButtonModifier);
    ui.Release (logo, { 20, 10 }, {});
    ui.Press (logo, { 20, 10 }, juce::ModifierKeys::leftButtonModifier, UiHarness::Source::mouse, 0, 100);
    ui.Release (logo, { 20, 10 }, {});
    ui.Flush();
    ui.Run ([&] {
        auto* game = TinderInvaders::GetInstance();
        ASSERT_NE (game, nullptr) << "the double-click opened the game";
        EXPECT_EQ (ui.GetDialogs().GetSize(), 1) << "in place of the about box";
        EXPECT_TRUE (game->GetAddedTrackUid().isNotEmpty()) << "its drum track came from the skin's kit";
        EXPECT_GT (game->GetMaxPictureHeight (40), 0);
    });
    ui.Run ([] { SetMiniGameMaker ({}); });
}

TEST_F (GameSkin, TheTitleAndTheGameWithTheBuiltSkinMatchTheirGoldens)
{
    auto* dialog = Open();
    ui.Run ([&] {
        auto& title = dialog->GetTitleScreen();
        for (int k = 0; k < 200 && ! title.AreButtonsShown(); ++k)
            title.Step();
        ASSERT_TRUE (title.AreButtonsShown());
        EXPECT_TRUE (UiHarness::MatchesGolden (title, "minigame_title_skin"));
    });
    Post (dialog, MessageId::PlayMiniGame);
    ui.Run ([&] { EXPECT_TRUE (UiHarness::MatchesGolden (dialog->GetGameScreen(), "minigame_play_skin")); });
}
