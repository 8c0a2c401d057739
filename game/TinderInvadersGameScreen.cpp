/*
 * Turns timer ticks and player input into calls on the game state and draws the result. Input
 * handlers write key codes and the fire flag straight into the state, which reads them on its next
 * tick; the joystick is read through a hook. After a change that can alter the pace, SyncTimer
 * makes the real timer follow the interval the state asks for. The hooks set in the constructor
 * carry sounds, the song stop and the final score outwards. Closing the dialog and showing the
 * scores go through messages to it.
 */
#include "game/TinderInvadersGameScreen.h"

#include "app/CustomMessage.h"
#include "app/TextHelpers.h"
#include "game/HighScoreService.h"
#include "game/MiniGameImages.h"
#include "game/MiniGameLook.h"
#include "game/TinderInvaders.h"
#include "online/account/UserInfo.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

namespace
{
using Images = TinderInvadersGameState::Images;

// Loads and scales the whole image set for a screen of width × height. A missing file yields a
// null image, which DrawSprite skips and which counts as 0 in the state's size sums.
Images LoadImages (TinderInvaders& dialog, int width, int height)
{
    namespace mi = MiniGameImages;
    const double s = height / 756.0;
    // The same factor as in TinderInvadersGameState's constructor; the two must stay equal, or the
    // sprites would no longer fit the spacing of the formation.
    const int invaderWidth = (int) (width * 0.05037783375314862);
    Images images;
    // At width 794 the bunker is 94 pixels wide, at width 567 it is 67.
    images.bunker = mi::ToWidth (mi::Load ("TI-B.png"), (int) (width * 94 / 794.0));
    images.ship = mi::ByFactor (mi::Load ("TI-S.png"), s);
    images.shipHit = mi::ByFactor (mi::Load ("TI-SE.png"), s);
    images.playerMissile = mi::ByFactor (mi::Load ("TI-PM.png"), s);
    images.fireUp = mi::ByFactor (mi::Load ("TI-FU.png"), s);
    images.fireDown = mi::ByFactor (mi::Load ("TI-FD.png"), s);
    for (int k = 0; k < 3; ++k)
        images.invaderMissiles[(size_t) k] = mi::ByFactor (mi::Load ("TI-IM" + juce::String (k + 1) + ".png"), s);
    images.explosion = mi::ToWidth (mi::Load ("TI-IE.png"), invaderWidth);
    // Pictures 0 and 10 are kept for the bonus ship, at twice the invader width; GetInvaderPicture
    // returns neither of them.
    images.bonus = mi::ToWidth (dialog.GetPicture (0), 2 * invaderWidth);
    images.bonusRare = mi::ToWidth (dialog.GetPicture (10), 2 * invaderWidth);
    for (int i = 0; i < TinderInvadersGameState::numInvaders; ++i)
        images.invaders[(size_t) i] = mi::ToWidth (dialog.GetPicture (TinderInvadersGameState::GetInvaderPicture (i)), invaderWidth);
    return images;
}

void DrawSprite (juce::Graphics& g, const TinderInvadersGameState::Sprite& sprite, const juce::Image& image)
{
    if (sprite.visible && image.isValid())
        g.drawImageAt (image, sprite.bounds.getX(), sprite.bounds.getY());
}
} // namespace

TinderInvadersGameScreen::TinderInvadersGameScreen (TinderInvaders& d, int width, int height)
    : dialog (d), playerName (UserInfo::GetInstance().GetUserDisplayName())
{
    // The state is owned by this screen, so the captured this outlives the hooks.
    TinderInvadersGameState::Hooks hooks;
    hooks.playSound = [this] (int pad) { dialog.PlaySound (pad); };
    hooks.stopSong = [] { CallServer (DT_SONG, DF_STOP, {}, ServerValue::FromBool (true), {}); };
    hooks.gameOver = [] (int level, int score) {
        if (auto* service = HighScoreService::GetInstance())
            service->RecordResult (level, score);
    };
    hooks.joystickPosition = [this] { return joystick.GetPosition(); };
    hooks.deadSpace = [] { return TinderInvadersJoystick::GetDeadSpace(); };
    // The width 40 passed for the picture height is the one RowHeight divides by. The state must
    // exist before setSize, which leads to resized and so to state->Layout.
    state = std::make_unique<TinderInvadersGameState> (width, height, dialog.GetLogoHeight(), dialog.GetMaxPictureHeight (40),
                                                       TinderInvadersJoystick::GetWidthFactor(),
                                                       LoadImages (dialog, width, height), dialog.GetRandom(), hooks);
    addAndMakeVisible (joystick);
    setWantsKeyboardFocus (true);
    setOpaque (true);
    setSize (width, height);
}

