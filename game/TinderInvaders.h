#pragma once

#include "ui/CommonDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <optional>

class TinderInvadersTitleScreen;
class TinderInvadersGameScreen;
class TinderInvadersScoresScreen;

/** The arcade mini-game's modal dialog: the pictures, logo, random generator and sounds its
    three screens share, and the switching between them. The game sounds through a drum track it
    adds to the user's song on opening and removes again on closing. Message thread. */
class TinderInvaders : public CommonDialog,
                       public juce::MessageListener
{
public:
    static constexpr int numPictures = 12;
    static constexpr int titleScreen = 0, gameScreen = 1, scoresScreen = 2;

    TinderInvaders();
    ~TinderInvaders() override;

    /** The open dialog, or null. */
    static TinderInvaders* GetInstance() noexcept;
    /** Test hook: the seed the next dialogs' generator starts from instead of the clock and
        the system's entropy; empty goes back to those. */
    static void SetSeedForTests (std::optional<juce::int64> seed);
    /** Registers the dialog's maker with the toolkit, which opens it for the about dialog and
        the transport. */
    static void Register();

    void ShowScreen (int screen);
    int GetCurrentScreen() const noexcept { return currentScreen; }
    /** Sends pad's note (36 + pad, velocity 127, no note-off) into the server's MIDI input. */
    void PlaySound (int pad);
    juce::Image GetPicture (int index) const;
    int GetMaxPictureHeight (int width) const;
    const juce::Image& GetLogo() const noexcept { return logo; }
    int GetLogoHeight() const noexcept { return logoHeight; }
    juce::Random& GetRandom() noexcept { return random; }
    /** The uid of the track the dialog added, empty when the add did not add one. */
    const juce::String& GetAddedTrackUid() const noexcept { return addedTrackUid; }

    TinderInvadersTitleScreen& GetTitleScreen() noexcept { return *title; }
    TinderInvadersGameScreen& GetGameScreen() noexcept { return *game; }
    TinderInvadersScoresScreen& GetScoresScreen() noexcept { return *scores; }

    void handleMessage (const juce::Message& message) override;
    void paint (juce::Graphics& g) override;
    void LayoutContent() override;

    /** The game's fixed highlight green. */
    static const juce::Colour highlightGreen;

private:
    void AddDrumTrack();
    void RemoveDrumTrack();

    juce::Random random;
    std::array<juce::Image, numPictures> pictures;
    juce::Image logo;
    int logoHeight = 0;
    juce::String addedTrackUid, previousTrackUid;
    std::unique_ptr<TinderInvadersTitleScreen> title;
    std::unique_ptr<TinderInvadersGameScreen> game;
    std::unique_ptr<TinderInvadersScoresScreen> scores;
    int currentScreen = titleScreen;
};
