/*
 * Holds and advances the whole game without any drawing or timer of its own. The owner calls Tick
 * at the pace given by timerInterval, where 0 means stopped, and reads the sprites back. Tick
 * moves the player, the formation, the bonus ship and the missiles in a fixed order, and a stage
 * that ends the game, a level or a life returns true to skip the rest. Chance decisions go through
 * Rnd, so the order and number of its calls are part of the behaviour. GetHash condenses the state
 * into one number for comparing games.
 */
#include "game/TinderInvadersGameState.h"

#include "game/MiniGameImages.h"

#include <algorithm>

namespace
{
juce::Rectangle<int> SizedAt (juce::Point<int> at, const juce::Image& image)
{
    return { at.x, at.y, image.getWidth(), image.getHeight() };
}

// The framework's intersection: both sizes of both rectangles positive.
bool Overlap (const juce::Rectangle<int>& a, const juce::Rectangle<int>& b) noexcept
{
    return a.intersects (b);
}

// The row height: the largest picture height for the width 40, scaled to the invader width.
int RowHeight (int maxPictureHeight40, int invaderWidth) noexcept
{
    return (maxPictureHeight40 * invaderWidth) / 40;
}
} // namespace

// d and the speeds are computed from s, so s must be declared before them in the class; the row
// height is taken from w directly and needs no such order. At h = 756, s is 1, d is 10, the ship
// moves 10 pixels a tick and its missile 15.
TinderInvadersGameState::TinderInvadersGameState (int w, int h, int l0, int maxPictureHeight40, double joystickWidth,
                                                  Images imgs, juce::Random& rnd, Hooks hk)
    : width (w),
      height (h),
      logoHeight (l0),
      s (h / 756.0),
      d ((int) (s * 10)),
      invaderWidth ((int) (w * 0.05037783375314862)),
      rowHeight (RowHeight (maxPictureHeight40, (int) (w * 0.05037783375314862))),
      shipSpeed ((int) (s * 10)),
      playerMissileSpeed ((int) (s * 15)),
      images (std::move (imgs)),
      random (rnd),
      hooks (std::move (hk)),
      joystickFactor (joystickWidth),
      maxPictureHeight (maxPictureHeight40)
{
    ship.bounds = SizedAt ({}, images.ship);
    ship.visible = true;
    playerMissileCeiling = (int) (s * 20 + ship.bounds.getHeight());
    shipLeftLimit = (int) (s * 10);
    shipRightLimit = (int) (width - s * 10 - ship.bounds.getWidth());
    formationLeft = (int) (s * 10);
    formationRight = width - (int) (s * 10);
    step = invaderWidth / 4;
    bonusSpeed = (int) (5 * s);
    invaderMissileSpeed = (int) (5 * s);

    for (auto* sprite : { &scoreCaption, &scoreValue, &livesCaption, &playerName, &fire, &joystick })
        sprite->visible = true;
    for (int k = 0; k < numLifeIcons; ++k)
        lifeIcons[(size_t) k].visible = k < 3;
    for (int i = 0; i < numInvaders; ++i)
        invaders[(size_t) i] = { SizedAt ({}, images.invaders[(size_t) i]), true };
    for (int k = 0; k < numBunkers; ++k)
    {
        bunkers[(size_t) k] = { SizedAt ({}, images.bunker), true };
        bunkerImages[(size_t) k] = images.bunker;
    }
    fire.bounds = SizedAt ({}, images.fireUp);
    playerMissile.bounds = SizedAt ({}, images.playerMissile);
    bonusShip.bounds = SizedAt ({}, images.bonus);
    explosion.bounds = SizedAt ({}, images.explosion);
}