TinderInvadersGameScreen::~TinderInvadersGameScreen()
{
    stopTimer();
}

void TinderInvadersGameScreen::SyncTimer()
{
    const int period = state->GetTimerInterval();
    // startTimer begins a new wait even when the period is unchanged, so it is called just for a
    // stopped timer or another period; SyncTimer can then run after each tick without shifting the
    // rhythm.
    if (period == 0)
        stopTimer();
    else if (! isTimerRunning() || getTimerInterval() != period)
        startTimer (period);
}

void TinderInvadersGameScreen::StartGame()
{
    TB_ASSERT_MESSAGE_THREAD;
    state->StartGame();
    joystick.setBounds (state->joystick.bounds);
    UpdateFireImage();
    stopTimer(); // the game's first tick is 25 ms away
    SyncTimer();
    repaint();
}

void TinderInvadersGameScreen::Pause()
{
    TB_ASSERT_MESSAGE_THREAD;
    state->Pause();
    SyncTimer();
}

void TinderInvadersGameScreen::Resume()
{
    TB_ASSERT_MESSAGE_THREAD;
    state->Resume();
    SyncTimer();
}

void TinderInvadersGameScreen::timerCallback()
{
    const bool wasRespawning = state->respawnPending;
    state->Tick();
    if (wasRespawning)
        stopTimer(); // the respawn restarts the timer at 25 ms
    SyncTimer();
    repaint();
}

void TinderInvadersGameScreen::resized()
{
    state->Layout();
    joystick.setBounds (state->joystick.bounds);
}

void TinderInvadersGameScreen::UpdateFireImage()
{
    // The button looks pressed while either the mouse or the space key holds it; releasing one
    // leaves it down while the other is held.
    state->firePressedShown = state->fireHeld || state->fireKey != 0;
    repaint (state->fire.bounds);
}

void TinderInvadersGameScreen::paint (juce::Graphics& g)
{
    namespace look = MiniGameLook;
    const auto& st = *state;
    const auto& im = st.images;
    g.fillAll (juce::Colours::black);
    g.setColour (TinderInvaders::highlightGreen);
    g.fillRect (0, st.fire.bounds.getY() - st.d, st.width, st.d / 2);

    const auto small = look::SmallFont (st.logoHeight), big = look::BigFont (st.logoHeight);
    look::DrawText (g, "SCORE", st.scoreCaption.bounds, small, look::Text(), juce::Justification::bottomRight);
    look::DrawText (g, FormatWithThousandsSeparators (st.score), st.scoreValue.bounds, small, TinderInvaders::highlightGreen,
                    juce::Justification::bottomLeft);
    look::DrawText (g, "LIVES", st.livesCaption.bounds, small, look::Text(), juce::Justification::bottomRight);
    look::DrawText (g, playerName, st.playerName.bounds, small, look::BlueAccent(), juce::Justification::centred);

    // Drawn from back to front, later sprites covering earlier ones, so the explosion lies over
    // the invaders and the texts of the finished game come last.
    for (int k = 0; k < TinderInvadersGameState::numBunkers; ++k)
        DrawSprite (g, st.bunkers[(size_t) k], st.bunkerImages[(size_t) k]);
    DrawSprite (g, st.fire, st.firePressedShown ? im.fireDown : im.fireUp);
    DrawSprite (g, st.ship, st.shipHitShown ? im.shipHit : im.ship);
    for (const auto& icon : st.lifeIcons)
        DrawSprite (g, icon, im.ship);
    DrawSprite (g, st.playerMissile, im.playerMissile);
    for (int i = 0; i < TinderInvadersGameState::numInvaders; ++i)
        DrawSprite (g, st.invaders[(size_t) i], im.invaders[(size_t) i]);
    DrawSprite (g, st.bonusShip, st.rareBonus ? im.bonusRare : im.bonus);
    if (st.bonusScore.visible)
        look::DrawText (g, st.bonusText, st.bonusScore.bounds, small, look::RedAccent(), juce::Justification::centred);
    DrawSprite (g, st.explosion, im.explosion);
    for (const auto& missile : st.invaderMissiles)
        DrawSprite (g, missile.sprite, im.invaderMissiles[(size_t) missile.image]);

    auto button = [&] (const TinderInvadersGameState::Sprite& sprite, const char* text, juce::Justification j) {
        // hovered is compared by address with the sprites inside the state. It may still point to
        // a button that StartGame has hidden, which is then not drawn.
        if (sprite.visible)
            look::DrawText (g, text, sprite.bounds, big, hovered == &sprite ? TinderInvaders::highlightGreen : look::Text(), j);
    };
    button (st.playButton, "PLAY GAME", juce::Justification::topRight);
    button (st.scoresButton, "HIGH SCORES", juce::Justification::topLeft);
    button (st.quitButton, "QUIT", juce::Justification::centredTop);
    if (st.gameOverLabel.visible)
        look::DrawText (g, "GAME OVER", st.gameOverLabel.bounds, look::BoldFont (2 * (int) (st.logoHeight * 0.35)),
                        look::RedAccent(), juce::Justification::centredTop);
}

