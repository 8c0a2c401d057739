/*
 * These tests play the game's rules without a window: a test builds a state through the fixture's
 * Make, calls StartGame, sets the fields that lead up to one rule, and advances the state by
 * single ticks before comparing fields. Most rule tests hold the march still through stepCounter
 * and clear away missiles and the bonus ship, so that a changed field can be traced to one cause.
 * The fixture's sounds, results and stops collect what the state sends out through its hooks,
 * while its stick and dead space feed input in. The last two tests leave the rules to act together
 * over thousands of ticks, with a fixed seed making the run repeatable.
 */
#include "tests/game/GameStateFixture.h"

namespace
{
using State = TinderInvadersGameState;

// Adds nothing to the fixture; TEST_F takes the suite's name from it.
class GameState : public GameStateFixture
{
};

// The formation moves as one block, so the first invader's x stands for all of them. It can be
// read even when that invader is hidden, because hiding leaves the bounds in place.
int InvaderX (const State& st) { return st.invaders[0].bounds.getX(); }

// Moves the formation so that its next step crosses the bound it is heading for.
void PutAtEdge (State& st)
{
    // Start values outside the screen, so the first visible invader replaces both. Hidden invaders
    // do not count towards the edges, though they are shifted along with the rest below.
    int left = 10000, right = 0;
    for (const auto& inv : st.invaders)
        if (inv.visible)
        {
            left = std::min (left, inv.bounds.getX());
            right = std::max (right, inv.bounds.getRight());
        }
    // The shift leaves the formation one step short of passing the bound by a single pixel. With a
    // step of 11 its right side lands at formationRight - 10, and the next step would take it to
    // formationRight + 1; with -11 the left side lands at formationLeft + 10 and would go to
    // formationLeft - 1.
    const int shift = st.step > 0 ? st.formationRight - right - st.step + 1 : st.formationLeft - left - st.step - 1;
    for (auto& inv : st.invaders)
        inv.bounds.translate (shift, 0);
    // A counter of 0 makes the very next tick a march step; without it the edge would be met only
    // some ticks later.
    st.stepCounter = 0;
}
} // namespace

TEST_F (GameState, SizesAtTheDialogOfAThousandPixelWindow)
{
    auto st = Make();
    // The exact pixel sizes are pinned because later tests build on them: 11 for the gap and the
    // step, 35 for a row, 17 and 5 for the missiles.
    EXPECT_EQ (st->d, 11);
    EXPECT_EQ (st->invaderWidth, 47);
    EXPECT_EQ (st->step, 11);
    EXPECT_EQ (st->shipSpeed, 11);
    EXPECT_EQ (st->playerMissileSpeed, 17);
    EXPECT_EQ (st->rowHeight, 35);
    EXPECT_EQ (st->invaderMissileSpeed, 5);
    EXPECT_EQ (st->shipLeftLimit, 11);
    // 900 / 756 * 10 is about 11.9, so the limit is 945 - 11.9 - 47 = 886.1, cut to 886. It bounds
    // the ship's left side, which is why the ship's width of 47 is taken off as well.
    EXPECT_EQ (st->shipRightLimit, (int) (945 - 900 / 756.0 * 10 - 47));
    // The formation is centred: ten columns of 47 with gaps of 11.
    const int x0 = 945 / 2 - (9 * 11 + 10 * 47) / 2;
    // In whole numbers x0 is 472 - 284 = 188. The tenth column then starts at 188 + 9 * 58 = 710,
    // where 58 is a width plus a gap.
    EXPECT_EQ (st->invaders[0].bounds.getX(), x0);
    EXPECT_EQ (st->invaders[9].bounds.getX(), x0 + 9 * 58);
    // Invader 0 is below invader 10: indices run left to right along a row of ten, and the rows
    // are counted from the bottom up.
    EXPECT_EQ (st->invaders[0].bounds.getY() - st->invaders[10].bounds.getY(), 35 + 11) << "rows R + d apart";
    // The bottom of the bunkers is the line at which an invasion ends the game.
    EXPECT_EQ (st->invasionLine, st->bunkers[0].bounds.getBottom());
}

