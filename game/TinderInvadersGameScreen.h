#pragma once

#include "game/TinderInvadersGameState.h"
#include "game/TinderInvadersJoystick.h"

#include <juce_gui_basics/juce_gui_basics.h>

class TinderInvaders;

/** The screen the game is played on. Its state lives in a TinderInvadersGameState that it
    steps on its 25 ms timer and draws; the keys, the fire button, the joystick and the end
    buttons feed it. Message thread. */
class TinderInvadersGameScreen : public juce::Component,
                                 private juce::Timer
{
public:
    TinderInvadersGameScreen (TinderInvaders& dialog, int width, int height);
    ~TinderInvadersGameScreen() override;

    void StartGame();
    void Pause();
    void Resume();

    TinderInvadersGameState& GetState() noexcept { return *state; }
    TinderInvadersJoystick& GetJoystick() noexcept { return joystick; }
    const juce::String& GetPlayerName() const noexcept { return playerName; }
    /** The running timer's period, 0 when stopped. */
    int GetTimerPeriod() const noexcept { return isTimerRunning() ? getTimerInterval() : 0; }
    /** One timer callback, as the timer makes it. */
    void Step() { timerCallback(); }

    void resized() override;
    void paint (juce::Graphics& g) override;
    /** Consumes every key. */
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;

private:
    void timerCallback() override;
    void SyncTimer();
    void UpdateFireImage();
    const TinderInvadersGameState::Sprite* ButtonAt (juce::Point<int> at) const;

    TinderInvaders& dialog;
    std::unique_ptr<TinderInvadersGameState> state;
    TinderInvadersJoystick joystick;
    juce::String playerName;
    const TinderInvadersGameState::Sprite* hovered = nullptr;
};