// Indexes run ten to a row from the bottom, and each row has its own pictures: row 0 uses 6, 7 and
// 8, row 1 uses 11 and 9, row 2 uses 3, 2 and 1, the top row 5 and 4.
int TinderInvadersGameState::GetInvaderPicture (int i) noexcept
{
    if (i < 3) return 6;
    if (i < 7) return 7;
    if (i < 10) return 8;
    if (i < 15) return 11;
    if (i < 20) return 9;
    if (i < 23) return 3;
    if (i < 27) return 2;
    if (i < 30) return 1;
    return i < 35 ? 5 : 4;
}

int TinderInvadersGameState::GetInvaderPoints (int i) noexcept
{
    return i < 20 ? 10 : (i < 30 ? 20 : 40);
}

int TinderInvadersGameState::GetBonusPoints()
{
    // The rare ship comes before the shot count, and the count before chance. shotsFired already
    // includes the shot that hit, so shots 23, 38, 53 and so on give 300; otherwise a draw of 332
    // gives 50, 665 gives 200 and 666 gives 100.
    if (rareBonus)
        return 500;
    if (shotsFired == 23 || (shotsFired > 23 && (shotsFired - 23) % 15 == 0))
        return 300;
    const int r = Rnd();
    return r < 333 ? 50 : (r < 666 ? 200 : 100);
}

void TinderInvadersGameState::AddScore (int points)
{
    score += points;
}

void TinderInvadersGameState::Sound (int pad)
{
    if (hooks.playSound)
        hooks.playSound (pad);
}

int TinderInvadersGameState::FormationX0() const noexcept
{
    // Ten columns and nine gaps, centred: width 794, d 10 and invaderWidth 40 give 397 - 490 / 2 =
    // 152.
    return width / 2 - (9 * d + 10 * invaderWidth) / 2;
}

int TinderInvadersGameState::FormationTop() const noexcept
{
    return bonusShip.bounds.getHeight() + livesCaption.bounds.getHeight() + livesCaption.bounds.getY() + 2 * d;
}

juce::Point<int> TinderInvadersGameState::ShipStart() const noexcept
{
    return { shipLeftLimit, fire.bounds.getY() - 2 * d - ship.bounds.getHeight() };
}

// Places everything from the screen and image sizes. The order matters: FormationTop needs the
// lives caption, ShipStart needs the fire button, and the bunkers and invasionLine need the ship.
// Each call also puts the invaders back into the first level's formation.
void TinderInvadersGameState::Layout()
{
    const int c = (int) (logoHeight * 0.35);
    const int shipW = images.ship.getWidth(), shipH = images.ship.getHeight();
    const int F = images.fireUp.getHeight();

    scoreCaption.bounds = { d, 3 * d / 2, (int) (s * 100), shipH };
    scoreValue.bounds = { 2 * d + (int) (s * 100), 3 * d / 2, (int) (s * 200), shipH };
    livesCaption.bounds = { (int) (width - 5 * (shipW + d) - s * 100 - d), 3 * d / 2, (int) (s * 100), shipH };
    for (int k = 0; k < numLifeIcons; ++k)
        lifeIcons[(size_t) k].bounds = SizedAt ({ width - (5 - k) * (shipW + d), d }, images.ship);

    const int x0 = FormationX0(), top = FormationTop();
    for (int i = 0; i < numInvaders; ++i)
    {
        auto& inv = invaders[(size_t) i];
        // Row 0 is the lowest. Bottoms are aligned, not tops: with rowHeight 60 and d 10, row 0
        // ends at top + 60 + 210 and row 3 at top + 60.
        const int row = i / 10, column = i % 10;
        inv.bounds.setPosition (x0 + column * (invaderWidth + d),
                                top + rowHeight + (rowHeight + d) * (3 - row) - inv.bounds.getHeight());
    }

    joystick.bounds = { 4 * d, height - d / 2 - F, (int) (F * joystickFactor), F };
    fire.bounds = SizedAt ({ width - 2 * F - 4 * d, height - d / 2 - F }, images.fireUp);
    const int joyW = joystick.bounds.getWidth();
    playerName.bounds = { joyW + 4 * d, fire.bounds.getY(), width - 2 * (joyW + 4 * d), F };
    // Done once, so that a later layout does not pull a moving ship back to its start.
    if (repositionShip)
    {
        ship.bounds.setPosition (ShipStart());
        repositionShip = false;
    }
    quitButton.bounds = { (int) (width / 2 - s * 100), fire.bounds.getY() - 3 * d - shipH - c, (int) (s * 200), c };
    playButton.bounds = { d, quitButton.bounds.getY() - c - d, width / 2 - 2 * d, c };
    scoresButton.bounds = { width / 2 + 2 * d, quitButton.bounds.getY() - c - d, width / 2 - 2 * d, c };
    gameOverLabel.bounds = { 0, playButton.bounds.getY() - 2 * (c + 2 * d), width, 2 * c };
    const int bw = images.bunker.getWidth(), bh = images.bunker.getHeight();
    // Neighbouring bunkers start 5/3 of a width apart, which leaves gaps of about two thirds: 94
    // wide means a step of 156 and a gap of 62.
    for (int k = 0; k < numBunkers; ++k)
        bunkers[(size_t) k].bounds = { width / 2 - 3 * bw + k * ((5 * bw) / 3), ship.bounds.getY() - 2 * shipH - bh, bw, bh };
    invasionLine = ship.bounds.getY() - 2 * shipH;
}