bool TinderInvadersGameScreen::keyPressed (const juce::KeyPress& key)
{
    TB_ASSERT_MESSAGE_THREAD;
    // Posted rather than called, so that the dialog is not closed from inside its own child's key
    // handler.
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        PostCustomMessage (&dialog, MessageId::CloseMiniGame, 0, {});
        return true;
    }
    // The description includes modifiers, so these match the bare keys. The code is stored, not a
    // flag, so that keyStateChanged can ask whether that very key is still down; 0 means not held.
    const auto description = key.getTextDescription();
    if (description == "cursor left")
        state->leftKey = key.getKeyCode();
    else if (description == "cursor right")
        state->rightKey = key.getKeyCode();
    else if (description == "spacebar")
    {
        state->fireKey = key.getKeyCode();
        UpdateFireImage();
    }
    return true;
}

bool TinderInvadersGameScreen::keyStateChanged (bool isKeyDown)
{
    TB_ASSERT_MESSAGE_THREAD;
    // The callback does not say which key changed. Presses are handled in keyPressed; on a release
    // each stored code is checked against the keyboard.
    if (isKeyDown)
        return true;
    for (int* code : { &state->leftKey, &state->rightKey })
        if (*code != 0 && ! juce::KeyPress::isKeyCurrentlyDown (*code))
            *code = 0;
    if (state->fireKey != 0 && ! juce::KeyPress::isKeyCurrentlyDown (state->fireKey))
    {
        state->fireKey = 0;
        UpdateFireImage();
    }
    return true;
}

const TinderInvadersGameState::Sprite* TinderInvadersGameScreen::ButtonAt (juce::Point<int> at) const
{
    // Gives a pointer into the state, or null. Hidden buttons are passed over, so nothing is found
    // once StartGame has hidden them.
    for (const auto* sprite : { &state->playButton, &state->scoresButton, &state->quitButton })
        if (sprite->visible && sprite->bounds.contains (at))
            return sprite;
    return nullptr;
}

void TinderInvadersGameScreen::mouseDown (const juce::MouseEvent& event)
{
    TB_ASSERT_MESSAGE_THREAD;
    const auto at = event.getEventRelativeTo (this).getPosition();
    if (state->fire.visible && state->fire.bounds.contains (at))
    {
        state->fireHeld = true;
        UpdateFireImage();
        return;
    }
    const auto* button = ButtonAt (at);
    if (button == &state->quitButton)
        PostCustomMessage (&dialog, MessageId::CloseMiniGame, 0, {});
    else if (button == &state->playButton)
        StartGame();
    else if (button == &state->scoresButton)
        PostCustomMessage (&dialog, MessageId::ShowMiniGameScores, 0, {});
}

void TinderInvadersGameScreen::mouseUp (const juce::MouseEvent&)
{
    TB_ASSERT_MESSAGE_THREAD;
    // The component that was pressed gets the release wherever the pointer is by then, so dragging
    // off the button cannot leave fire held.
    if (! state->fireHeld)
        return;
    state->fireHeld = false;
    UpdateFireImage();
}

void TinderInvadersGameScreen::mouseMove (const juce::MouseEvent& event)
{
    const auto* now = ButtonAt (event.getEventRelativeTo (this).getPosition());
    if (now != hovered)
    {
        hovered = now;
        repaint();
    }
}

void TinderInvadersGameScreen::mouseExit (const juce::MouseEvent&)
{
    if (hovered != nullptr)
    {
        hovered = nullptr;
        repaint();
    }
}