TEST_F (GameState, TheFormationMarchesEveryIntervalPlusOneTicksAndEachStepSoundsTheNextNote)
{
    // A step falls on the tick that finds the counter at 0, and the interval is then counted down,
    // hence one tick more than the interval: 30 gives steps on ticks 1, 32 and 63, and 4 gives
    // steps on ticks 1, 6 and 11.
    struct Case { int interval; int period; };
    for (const auto& c : { Case { 30, 31 }, Case { 4, 5 } })
    {
        SCOPED_TRACE (c.interval);
        auto st = Make();
        st->StartGame();
        st->stepInterval = c.interval;
        // The sounds belong to the fixture and outlive the state, so those of the case before must
        // go.
        sounds.clear();
        juce::Array<int> moves;
        int x = InvaderX (*st);
        for (int tick = 1; tick <= 3 * c.period; ++tick)
        {
            QuietTick (*st);
            if (InvaderX (*st) != x)
                moves.add (tick);
            x = InvaderX (*st);
        }
        EXPECT_EQ (moves, juce::Array<int> ({ 1, 1 + c.period, 1 + 2 * c.period }));
        juce::Array<int> march;
        // Pads 0 to 3 are the march notes; other pads, such as shots, may sound in between and are
        // left out of the comparison.
        for (int pad : sounds)
            if (pad <= 3)
                march.add (pad);
        EXPECT_EQ (march, juce::Array<int> ({ 0, 1, 2 }));
    }
}