void TinderInvadersGameState::ShowAllBunkers (bool show)
{
    for (int k = 0; k < numBunkers; ++k)
    {
        bunkers[(size_t) k].visible = show;
        if (show)
            bunkerImages[(size_t) k] = images.bunker;
    }
}

void TinderInvadersGameState::StartGame()
{
    level = 1;
    lives = 3;
    fireHeld = false;
    leftKey = rightKey = fireKey = 0;
    invaderMissileSpeed = (int) (5 * s);
    shotsFired = 0;
    score = 0;
    respawnPending = false;
    for (int k = 0; k < numLifeIcons; ++k)
        lifeIcons[(size_t) k].visible = k < 3;
    for (auto& inv : invaders)
        inv.visible = true;
    stepCounter = 0;
    noteIndex = 0;
    stepInterval = 30;
    step = invaderWidth / 4;
    formationLeft = (int) (s * 10);
    formationRight = width - (int) (s * 10);
    bonusSpeed = (int) (5 * s);
    remaining = numInvaders;
    Layout();
    playButton.visible = scoresButton.visible = quitButton.visible = gameOverLabel.visible = false;
    shipHitShown = false;
    ship.visible = true;
    ship.bounds.setPosition (ShipStart());
    // Nothing of the game before flies on into this one.
    playerMissile.visible = bonusShip.visible = bonusScore.visible = explosion.visible = false;
    invaderMissiles.clear();
    ShowAllBunkers (true);
    timerInterval = tickMs;
    running = true;
    paused = false;
}

void TinderInvadersGameState::Pause()
{
    if (! running)
        return;
    // respawnPending is kept, so after a pause during the wait for a new ship the first tick
    // brings it.
    paused = true;
    timerInterval = 0;
}

void TinderInvadersGameState::Resume()
{
    if (! running || ! paused)
        return;
    paused = false;
    timerInterval = tickMs;
}

void TinderInvadersGameState::Tick()
{
    // This tick ends the respawn delay and does nothing but bring the ship back; the formation,
    // bunkers and score stay as they were.
    if (respawnPending)
    {
        respawnPending = false;
        shipHitShown = false;
        ship.bounds.setPosition (ShipStart());
        timerInterval = tickMs;
        running = true;
        paused = false;
        return;
    }
    MovePlayer();
    if (MarchInvaders())
        return;
    MoveBonusShip();
    if (MovePlayerMissile())
        return;
    FirePlayerMissile();
    if (MoveInvaderMissiles())
        return;
    FireInvaderMissiles();
}

