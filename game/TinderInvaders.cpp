/*
 * Runs the mini-game's dialog from opening to closing. The constructor prepares what the screens
 * read from it (random generator, pictures, logo height) before it creates them; after that,
 * messages arriving in handleMessage switch screens, resume the game, refresh the scores or close
 * the dialog. Opening also installs the dialog as message target and adds a drum track to the
 * song, and the destructor undoes both, the target first. The open dialog is kept in a file-level
 * pointer that does not own it.
 */
#include "game/TinderInvaders.h"

#include "app/CustomMessage.h"
#include "app/FileHelpers.h"
#include "game/HighScoreLists.h"
#include "game/MiniGameImages.h"
#include "game/TinderInvadersGameScreen.h"
#include "game/TinderInvadersScoresScreen.h"
#include "game/TinderInvadersTitleScreen.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/MainWindowContent.h"
#include "ui/MiniGameLauncher.h"

const juce::Colour TinderInvaders::highlightGreen (51, 255, 0);

namespace
{
TinderInvaders* openDialog = nullptr;
std::optional<juce::int64> testSeed;
} // namespace

TinderInvaders* TinderInvaders::GetInstance() noexcept
{
    return openDialog;
}

void TinderInvaders::SetSeedForTests (std::optional<juce::int64> seed)
{
    testSeed = seed;
}

void TinderInvaders::Register()
{
    SetMiniGameMaker ([] { return new TinderInvaders(); });
}

TinderInvaders::TinderInvaders() : CommonDialog (" ")
{
    TB_ASSERT_MESSAGE_THREAD;
    openDialog = this;
    // The shell and the client may reach the dialog from here on; a reply to the request the
    // scores screen makes below arrives on the message queue, after construction.
    SetMiniGameTarget (this, [this] {
        // The target is installed before the screens exist, so a pause may find no game yet.
        if (game != nullptr)
            game->Pause();
    });
    SetClosable (false);
    // A reply that came in after the last dialog closed belongs to no one: the opening starts
    // from empty lists and asks again.
    HighScoreLists::Clear();
    // Seeded before the screens get the generator; a test seed skips the clock and the random
    // rounds, so the draws repeat from run to run.
    if (testSeed.has_value())
        random.setSeed (*testSeed);
    else
    {
        random.setSeed (juce::Time::currentTimeMillis());
        for (int i = 0; i < 100; ++i)
            random.setSeedRandomly();
    }

    AddDrumTrack();

    for (auto* button : { &GetOkButton(), &GetCancelButton() })
    {
        button->setVisible (false);
        button->clearShortcuts();
    }

    // A content height of 600 gives h0 = 540 and w0 = 540 × 794 / 756 = 567, cut to whole pixels.
    const int h0 = juce::roundToInt (GetMainWindowContentHeight (600) * 0.9);
    const int w0 = (h0 * 794) / 756;

    // File names count from 1 and the array from 0, so index 0 holds 1.png and index 10 holds
    // 11.png.
    for (int k = 1; k <= numPictures; ++k)
        pictures[(size_t) (k - 1)] = MiniGameImages::Load (juce::String (k) + ".png");

    // Set even when the logo file is missing, because the game screen takes its text sizes from
    // it.
    logoHeight = (int) (h0 * 0.21164021164021163);
    const auto loaded = MiniGameImages::Load ("TILogo.png");
    // The test avoids a division by 0. A 300 × 100 logo at logoHeight 114 becomes 342 × 114.
    if (loaded.getWidth() > 0 && loaded.getHeight() > 0)
        logo = MiniGameImages::ToSize (loaded, (int) (loaded.getWidth() * (double) logoHeight / loaded.getHeight()), logoHeight);

    title = std::make_unique<TinderInvadersTitleScreen> (*this, w0, h0);
    game = std::make_unique<TinderInvadersGameScreen> (*this, w0, h0);
    scores = std::make_unique<TinderInvadersScoresScreen> (*this, 0, h0);
    for (juce::Component* screen : { (juce::Component*) title.get(), (juce::Component*) game.get(), (juce::Component*) scores.get() })
        addChildComponent (screen);

    ShowScreen (titleScreen);
    setOpaque (true);
    setSize (w0, h0);
}