TEST_F (GameState, AtAnEdgeTheFormationDropsHalfARowReversesAndSpeedsUp)
{
    struct Case { const char* name; int interval, step; int wantInterval, wantStep; };
    // The interval falls by 2 but is held at 4, so 5 gives 4 and not 3. The step grows from 11 to
    // 23 only when the interval was already 4 before the drop; the second case reaches 4 and
    // merely turns round. A step of 23 is not lengthened again.
    const Case cases[] = {
        { "interval falls by 2", 30, 11, 28, -11 },
        { "not below 4", 5, -11, 4, 11 },
        { "at 4 the step doubles", 4, 11, 4, -23 },
        { "leftwards too", 4, -11, 4, 23 },
        { "only once", 4, 23, 4, -23 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto st = Make();
        st->StartGame();
        st->stepInterval = c.interval;
        st->step = c.step;
        PutAtEdge (*st);
        const auto before = st->invaders[17].bounds;
        QuietTick (*st);
        // The edge tick drops the block instead of moving it sideways: y grows by 46 / 2 = 23 and
        // x stays. The new step is first used on the following march.
        EXPECT_EQ (st->invaders[17].bounds, before.translated (0, (35 + 11) / 2));
        EXPECT_EQ (st->stepInterval, c.wantInterval);
        EXPECT_EQ (st->step, c.wantStep);
    }
}

TEST_F (GameState, HitsScoreByRowAndTheFewerRemainTheFasterTheMarch)
{
    struct Case { const char* name; int remaining, interval, step; int wantInterval, wantStep; };
    // The first number is the count before the hit, so 21 tests the rule for 20 left. A drop to 20
    // takes 4 off the interval and a drop to 10 takes 10 off. With two left the step lengthens to
    // 23 only if the interval is already 4; with one left the case goes from 12 straight to 4,
    // with a step of 35. The direction of the march is kept throughout.
    const Case cases[] = {
        { "20 remain", 21, 30, 11, 26, 11 },
        { "10 remain", 11, 30, 11, 20, 11 },
        { "6 remain", 7, 9, 11, 6, 11 },
        { "4 remain", 5, 5, 11, 4, 11 },
        { "2 remain at 4", 3, 4, -11, 4, -23 },
        { "2 remain above 4", 3, 12, 11, 8, 11 },
        { "1 remains", 2, 12, -11, 4, -35 },
        { "others change nothing", 15, 30, 11, 30, 11 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto st = Make();
        st->StartGame();
        // Only the counter is set, and all forty invaders stay visible: the speed rules go by
        // remaining, not by a count of the visible ones.
        st->remaining = c.remaining;
        st->stepInterval = c.interval;
        st->step = c.step;
        AimAt (*st, 12);
        sounds.clear();
        QuietTick (*st);
        EXPECT_FALSE (st->invaders[12].visible);
        EXPECT_FALSE (st->playerMissile.visible);
        EXPECT_TRUE (st->explosion.visible);
        // The explosion takes over the invader's place exactly; the hidden invader still has its
        // bounds to compare with.
        EXPECT_EQ (st->explosion.bounds, st->invaders[12].bounds);
        EXPECT_TRUE (sounds.contains (5));
        EXPECT_EQ (st->remaining, c.remaining - 1);
        EXPECT_EQ (st->stepInterval, c.wantInterval);
        EXPECT_EQ (st->step, c.wantStep);
    }

    auto st = Make();
    st->StartGame();
    // Both ends of the scoring bands: the two lowest rows (0 to 19) pay 10, the third (20 to 29)
    // pays 20 and the top one (30 to 39) pays 40.
    for (int i : { 0, 19, 20, 29, 30, 39 })
    {
        const int before = st->score;
        AimAt (*st, i);
        QuietTick (*st);
        EXPECT_EQ (st->score - before, i < 20 ? 10 : (i < 30 ? 20 : 40)) << "invader " << i;
    }
}

TEST_F (GameState, TheBonusShipPaysOnTheFixedShotsTheRareOneAlwaysAndStopsTheSong)
{
    auto st = Make (7);
    struct Case { int shots; bool rare; int want; };
    // The fixed shots tested lie 15 apart: 23, 38, 53. The rare ship pays 500 whatever the shot
    // count.
    for (const auto& c : { Case { 23, false, 300 }, Case { 38, false, 300 }, Case { 53, false, 300 }, Case { 8, true, 500 },
                           Case { 24, true, 500 } })
    {
        st->shotsFired = c.shots;
        st->rareBonus = c.rare;
        EXPECT_EQ (st->GetBonusPoints(), c.want) << c.shots;
    }
    std::set<int> drawn;
    st->rareBonus = false;
    for (int k = 0; k < 200; ++k)
    {
        // Covers 24 to 37, the shots strictly between the fixed 23 and 38, where the amount is
        // drawn at random. With 200 draws each of the three amounts is expected to turn up.
        st->shotsFired = 24 + (k % 14);
        drawn.insert (st->GetBonusPoints());
    }
    EXPECT_EQ (drawn, (std::set<int> { 50, 100, 200 }));

    // A hit at the left edge: the label stays inside the screen for 40 ticks.
    st->StartGame();
    st->shotsFired = 23;
    st->bonusShip.visible = true;
    st->bonusShip.bounds.setPosition (-40, st->images.ship.getHeight() + 2 * st->d);
    st->bonusSpeed = 5;
    st->playerMissile.visible = true;
    // The ship is 70 high at y 50, so its bottom is at 120. The missile starts at 120 - 1 - 5 + 17
    // = 131 and its move of 17 brings it to 114, inside the ship. Its x of 20 is within the part
    // of the ship that is on the screen.
    st->playerMissile.bounds.setPosition (20, st->bonusShip.bounds.getBottom() - 1 - 5 + st->playerMissileSpeed);
    st->stepCounter = 1;
    sounds.clear();
    st->invaderMissiles.clear();
    st->Tick();
    EXPECT_EQ (st->score, 300);
    EXPECT_EQ (stops, 1);
    EXPECT_TRUE (sounds.contains (9));
    EXPECT_FALSE (st->bonusShip.visible);
    ASSERT_TRUE (st->bonusScore.visible);
    EXPECT_EQ (st->bonusScore.bounds.getX(), 0);
    EXPECT_EQ (st->bonusText, "300");
    int shown = 0;
    // The cap of 100 keeps a label that never goes away from hanging the test; it then fails on
    // the count instead.
    while (st->bonusScore.visible && shown < 100)
    {
        st->invaderMissiles.clear();
        st->Tick();
        ++shown;
    }
    EXPECT_EQ (shown, 40);

    // At the right edge it ends one pixel inside.
    st->bonusShip.visible = true;
    st->bonusShip.bounds.setPosition (W - 50, st->bonusShip.bounds.getY());
    st->bonusSpeed = -5;
    st->playerMissile.visible = true;
    // Again the missile's move ends just inside the ship's bottom edge. The ship reaches from 895
    // to beyond the screen's 945, so a label centred on it would be cut off without the clamp.
    st->playerMissile.bounds.setPosition (W - 20, st->bonusShip.bounds.getBottom() - 1 + st->playerMissileSpeed);
    st->stepCounter = 1;
    st->invaderMissiles.clear();
    st->Tick();
    ASSERT_TRUE (st->bonusScore.visible);
    EXPECT_EQ (st->bonusScore.bounds.getRight(), W - 1);
}

TEST_F (GameState, OnlyTheLowestInvaderOfAColumnFiresAndNeverMoreThanThreeMissiles)
{
    auto st = Make (3);
    st->StartGame();
    // Column 4 only, its bottom invader gone.
    for (int i = 0; i < State::numInvaders; ++i)
        st->invaders[(size_t) i].visible = i % 10 == 4 && i != 4;
    // Invaders 14, 24 and 34 are left. They were hidden directly, not shot, so the count has to be
    // brought into line by hand.
    st->remaining = 3;
    int seen = 0;
    std::set<int> speeds;
    for (int tick = 0; tick < 3000; ++tick)
    {
        st->stepCounter = 1; // no march: the column stays put
        st->bonusShip.visible = false;
        const auto before = st->invaderMissiles.size();
        st->Tick();
        // A hit on the ship clears the missiles, so this tick says nothing about firing. One more
        // tick ends the wait at once, as no timer runs here.
        if (st->respawnPending)
        {
            st->Tick();
            continue;
        }
        EXPECT_LE (st->invaderMissiles.size(), 3u);
        if (st->invaderMissiles.size() > before)
        {
            const auto& m = st->invaderMissiles.back();
            EXPECT_EQ (m.sprite.bounds.getY(), st->invaders[14].bounds.getBottom()) << "from the lowest one left";
            // Dividing by 3 allows for the rounding when a 5 pixel missile is centred under a 47
            // pixel invader.
            EXPECT_EQ (m.sprite.bounds.getCentreX() / 3, st->invaders[14].bounds.getCentreX() / 3);
            speeds.insert (m.speed);
            ++seen;
        }
    }
    EXPECT_GT (seen, 10);
    EXPECT_EQ (speeds, (std::set<int> { 5, 7 })) << "the base speed and 1.4 times it";
}

TEST_F (GameState, AClearedWaveAddsALevelAndALifeAndStartsLower)
{
    struct Case { int level, lives; int wantInterval, wantOffset, wantMissileSpeed; int icons; };
    // The start repeats after seven levels. With n = (new level - 1) % 7, the interval is 30 - 2n
    // and the drop is 23n: level 6 has n = 5, giving 20 and 115, while level 8 has n = 0, giving
    // 30 and 0.
    const Case cases[] = {
        { 1, 3, 28, 23, 5, 4 },
        { 2, 4, 26, 46, 5, 5 },
        { 5, 5, 20, 115, 5, 5 },   // a sixth life shows no sixth icon
        { 7, 3, 30, 0, 7, 4 },     // level 8 starts as level 1, but missiles fall faster
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        auto st = Make();
        st->StartGame();
        // Taken at level 1, which starts without a drop, so the offsets in the table are measured
        // from here.
        const auto firstWave = st->invaders[0].bounds;
        st->level = c.level;
        st->lives = c.lives;
        // Setting lives directly does not touch the icons, so they are matched to it first;
        // otherwise the count after the wave would start from the wrong icons.
        for (int k = 0; k < State::numLifeIcons; ++k)
            st->lifeIcons[(size_t) k].visible = k < std::min (c.lives, 5);
        for (int i = 1; i < State::numInvaders; ++i)
            st->invaders[(size_t) i].visible = false;
        st->remaining = 1;
        // The last invader is shot for real: the next wave is set up within the same tick as the
        // hit.
        AimAt (*st, 0);
        QuietTick (*st);
        EXPECT_EQ (st->level, c.level + 1);
        EXPECT_EQ (st->lives, c.lives + 1);
        EXPECT_EQ (st->remaining, 40);
        EXPECT_EQ (st->step, 11);
        EXPECT_EQ (st->stepInterval, c.wantInterval);
        EXPECT_EQ (st->invaderMissileSpeed, c.wantMissileSpeed);
        EXPECT_EQ (st->invaders[0].bounds, firstWave.translated (0, c.wantOffset));
        int icons = 0;
        for (const auto& icon : st->lifeIcons)
            icons += icon.visible ? 1 : 0;
        EXPECT_EQ (icons, c.icons);
        for (const auto& inv : st->invaders)
            EXPECT_TRUE (inv.visible);
    }
}

TEST_F (GameState, BunkerHitsClearACopyAndAMissilePassesThroughAHole)
{
    auto st = Make (11);
    st->StartGame();
    const auto& bunker = st->bunkers[1].bounds;
    const int x = bunker.getX() + 40;

    // A shot from below: the overlap and some pixels around it go, on a copy only.
    st->playerMissile.visible = true;
    // After its move the missile's top is 4 pixels above the bunker's bottom, so it overlaps
    // columns 40 to 43 and rows 76 to 79 of the 111 × 80 picture. Pixel (41, 79) lies in that
    // overlap.
    st->playerMissile.bounds.setPosition (x, bunker.getBottom() - 4 + st->playerMissileSpeed);
    st->stepCounter = 1;
    st->invaderMissiles.clear();
    st->Tick();
    EXPECT_FALSE (st->playerMissile.visible);
    {
        const juce::Image::BitmapData shown (st->bunkerImages[1], juce::Image::BitmapData::readOnly);
        EXPECT_EQ (shown.getPixelColour (41, 79).getARGB(), 0u) << "inside the overlap";
        EXPECT_NE (shown.getPixelColour (90, 40).getARGB(), 0u) << "far from it";
    }
    const juce::Image::BitmapData loaded (st->images.bunker, juce::Image::BitmapData::readOnly);
    EXPECT_EQ (loaded.getPixelColour (41, 79), juce::Colours::green) << "the loaded image is intact";
    EXPECT_NE (st->bunkerImages[0].getPixelData(), st->bunkerImages[1].getPixelData());

    // A column cleared all the way up: the next shot there flies on.
    {
        // JUCE images share their pixels when assigned. Clearing without a copy would also cut the
        // hole into the loaded picture and any bunker still sharing it.
        auto holed = st->bunkerImages[2].createCopy();
        holed.clear ({ 50, 0, 10, holed.getHeight() }, juce::Colours::transparentBlack);
        st->bunkerImages[2] = holed;
    }
    const auto& third = st->bunkers[2].bounds;
    st->playerMissile.visible = true;
    // The missile covers columns 53 to 56 of the cleared 50 to 59. It starts 9 pixels below the
    // bunker, and ten moves of 17 carry it past the full height of 80.
    st->playerMissile.bounds.setPosition (third.getX() + 53, third.getBottom() + st->playerMissileSpeed - 8);
    for (int k = 0; k < 10; ++k)
    {
        st->stepCounter = 1;
        st->invaderMissiles.clear();
        st->Tick();
    }
    EXPECT_TRUE (st->playerMissile.visible) << "through the hole";
    EXPECT_LT (st->playerMissile.bounds.getBottom(), third.getY());

    // The next wave brings the whole bunkers back.
    st->StartGame();
    // Compares the pixel data itself, not the colours: an undamaged bunker shares the loaded
    // picture and gets a copy of its own only when hit.
    for (const auto& image : st->bunkerImages)
        EXPECT_EQ (image.getPixelData(), st->images.bunker.getPixelData());
}

TEST_F (GameState, AHitShipRespawnsAfterItsWaitAndAPauseInTheWaitResumesOnTheNextTick)
{
    auto st = Make();
    st->StartGame();
    auto hitShip = [&] {
        State::InvaderMissile m;
        m.speed = 5;
        // As wide as the ship and already 2 pixels into it, so the missile hits wherever the ship
        // stands.
        m.sprite = { st->ship.bounds.withHeight (10).translated (0, -8), true };
        st->invaderMissiles = { m };
        st->bonusShip.visible = false;
        st->stepCounter = 1;
        st->Tick();
    };
    const auto start = st->ship.bounds;
    // Moved away from its start, so that the respawn can be seen to put it back.
    st->ship.bounds.translate (100, 0);
    sounds.clear();
    hitShip();
    EXPECT_EQ (st->lives, 2);
    EXPECT_FALSE (st->lifeIcons[2].visible);
    EXPECT_TRUE (st->lifeIcons[1].visible);
    EXPECT_TRUE (st->shipHitShown);
    EXPECT_TRUE (sounds.contains (7));
    EXPECT_TRUE (st->invaderMissiles.empty());
    EXPECT_TRUE (st->respawnPending);
    EXPECT_EQ (st->GetTimerInterval(), 3500);

    st->Pause();
    EXPECT_EQ (st->GetTimerInterval(), 0);
    st->Resume();
    // Resuming does not restart the 3500 wait: the timer goes back to its normal 25 and the next
    // tick does the respawn.
    EXPECT_EQ (st->GetTimerInterval(), 25);
    st->Tick();
    EXPECT_FALSE (st->respawnPending);
    EXPECT_FALSE (st->shipHitShown);
    EXPECT_EQ (st->ship.bounds, start);
    EXPECT_EQ (st->GetTimerInterval(), 25);

    // The last life ends the game and sends its result; PLAY GAME starts afresh.
    st->AddScore (1230);
    // With one life left the next hit ends the game instead of starting a wait.
    st->lives = 1;
    hitShip();
    EXPECT_FALSE (st->running);
    EXPECT_EQ (results, juce::StringArray ({ "1 1230" }));
    for (const auto* b : { &st->playButton, &st->scoresButton, &st->quitButton, &st->gameOverLabel })
        EXPECT_TRUE (b->visible);
    for (const auto& inv : st->invaders)
        EXPECT_FALSE (inv.visible);
    for (const auto& b : st->bunkers)
        EXPECT_FALSE (b.visible);
    st->Pause();
    EXPECT_FALSE (st->paused) << "no game runs";

    st->StartGame();
    EXPECT_TRUE (st->running);
    EXPECT_EQ (st->score, 0);
    EXPECT_EQ (st->lives, 3);
    EXPECT_EQ (st->level, 1);
    EXPECT_EQ (st->stepInterval, 30);
    EXPECT_FALSE (st->gameOverLabel.visible);
}

TEST_F (GameState, AnInvasionEndsTheGame)
{
    auto st = Make();
    st->StartGame();
    st->AddScore (70);
    PutAtEdge (*st);
    // Invader 0 is in the bottom row, the first to reach the line. The block is set 23 above it,
    // so the drop at the edge brings it exactly onto the line, which already counts as an
    // invasion.
    const int lowest = st->invaders[0].bounds.getBottom();
    for (auto& inv : st->invaders)
        inv.bounds.translate (0, st->invasionLine - (35 + 11) / 2 - lowest);
    st->invaderMissiles.clear();
    st->Tick();
    EXPECT_FALSE (st->running);
    EXPECT_EQ (st->GetTimerInterval(), 0);
    EXPECT_EQ (results, juce::StringArray ({ "1 70" }));
}

TEST_F (GameState, TheShipMovesByKeysOrTheStickAndStopsShortOfItsLimits)
{
    struct Case { const char* name; bool left, right; double stick, dead; int want; };
    // A single key wins; with both or neither the stick decides. The stick counts from the dead
    // space itself on, so -0.15 moves the ship and 0.14 does not, but a centred stick stays still
    // even with a dead space of 0.
    const Case cases[] = {
        { "left key", true, false, 0.0, 0.15, -11 },
        { "right key", false, true, 0.0, 0.15, 11 },
        { "both keys leave it to the centred stick", true, true, 0.0, 0.15, 0 },
        { "both keys and the stick right", true, true, 0.5, 0.15, 11 },
        { "stick inside the dead space", false, false, 0.14, 0.15, 0 },
        { "stick at the dead space", false, false, -0.15, 0.15, -11 },
        { "no dead space, stick centred", false, false, 0.0, 0.0, 0 },
        { "no dead space, stick a little left", false, false, -0.01, 0.0, -11 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto st = Make();
        st->StartGame();
        st->ship.bounds.setX (400);
        // A key field counts as held when it is not 0.
        st->leftKey = c.left ? 1 : 0;
        st->rightKey = c.right ? 2 : 0;
        stick = c.stick;
        deadSpace = c.dead;
        QuietTick (*st);
        EXPECT_EQ (st->ship.bounds.getX() - 400, c.want);
    }

    auto st = Make();
    st->StartGame();
    st->rightKey = 1;
    // 200 moves of 11 are more than twice the screen's width, so the ship is sure to have met its
    // limit. The last case's stick, slightly left, is still set, and the right key overrules it.
    for (int k = 0; k < 200; ++k)
        QuietTick (*st);
    EXPECT_LT (st->ship.bounds.getX(), st->shipRightLimit);
    EXPECT_GE (st->ship.bounds.getX(), st->shipRightLimit - st->shipSpeed) << "short of the limit, not on it";
    st->rightKey = 0;
    st->leftKey = 1;
    for (int k = 0; k < 200; ++k)
        QuietTick (*st);
    EXPECT_GT (st->ship.bounds.getX(), st->shipLeftLimit);
    EXPECT_LE (st->ship.bounds.getX(), st->shipLeftLimit + st->shipSpeed);
}

TEST_F (GameState, FireShootsOneMissileAtATimeAndAgainOnceItIsGone)
{
    auto st = Make();
    st->StartGame();
    for (auto& inv : st->invaders)
        inv.visible = false; // nothing to hit but the ceiling
    for (auto& b : st->bunkers)
        b.visible = false;
    // The key stays held throughout, so only the missile in flight delays the second shot.
    st->fireKey = 32;
    sounds.clear();
    int fired = 0, ticks = 0;
    while (fired < 2 && ticks < 200)
    {
        const int before = st->shotsFired;
        QuietTick (*st);
        ++ticks;
        if (st->shotsFired > before)
        {
            ++fired;
            EXPECT_EQ (st->playerMissile.bounds.getBottom(), st->ship.bounds.getY());
            EXPECT_EQ (st->playerMissile.bounds.getCentreX(), st->ship.bounds.getCentreX());
        }
    }
    EXPECT_EQ (fired, 2);
    // The ticks a missile needs from the ship's top to the ceiling at 17 pixels each, rounded
    // down.
    const int flight = (st->ship.bounds.getY() - st->playerMissile.bounds.getHeight() - st->playerMissileCeiling) / 17;
    EXPECT_GE (ticks, flight) << "the second waits for the first to reach the ceiling";
    int fires = 0;
    for (int pad : sounds)
        fires += pad == 6 ? 1 : 0;
    EXPECT_EQ (fires, 2);
}

TEST_F (GameState, TheSameSeedAndInputsGiveTheSameStatesTickByTick)
{
    auto play = [this] (juce::int64 seed) {
        auto st = Make (seed);
        st->StartGame();
        juce::Array<juce::uint64> hashes;
        for (int tick = 0; tick < 3000 && st->running; ++tick)
        {
            // Forty ticks left, forty right, forty still, with fire held for five ticks in seven:
            // the inputs depend on the tick alone, so the seed is the only difference between
            // runs.
            st->leftKey = (tick / 40) % 3 == 0 ? 1 : 0;
            st->rightKey = (tick / 40) % 3 == 1 ? 2 : 0;
            st->fireKey = tick % 7 < 5 ? 32 : 0;
            st->Tick();
            hashes.add (st->GetHash());
        }
        return hashes;
    };
    // Make reseeds the fixture's one generator, so a run must finish before the next begins; the
    // three are evaluated from left to right.
    const auto first = play (42), second = play (42), other = play (43);
    // Guards against a pass on runs too short to compare anything.
    EXPECT_GT (first.size(), 500);
    EXPECT_EQ (first, second);
    EXPECT_NE (first, other);
}

TEST_F (GameState, ASeededPlayerShootsInvadersClearsAWaveAndTheGameEnds)
{
    auto st = Make (2024);
    st->StartGame();
    bool fell = false, cleared = false;
    int tick = 0;
    for (; tick < 200000 && st->running; ++tick)
    {
        if (st->respawnPending)
        {
            st->Tick();
            continue;
        }
        // Steer under the lowest invader of the nearest column that still has one, and fire.
        int target = -1, best = 1 << 30;
        for (int i = 0; i < State::numInvaders; ++i)
            if (st->invaders[(size_t) i].visible)
            {
                const int distance = std::abs (st->invaders[(size_t) i].bounds.getCentreX() - st->ship.bounds.getCentreX());
                // A lower row comes first and distance decides only within a row: with 3, 7 and 12
                // visible, 12 is not chosen, however near it is.
                if (target < 0 || i / 10 < target / 10 || (i / 10 == target / 10 && distance < best))
                {
                    target = i;
                    best = distance;
                }
            }
        const int dx = target < 0 ? 0 : st->invaders[(size_t) target].bounds.getCentreX() - st->ship.bounds.getCentreX();
        // Within one ship step of the target neither key is held; otherwise the ship would keep
        // jumping back and forth across it.
        st->leftKey = dx < -st->shipSpeed ? 1 : 0;
        st->rightKey = dx > st->shipSpeed ? 2 : 0;
        st->fireKey = 32;
        // Both are taken before the tick, because clearing a wave puts remaining back to 40 and
        // the last hit then shows only as a higher level.
        const int remaining = st->remaining, level = st->level;
        st->Tick();
        fell = fell || st->remaining < remaining;
        cleared = cleared || st->level > level;
        if (st->level > level)
        {
            EXPECT_EQ (st->remaining, 40);
            // For level 2 this gives 2 * (15 - 1) = 28 and for level 8 it is 30 again.
            EXPECT_EQ (st->stepInterval, 2 * (15 - ((st->level - 1) % 7)));
        }
    }
    EXPECT_TRUE (fell) << "an invader fell";
    EXPECT_TRUE (cleared) << "a wave was cleared";
    EXPECT_FALSE (st->running) << "the game ended after " << tick << " ticks";
    // The result is reported once, and it must carry the level and score the state still holds
    // after the end.
    ASSERT_EQ (results.size(), 1);
    EXPECT_EQ (results[0], juce::String (st->level) + " " + juce::String (st->score));
    EXPECT_TRUE (st->gameOverLabel.visible);
}