void TinderInvadersGameState::MovePlayer()
{
    auto moveLeft = [this] {
        // A step is made only if it ends strictly inside the limit: at limit 10 and speed 10 a
        // ship at 30 moves to 20 and then stays there.
        if (ship.bounds.getX() > shipLeftLimit + shipSpeed)
            ship.bounds.translate (-shipSpeed, 0);
    };
    auto moveRight = [this] {
        if (ship.bounds.getX() < shipRightLimit - shipSpeed)
            ship.bounds.translate (shipSpeed, 0);
    };
    // One held key beats the joystick; with both keys or neither, the joystick decides.
    if (leftKey != 0 && rightKey == 0)
        return moveLeft();
    if (rightKey != 0 && leftKey == 0)
        return moveRight();

    const double p = hooks.joystickPosition ? hooks.joystickPosition() : 0.0;
    const double dead = hooks.deadSpace ? hooks.deadSpace() : 0.15;
    // A centred stick moves nothing, also with no dead space at all.
    if (p != 0.0 && p <= -dead)
        moveLeft();
    else if (p != 0.0 && p >= dead)
        moveRight();
}

void TinderInvadersGameState::DoubleStepOnce()
{
    // At invaderWidth 40 a step of 10 becomes 20 and -10 becomes -20; 20 or 30 stays, so calling
    // it again does nothing.
    if (step == invaderWidth / 4)
        step = invaderWidth / 2;
    else if (step == -(invaderWidth / 4))
        step = -(invaderWidth / 2);
}

bool TinderInvadersGameState::MarchInvaders()
{
    // The formation steps in the tick where the counter is 0 and waits through the others: an
    // interval of 30 means one step in 31 ticks, 4 means one in 5.
    if (stepCounter == 0)
    {
        explosion.visible = false;
        Sound (noteIndex);
        noteIndex = (noteIndex + 1) % 4;

        // Hidden invaders do not count for the edges, so once the outer columns are gone the
        // formation marches further before it turns.
        int smallestX = 10000, largestRight = 0, largestBottom = 0;
        for (const auto& inv : invaders)
            if (inv.visible)
            {
                smallestX = std::min (smallestX, inv.bounds.getX());
                largestRight = std::max (largestRight, inv.bounds.getRight());
                largestBottom = std::max (largestBottom, inv.bounds.getBottom());
            }

        const int drop = (rowHeight + d) / 2;
        // At an edge the formation drops instead of stepping sideways and then reverses. The
        // invasion test comes before the move; rowHeight 60 and d 10 give a drop of 35.
        if (largestRight + step > formationRight || smallestX + step < formationLeft)
        {
            if (largestBottom + drop >= invasionLine)
            {
                timerInterval = 0;
                GameOver();
                return true;
            }
            for (auto& inv : invaders)
            {
                inv.bounds.translate (0, drop);
                ErodeBunkers (inv);
            }
            step = -step;
            // The interval does not go below 4, so once it is there a turn doubles the step
            // instead.
            if (stepInterval == 4)
                DoubleStepOnce();
            else
                stepInterval = std::max (stepInterval - 2, 4);
        }
        else
        {
            for (auto& inv : invaders)
            {
                inv.bounds.translate (step, 0);
                ErodeBunkers (inv);
            }
        }
    }
    // Compared with >, as the interval may have shrunk below the counter since the last step.
    if (++stepCounter > stepInterval)
        stepCounter = 0;
    return false;
}

void TinderInvadersGameState::ErodeBunkers (const Sprite& invader)
{
    if (! invader.visible)
        return;
    for (int k = 0; k < numBunkers; ++k)
        if (Overlap (bunkers[(size_t) k].bounds, invader.bounds))
            ClearBunker (k, bunkers[(size_t) k].bounds.getIntersection (invader.bounds));
}