TinderInvaders::~TinderInvaders()
{
    TB_ASSERT_MESSAGE_THREAD;
    // First of all: nothing may reach the dialog while it goes.
    SetMiniGameTarget (nullptr, {});
    openDialog = nullptr;
    RemoveDrumTrack();
    HighScoreLists::Clear();
    // The game screen refers back to the dialog, so the screens go while its other members still
    // exist.
    title.reset();
    game.reset();
    scores.reset();
}

void TinderInvaders::AddDrumTrack()
{
    // Only a track the add really made is kept by its uid, so that closing can never take one
    // of the user's tracks.
    const auto kit = GetSkinsDirectory().replaceCharacter ('\\', '/') + "/About/TI.drumkit";
    // The track current before the add, so that closing can select it again.
    previousTrackUid = CallServer (DT_TRACK, DF_UID).GetString();
    const int before = CallServer (DT_TRACK, DF_LIST_SIZE).GetInt();
    CallServer (DT_TRACK, DF_ADD, ServerValue::FromString (kit), ServerValue::FromInt (2), {});
    const int after = CallServer (DT_TRACK, DF_LIST_SIZE).GetInt();
    if (after == before + 1)
        addedTrackUid = CallServer (DT_TRACK, DF_UID).GetString();
}

void TinderInvaders::RemoveDrumTrack()
{
    if (addedTrackUid.isEmpty())
        return;
    // DF_REMOVE names no track, so the find has to select the added one first. When that track is
    // gone already, nothing may be removed.
    const auto found = CallServer (DT_TRACK, DF_FIND_BY_UID, ServerValue::FromString (addedTrackUid),
                                   ServerValue::FromBool (true), {});
    if (found.GetServerObject() == nullptr)
        return;
    CallServer (DT_TRACK, DF_REMOVE);
    if (previousTrackUid.isNotEmpty())
        CallServer (DT_TRACK, DF_FIND_BY_UID, ServerValue::FromString (previousTrackUid), ServerValue::FromBool (true), {});
}

void TinderInvaders::ShowScreen (int screen)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (screen < titleScreen || screen > scoresScreen)
        return;
    title->setVisible (screen == titleScreen);
    scores->setVisible (screen == scoresScreen);
    game->setVisible (screen == gameScreen);
    currentScreen = screen;
    // Each switch to the game screen starts a new game. Focus is taken after setVisible, as a
    // hidden component cannot get it.
    if (screen == gameScreen)
    {
        game->grabKeyboardFocus();
        game->StartGame();
    }
}

void TinderInvaders::PlaySound (int pad)
{
    // A MIDI note-on as decimal text: pad 0 gives 144 36 127 and pad 9 gives 144 45 127.
    const auto text = "144 " + juce::String (36 + pad) + " " + juce::String (127);
    CallServer (DT_GLOBAL, DF_MIDI_INPUT_MESSAGE, ServerValue::FromMidiText (text), {}, {});
}

juce::Image TinderInvaders::GetPicture (int index) const
{
    if (index < 0 || index >= numPictures)
        return {};
    return pictures[(size_t) index];
}

int TinderInvaders::GetMaxPictureHeight (int width) const
{
    int largest = 0;
    for (const auto& picture : pictures)
        largest = juce::jmax (largest, MiniGameImages::HeightForWidth (picture, width));
    return largest;
}

void TinderInvaders::handleMessage (const juce::Message& message)
{
    TB_ASSERT_MESSAGE_THREAD;
    const auto* custom = dynamic_cast<const CustomMessage*> (&message);
    if (custom == nullptr)
        return;
    switch (custom->id)
    {
        case MessageId::CloseMiniGame: CloseDialog (0); break;
        case MessageId::PlayMiniGame: ShowScreen (gameScreen); break;
        case MessageId::ShowMiniGameScores: ShowScreen (scoresScreen); break;
        case MessageId::ResumeMiniGame:
            // Focus returns first, so that the keys reach the game as soon as it runs.
            game->grabKeyboardFocus();
            game->Resume();
            break;
        case MessageId::MiniGameHighScores: scores->Refresh(); break;
        default: break;
    }
}

void TinderInvaders::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    CommonDialog::paint (g);
}

void TinderInvaders::LayoutContent()
{
    // The null test lets a layout run before the screens have been created.
    for (juce::Component* screen : { (juce::Component*) title.get(), (juce::Component*) game.get(), (juce::Component*) scores.get() })
        if (screen != nullptr)
            screen->setBounds (0, 0, getWidth(), getHeight());
}
