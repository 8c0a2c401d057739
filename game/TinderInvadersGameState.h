#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <functional>
#include <vector>

/** The game screen's whole state without a window: the play rules' fields, every sprite's
    bounds and visibility, the invader missiles and the bunkers' current images. The screen owns
    one, steps it on its timer (Tick) and draws what it holds; tests drive it directly.
    Message thread (or a test's own thread), never two at once. */
class TinderInvadersGameState
{
public:
    static constexpr int numInvaders = 40, numBunkers = 4, numLifeIcons = 5, maxInvaderMissiles = 3;
    static constexpr int tickMs = 25, respawnMs = 3500;

    /** The scaled images the rules size sprites by (and the screen draws). */
    struct Images
    {
        juce::Image bunker, ship, shipHit, playerMissile, fireUp, fireDown, explosion, bonus, bonusRare;
        std::array<juce::Image, 3> invaderMissiles;
        std::array<juce::Image, numInvaders> invaders;
    };

    /** What the rules ask of the outside. Any may be empty. */
    struct Hooks
    {
        std::function<void (int pad)> playSound;
        std::function<void()> stopSong;
        std::function<void (int level, int score)> gameOver;
        std::function<double()> joystickPosition;
        std::function<double()> deadSpace;
    };

    struct Sprite
    {
        juce::Rectangle<int> bounds;
        bool visible = false;
    };

    struct InvaderMissile
    {
        Sprite sprite;
        int image = 0; // 0 to 2
        int speed = 0;
    };

    /** width, height: the dialog's; logoHeight L0; maxPictureHeight40: the dialog's largest
        picture height for the width 40; joystickWidth the option's factor. */
    TinderInvadersGameState (int width, int height, int logoHeight, int maxPictureHeight40, double joystickWidth,
                             Images images, juce::Random& random, Hooks hooks);

    /** Places every component; the invaders go back into the grid of the first wave. */
    void Layout();
    void StartGame();
    void Pause();
    void Resume();
    /** One 25 ms step. */
    void Tick();

    /** The picture index that invader i shows. */
    static int GetInvaderPicture (int index) noexcept;
    static int GetInvaderPoints (int index) noexcept;
    int GetBonusPoints();
    void AddScore (int points);

    /** The timer the screen must run: 0 stopped, else its period. */
    int GetTimerInterval() const noexcept { return timerInterval; }
    /** A hash of every field, sprite and bunker pixel. */
    juce::uint64 GetHash() const;

    // Input.
    int leftKey = 0, rightKey = 0, fireKey = 0;
    bool fireHeld = false;
    /** The fire button shows its pressed image. */
    bool firePressedShown = false;

    // Sizes fixed at construction.
    const int width, height, logoHeight;
    const double s;
    const int d, invaderWidth, rowHeight, shipSpeed, playerMissileSpeed;
    const int bonusChance = 4;
    int playerMissileCeiling = 0, shipLeftLimit = 0, shipRightLimit = 0, formationLeft = 0, formationRight = 0;

    // The rules' state.
    int score = 0, lives = 3, level = 1, stepCounter = 0, noteIndex = 0, stepInterval = 30, step = 0;
    int bonusSpeed = 0, shotsFired = 0, remaining = numInvaders, invaderMissileSpeed = 0, bonusCountdown = 0;
    int invasionLine = 0;
    bool repositionShip = true, respawnPending = false, running = false, paused = false, rareBonus = false;
    bool shipHitShown = false;
    juce::String bonusText;

    // Sprites (bounds relative to the screen).
    Sprite scoreCaption, scoreValue, livesCaption, playerName, fire, ship, joystick, playerMissile, bonusShip,
        bonusScore, explosion, playButton, scoresButton, quitButton, gameOverLabel;
    std::array<Sprite, numLifeIcons> lifeIcons;
    std::array<Sprite, numInvaders> invaders;
    std::array<Sprite, numBunkers> bunkers;
    std::array<juce::Image, numBunkers> bunkerImages;
    std::vector<InvaderMissile> invaderMissiles;

    const Images images;

private:
    int FormationX0() const noexcept;
    int FormationTop() const noexcept;
    juce::Point<int> ShipStart() const noexcept;
    void MovePlayer();
    bool MarchInvaders();
    void MoveBonusShip();
    bool MovePlayerMissile();
    void FirePlayerMissile();
    bool MoveInvaderMissiles();
    void FireInvaderMissiles();
    void ShipHit();
    void StartNextLevel();
    void GameOver();
    void ShowAllBunkers (bool show);
    void DoubleStepOnce();
    void Sound (int pad);
    /** Clears the not fully transparent pixels of bunker k inside the area (screen
        coordinates); true when one was cleared. */
    bool ClearBunker (int k, juce::Rectangle<int> area);
    /** Clears each pixel of the area with probability 700 in 1000. */
    void CrumbleBunker (int k, juce::Rectangle<int> area);
    void ErodeBunkers (const Sprite& invader);
    int Rnd() { return random.nextInt (1000); }

    juce::Random& random;
    Hooks hooks;
    double joystickFactor;
    int maxPictureHeight;
    int timerInterval = 0;
};