// Makes the part of bunker k under area transparent and tells whether any visible pixel went.
// False means that nothing was left there, and the missile code then lets the missile fly on.
bool TinderInvadersGameState::ClearBunker (int k, juce::Rectangle<int> area)
{
    auto& shown = bunkerImages[(size_t) k];
    if (! shown.isValid())
        return false;
    const auto at = bunkers[(size_t) k].bounds.getPosition();
    // Screen coordinates become image coordinates and are clipped to the image, as the pixel
    // access below must stay inside it.
    const auto local = (area - at).getIntersection (shown.getBounds());
    if (local.isEmpty())
        return false;

    // Edits go to a copy, so the loaded image stays whole for the next wave.
    auto copy = shown.convertedToFormat (juce::Image::ARGB).createCopy();
    bool cleared = false;
    {
        juce::Image::BitmapData data (copy, juce::Image::BitmapData::readWrite);
        for (int y = local.getY(); y < local.getBottom(); ++y)
            for (int x = local.getX(); x < local.getRight(); ++x)
                if (data.getPixelColour (x, y).getARGB() != 0)
                {
                    data.setPixelColour (x, y, juce::Colour (0x00000000));
                    cleared = true;
                }
    }
    if (cleared)
        shown = copy;
    return cleared;
}

// Roughens the edge of a hit: each pixel of the area goes when its own draw is below 700. Clear
// pixels use a draw too, so the number of draws depends on the clipped area alone.
void TinderInvadersGameState::CrumbleBunker (int k, juce::Rectangle<int> area)
{
    auto& shown = bunkerImages[(size_t) k];
    if (! shown.isValid())
        return;
    const auto local = (area - bunkers[(size_t) k].bounds.getPosition()).getIntersection (shown.getBounds());
    if (local.isEmpty())
        return;
    auto copy = shown.convertedToFormat (juce::Image::ARGB).createCopy();
    {
        juce::Image::BitmapData data (copy, juce::Image::BitmapData::readWrite);
        for (int y = local.getY(); y < local.getBottom(); ++y)
            for (int x = local.getX(); x < local.getRight(); ++x)
                if (Rnd() < 700)
                    data.setPixelColour (x, y, juce::Colour (0x00000000));
    }
    shown = copy;
}

// Three phases exclude each other: a flying ship, then its points on show, then a chance for the
// next ship. A ship that leaves the screen hides without points.
void TinderInvadersGameState::MoveBonusShip()
{
    if (bonusShip.visible)
    {
        const int next = bonusShip.bounds.getX() + bonusSpeed;
        if (next > width || next < -bonusShip.bounds.getWidth())
            bonusShip.visible = false;
        else
            bonusShip.bounds.setX (next);
        return;
    }
    if (bonusScore.visible)
    {
        if (--bonusCountdown <= 0)
            bonusScore.visible = false;
        return;
    }
    if (Rnd() >= bonusChance)
        return;

    // A draw of 950 or more makes the rare ship. Its picture may have another size, so the size is
    // set before the start position that uses it.
    rareBonus = Rnd() >= 950;
    const auto& image = rareBonus ? images.bonusRare : images.bonus;
    bonusShip.bounds.setSize (image.getWidth(), image.getHeight());
    const bool flyRight = Rnd() < 500;
    const int y = images.ship.getHeight() + 2 * d;
    bonusShip.bounds.setPosition (flyRight ? -bonusShip.bounds.getWidth() : width, y);
    // At s = 1, level 1 flies at 5 pixels a tick (the rare ship at 6.25, cut to 6), level 8 at 6,
    // and level 29 and above at 9.
    const int speed = (int) ((std::min ((level - 1) / 7, 4) + 5) * s * (rareBonus ? 1.25 : 1.0));
    bonusSpeed = flyRight ? speed : -speed;
    Sound (8);
    bonusShip.visible = true;
}

