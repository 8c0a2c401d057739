#pragma once

#include "game/TinderInvadersGameState.h"

#include <gtest/gtest.h>

/** A game state at the dialog's size for a 1000 px main window (945 × 900), with plain
    rectangles for pictures, so the rules can be played without a window. */
class GameStateFixture : public ::testing::Test
{
protected:
    static constexpr int W = 945, H = 900, L0 = 190;

    static juce::Image Solid (int w, int h, juce::Colour colour = juce::Colours::white)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        image.clear (image.getBounds(), colour);
        return image;
    }

    TinderInvadersGameState::Images MakeImages() const
    {
        // Sizes as the screen makes them from 40 × 30 pictures and the skin's images.
        TinderInvadersGameState::Images im;
        im.bunker = Solid (111, 80, juce::Colours::green);
        im.ship = Solid (47, 28);
        im.shipHit = Solid (47, 28, juce::Colours::red);
        im.playerMissile = Solid (4, 16);
        im.fireUp = Solid (71, 71);
        im.fireDown = Solid (71, 71, juce::Colours::grey);
        for (auto& m : im.invaderMissiles)
            m = Solid (5, 17, juce::Colours::yellow);
        im.explosion = Solid (47, 35);
        im.bonus = Solid (94, 70);
        im.bonusRare = Solid (94, 70, juce::Colours::orange);
        for (auto& inv : im.invaders)
            inv = Solid (47, 35);
        return im;
    }

    std::unique_ptr<TinderInvadersGameState> Make (juce::int64 seed = 1)
    {
        random.setSeed (seed);
        TinderInvadersGameState::Hooks hooks;
        hooks.playSound = [this] (int pad) { sounds.add (pad); };
        hooks.stopSong = [this] { ++stops; };
        hooks.gameOver = [this] (int level, int score) { results.add (juce::String (level) + " " + juce::String (score)); };
        hooks.joystickPosition = [this] { return stick; };
        hooks.deadSpace = [this] { return deadSpace; };
        auto state = std::make_unique<TinderInvadersGameState> (W, H, L0, 30, 2.0, MakeImages(), random, hooks);
        state->Layout();
        return state;
    }

    /** Ticks with the invaders' missiles and the bonus ship taken away first, so only the rule
        under test acts. */
    static void QuietTick (TinderInvadersGameState& st)
    {
        st.invaderMissiles.clear();
        st.bonusShip.visible = false;
        st.Tick();
    }

    /** Puts the player's missile where its next move lands inside invader i, on a tick without a
        march step. */
    static void AimAt (TinderInvadersGameState& st, int i)
    {
        const auto& inv = st.invaders[(size_t) i].bounds;
        st.playerMissile.bounds.setPosition (inv.getCentreX(), inv.getY() + 1 + st.playerMissileSpeed);
        st.playerMissile.visible = true;
        st.stepCounter = 1;
    }

    juce::Random random;
    juce::Array<int> sounds;
    juce::StringArray results;
    int stops = 0;
    double stick = 0.0, deadSpace = 0.15;
};