// Moves the shot, then tests bonus ship, invaders, enemy missiles and bunkers; the first hit uses
// the shot up. Returns true only when the last invader fell and the next level is set up.
bool TinderInvadersGameState::MovePlayerMissile()
{
    if (! playerMissile.visible)
        return false;
    const int next = playerMissile.bounds.getY() - playerMissileSpeed;
    if (next <= playerMissileCeiling)
    {
        playerMissile.visible = false;
        return false;
    }
    playerMissile.bounds.setY (next);

    if (bonusShip.visible && Overlap (bonusShip.bounds, playerMissile.bounds))
    {
        const int points = GetBonusPoints();
        if (hooks.stopSong)
            hooks.stopSong();
        Sound (9);
        bonusShip.visible = playerMissile.visible = false;
        auto label = bonusShip.bounds;
        if (label.getX() < 0)
            label.setX (0);
        else if (label.getRight() >= width)
            label.setX (width - label.getWidth() - 1);
        bonusScore.bounds = label;
        bonusText = juce::String (points);
        bonusScore.visible = true;
        // Counted down once a tick by MoveBonusShip: 40 ticks of 25 ms are one second.
        bonusCountdown = 40;
        AddScore (points);
        return false;
    }

    for (int i = 0; i < numInvaders; ++i)
    {
        auto& inv = invaders[(size_t) i];
        if (! inv.visible || ! Overlap (inv.bounds, playerMissile.bounds))
            continue;
        Sound (5);
        inv.visible = playerMissile.visible = false;
        explosion.bounds.setPosition (inv.bounds.getPosition());
        explosion.bounds.setSize (inv.bounds.getWidth(), inv.bounds.getHeight());
        explosion.visible = true;
        AddScore (GetInvaderPoints (i));
        --remaining;
        // The formation speeds up as it thins out. Without any turns, level 1 goes from interval
        // 30 to 26 with 20 left, then 17 at 10, 11 at 6, 7 at 4 and 4 at 2; the last invader also
        // steps 3/4 of its width.
        switch (remaining)
        {
            case 0:
                bonusShip.visible = bonusScore.visible = false;
                ++level;
                ++lives;
                // The fourth life shows icon 3; lives beyond five are counted without an icon.
                if (lives < 6)
                    lifeIcons[(size_t) (lives - 1)].visible = true;
                StartNextLevel();
                return true;
            case 20: stepInterval = std::max (stepInterval - 4, 4); break;
            case 10: case 6: case 4: stepInterval = std::max ((2 * stepInterval) / 3, 4); break;
            case 2:
                if (stepInterval == 4)
                    DoubleStepOnce();
                else
                    stepInterval = std::max ((2 * stepInterval) / 3, 4);
                break;
            case 1:
                stepInterval = 4;
                step = step < 0 ? -(3 * invaderWidth) / 4 : (3 * invaderWidth) / 4;
                break;
            default: break;
        }
        return false;
    }

    for (int m = (int) invaderMissiles.size(); --m >= 0;)
    {
        const auto& missile = invaderMissiles[(size_t) m];
        if (missile.sprite.visible && Overlap (missile.sprite.bounds, playerMissile.bounds))
        {
            playerMissile.visible = false;
            invaderMissiles.erase (invaderMissiles.begin() + m);
            return false;
        }
    }

    const auto& mb = playerMissile.bounds;
    for (int k = 0; k < numBunkers; ++k)
    {
        const auto& bunker = bunkers[(size_t) k];
        if (! bunker.visible || ! Overlap (bunker.bounds, mb))
            continue;
        const auto overlap = bunker.bounds.getIntersection (mb);
        if (! ClearBunker (k, overlap))
            continue; // through a hole
        // The damage spreads ahead of the shot: a 6 × 18 shot overlapping x 100 to 106 from y 50
        // crumbles x 98 to 108 in rows 41 to 50.
        const int top = overlap.getY() - mb.getHeight() / 2;
        const int left = overlap.getX() - mb.getWidth() / 3, right = overlap.getRight() + mb.getWidth() / 3;
        CrumbleBunker (k, { left, top, right - left, overlap.getY() - top + 1 });
        playerMissile.visible = false;
        return false;
    }
    return false;
}

void TinderInvadersGameState::FirePlayerMissile()
{
    if (! (fireHeld || fireKey != 0) || playerMissile.visible)
        return;
    playerMissile.bounds.setPosition (ship.bounds.getX() + ship.bounds.getWidth() / 2 - playerMissile.bounds.getWidth() / 2,
                                      ship.bounds.getY() - playerMissile.bounds.getHeight());
    playerMissile.visible = true;
    Sound (6);
    ++shotsFired;
}

bool TinderInvadersGameState::MoveInvaderMissiles()
{
    // Runs backwards so that erasing a missile does not skip one that is still to be moved.
    for (int m = (int) invaderMissiles.size(); --m >= 0;)
    {
        auto& missile = invaderMissiles[(size_t) m];
        auto& b = missile.sprite.bounds;
        if (b.getBottom() + missile.speed < ship.bounds.getBottom())
            b.translate (0, missile.speed);
        else
        {
            invaderMissiles.erase (invaderMissiles.begin() + m);
            continue;
        }

        if (Overlap (b, ship.bounds))
        {
            missile.sprite.visible = false;
            // ShipHit empties the vector that missile and b refer to, so the function returns
            // without using them again.
            ShipHit();
            return true;
        }

        for (int k = 0; k < numBunkers; ++k)
        {
            const auto& bunker = bunkers[(size_t) k];
            if (! bunker.visible || ! Overlap (bunker.bounds, b))
                continue;
            const auto overlap = bunker.bounds.getIntersection (b);
            if (! ClearBunker (k, overlap))
                continue;
            const int left = overlap.getX() - b.getWidth() / 2, right = overlap.getRight() + b.getWidth() / 2;
            CrumbleBunker (k, { left, overlap.getBottom(), right - left, b.getHeight() / 2 });
            invaderMissiles.erase (invaderMissiles.begin() + m);
            return false;
        }
    }
    return false;
}

void TinderInvadersGameState::ShipHit()
{
    Sound (7);
    shipHitShown = true;
    --lives;
    // Going from 3 to 2 lives puts out icon 2. A hit with six or more lives changes no icon.
    if (lives >= 0 && lives < 5)
        lifeIcons[(size_t) lives].visible = false;
    timerInterval = 0;
    playerMissile.visible = bonusShip.visible = bonusScore.visible = explosion.visible = false;
    invaderMissiles.clear();
    if (lives <= 0)
    {
        GameOver();
        return;
    }
    respawnPending = true;
    timerInterval = respawnMs;
}

void TinderInvadersGameState::FireInvaderMissiles()
{
    for (int i = 0; i < numInvaders; ++i)
    {
        const auto& inv = invaders[(size_t) i];
        if (! inv.visible)
            continue;
        bool covered = false;
        // Only the lowest visible invader of a column may fire, looked for in steps of 10 towards
        // row 0.
        for (int below = i - 10; below >= 0 && ! covered; below -= 10)
            covered = invaders[(size_t) below].visible;
        if (covered)
            continue;
        // At the missile limit no draw is made. On level 1 a draw below 6 fires, on level 5 one
        // below 14.
        if ((int) invaderMissiles.size() >= maxInvaderMissiles || Rnd() >= 2 * level + 4)
            continue;

        InvaderMissile missile;
        const int r = Rnd();
        missile.image = r < 400 ? 0 : (r < 800 ? 1 : 2);
        // Image 1 is the fast missile: a speed of 6 becomes 8.4, cut to 8.
        missile.speed = missile.image == 1 ? (int) (invaderMissileSpeed * 1.4) : invaderMissileSpeed;
        const auto& image = images.invaderMissiles[(size_t) missile.image];
        missile.sprite.bounds = { inv.bounds.getX() + invaderWidth / 2 - image.getWidth() / 2, inv.bounds.getBottom(),
                                  image.getWidth(), image.getHeight() };
        missile.sprite.visible = true;
        Sound (4);
        invaderMissiles.push_back (missile);
    }
}

void TinderInvadersGameState::StartNextLevel()
{
    const int x0 = FormationX0(), top = FormationTop();
    // Each level starts lower, by 35 pixels at rowHeight 60 and d 10, so level 3 starts 70 down;
    // level 8 is back at the top.
    const int offset = ((rowHeight + d) / 2) * ((level - 1) % 7);
    for (int i = 0; i < numInvaders; ++i)
    {
        auto& inv = invaders[(size_t) i];
        const int row = i / 10, column = i % 10;
        inv.bounds.setPosition (x0 + column * (invaderWidth + d),
                                top + rowHeight + (rowHeight + d) * (3 - row) - inv.bounds.getHeight() + offset);
        inv.visible = true;
    }
    invaderMissiles.clear();
    ShowAllBunkers (true);
    remaining = numInvaders;
    step = invaderWidth / 4;
    // Level 1 starts at 30, level 7 at 18, level 8 at 30 again. After each round of seven levels
    // the missiles below get faster instead, up to level 29.
    stepInterval = 2 * (15 - ((level - 1) % 7));
    invaderMissileSpeed = (int) ((std::min ((level - 1) / 7, 4) + 5) * s);
    explosion.visible = false;
}

void TinderInvadersGameState::GameOver()
{
    // The end state is complete before the hook runs, and with running false Pause and Resume do
    // nothing until a new game starts.
    running = paused = false;
    playButton.visible = scoresButton.visible = quitButton.visible = gameOverLabel.visible = true;
    ShowAllBunkers (false);
    bonusShip.visible = bonusScore.visible = explosion.visible = false;
    for (auto& inv : invaders)
        inv.visible = false;
    invaderMissiles.clear();
    for (auto& icon : lifeIcons)
        icon.visible = false;
    if (hooks.gameOver)
        hooks.gameOver (level, score);
}

juce::uint64 TinderInvadersGameState::GetHash() const
{
    // 64-bit FNV-1a over the game's values. Each value goes in as eight bytes, lowest first, so
    // the result does not depend on the machine's byte order; the order of the values does matter.
    juce::uint64 h = 14695981039346656037ull;
    auto mix = [&h] (juce::int64 v) {
        for (int b = 0; b < 8; ++b)
        {
            h ^= (juce::uint64) ((v >> (8 * b)) & 0xff);
            h *= 1099511628211ull;
        }
    };
    auto sprite = [&] (const Sprite& sp) {
        mix (sp.bounds.getX()); mix (sp.bounds.getY()); mix (sp.bounds.getWidth()); mix (sp.bounds.getHeight());
        mix (sp.visible ? 1 : 0);
    };
    for (int v : { score, lives, level, stepCounter, noteIndex, stepInterval, step, bonusSpeed, shotsFired, remaining,
                   invaderMissileSpeed, bonusCountdown, invasionLine, leftKey, rightKey, fireKey, timerInterval })
        mix (v);
    for (bool b : { respawnPending, running, paused, rareBonus, fireHeld, shipHitShown })
        mix (b ? 1 : 0);
    for (const auto* sp : { &ship, &playerMissile, &bonusShip, &bonusScore, &explosion, &playButton, &gameOverLabel })
        sprite (*sp);
    for (const auto& sp : invaders) sprite (sp);
    for (const auto& sp : lifeIcons) sprite (sp);
    for (const auto& sp : bunkers) sprite (sp);
    for (const auto& m : invaderMissiles)
    {
        sprite (m.sprite);
        mix (m.image);
        mix (m.speed);
    }
    for (const auto& image : bunkerImages)
    {
        if (! image.isValid())
            continue;
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < data.height; ++y)
            for (int x = 0; x < data.width; ++x)
                mix (data.getPixelColour (x, y).getARGB());
    }
    return h;
}
