/*
 * Shows the program's version and credits and, when its assets and an audio track are there, plays
 * a small chase of sprites round the dialog's edge. The constructor lays out the texts, loads the
 * sprites, stops playback, sets the song to 120 BPM and schedules the first step. Step then drives
 * everything from one counter, tick, whose ranges are the scenes of the show; assigning tick jumps
 * to another scene. The sprite at the front of the list is the hero, and Place, Turn and Move rely
 * on that. The destructor restores the tempo and silences what still sounds.
 */
#include "ui/AboutDialog.h"

#include "app/BuildInfo.h"
#include "app/DrawingHelpers.h"
#include "app/FileHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "app/WindowScheme.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "online/client/ClientServer.h"
#include "ui/MainWindowContent.h"
#include "ui/MiniGameLauncher.h"
#include "ui/UiScheme.h"

#include <algorithm>

namespace
{
// Used to pick the signs of a sprite's dx and dy. As y grows downwards, up means a negative dy.
enum Direction { right, up, left, down };

// The files are named by number: 1.wav to 7.wav and 1.png to 10.png. Every sound must exist for
// the show to run, while a picture that cannot be loaded is just left out.
constexpr int firstSound = 1, lastSound = 7, lastSprite = 10;

// The libraries the build links keep their own copyrights and licences; the credits name them,
// as their licences ask of a program that ships them.
juce::String CreditsText()
{
    // Taken from the JUCE headers' own macros, so the credits follow the JUCE that is built in.
    const auto juceVersion = juce::String (JUCE_MAJOR_VERSION) + "." + juce::String (JUCE_MINOR_VERSION) + "."
                             + juce::String (JUCE_BUILDNUMBER);
    // The text has eight lines, counting the blank one, and LayoutContent reserves the height of
    // exactly eight. A line added here needs that factor raised too.
    return "Programming, sound and design: the Tinderbolt team.\n"
           "Thanks to everyone who tested the early builds.\n\n"
           "Built with JUCE " + juceVersion + " (GPL 3), the Rubber Band\n"
           "Library (GPL 2), ALGLIB (GPL 2), libsamplerate,\n"
           "KISS FFT, FLAC and Ogg Vorbis (BSD licences),\n"
           "libcurl (curl licence), OpenSSL (Apache 2.0),\n"
           "FreeType (FTL) and Boost (Boost licence).";
}

// Three lines. The GPL libraries grant the rights to copy and share the program that an "all
// rights reserved" notice would deny.
const char* const noticeText =
    "Copyright (c) The Tinderbolt authors.\n"
    "Each library named above is under its own copyright and licence.\n"
    "This program comes with no warranty of any kind.";

int ContentHeight()
{
    return GetMainWindowContentHeight (600);
}

juce::Image LogoImage()
{
    // The scheme's own logo comes first; the picture file is used when there is no scheme or its
    // logo is not valid.
    if (auto* scheme = WindowScheme::GetInstance())
        if (auto logo = scheme->GetHomeScreenLogo(); logo.isValid())
            return logo;
    return GetSchemeImage ("HomeScreen_logo.png");
}


// The game's tempo is no change of the user's: the tempo handler would take an undo point for
// any call, so the song's tempo is set under the lock, and the views are told as the handler does.
void SetSongTempo (double bpm)
{
    {
        // The lock covers the change alone. The inner block ends before NotifyGui, so the views
        // are told after it has been released.
        const ScopedServerLock sl;
        if (auto* song = GetSong (-1))
            song->SetBpm (bpm);
    }
    NotifyGui (DT_SONG, DF_BPM);
}
}

juce::String AboutDialog::GetVersionText()
{
    // "DEV Server" goes on a second line, which is why LayoutContent makes this label two lines
    // high.
    juce::String text = TRANS ("Version") + " " + BuildInfo::versionText + BuildInfo::versionSuffix + "."
                        + juce::String (BuildInfo::buildNumber) + " (Linux 64-bit)";
    if (auto* client = ClientServer::GetInstance(); client != nullptr && client->IsUsingDevServer())
        text << "\nDEV Server";
    return text;
}

// Sets up the texts first and the show after them. An early return leaves a plain dialog: no tempo
// change, no timer, and the Replay and mini game buttons stay hidden.
AboutDialog::AboutDialog() : CommonDialog ({}), miniGameButton ("Tinder Invaders")
{
    const auto& m = GetDrawingMetrics();
    const int contentHeight = ContentHeight();
    // The dialog is designed as 440 by 500 units and shown at 90 percent of the content height.
    // m.scale is divided out here because GetSpriteScale multiplies it back in. With a content
    // height of 1000 the dialog is 792 by 900 and a unit is 1.8 pixels, whatever m.scale is.
    aboutScale = 0.9 * contentHeight / (500.0 * m.scale);
    setSize (juce::roundToInt (440.0 * 0.9 * contentHeight / 500.0), juce::roundToInt (0.9 * contentHeight));

    logo.setImage (LogoImage(), juce::RectanglePlacement::centred);
    // Sends the logo's mouse events to this dialog too, so that mouseDoubleClick hears of them.
    logo.addMouseListener (this, false);
    addAndMakeVisible (logo);

    const juce::Font font (GetDefaultFontName(), (float) (m.fontHeights[1] * aboutScale), juce::Font::bold);
    for (auto* label : { &versionLabel, &creditsLabel, &noticeLabel })
    {
        label->setFont (font);
        label->setJustificationType (juce::Justification::centred);
        // Stops the labels from squeezing their text horizontally when a line is too wide.
        label->setMinimumHorizontalScale (1.0f);
        label->setColour (juce::Label::textColourId, GetDrawingPalette().GetRoles().text);
        addAndMakeVisible (*label);
    }
    versionLabel.setText (GetVersionText(), juce::dontSendNotification);
    creditsLabel.setText (CreditsText(), juce::dontSendNotification);
    noticeLabel.setText (noticeText, juce::dontSendNotification);
    creditsLabel.addMouseListener (this, false);

    GetOkButton().setButtonText (TRANS ("Replay"));
    // Hidden until the show is over; Step brings it back through ShowButtons, together with the
    // mini game button.
    GetOkButton().setVisible (false);
    GetCancelButton().setButtonText (TRANS ("Close"));
    miniGameButton.stopTimer();
    miniGameButton.addListener (this);
    addChildComponent (miniGameButton);

    // The game needs its sounds and an audio track to play them on.
    bool audioTrack = false;
    {
        const ScopedServerLock sl;
        // The song is tested before the track is asked for, and the lock is held while the track
        // is read.
        auto* track = GetSong (-1) != nullptr ? GetTrack (-1) : nullptr;
        audioTrack = track != nullptr && track->IsAudioTrack();
    }
    bool sounds = true;
    for (int n = firstSound; n <= lastSound; ++n)
        sounds = sounds && GetAboutFile (juce::String (n) + ".wav").existsAsFile();
    if (! audioTrack || ! sounds)
        return;

    const double s = GetSpriteScale();
    for (int n = 1; n <= lastSprite; ++n)
    {
        const auto file = GetAboutFile (juce::String (n) + ".png");
        if (! file.existsAsFile())
            continue;
        auto image = juce::ImageFileFormat::loadFrom (file);
        if (! image.isValid())
            continue;
        AboutSprite sprite;
        // number stays the picture's file number and is what Report sends. kind starts out equal
        // to it but is the start place, which SortAndPlace hands out again.
        sprite.number = n;
        sprite.kind = n;
        // The pictures are scaled once, here, so the views draw them at their own size. jmax keeps
        // a tiny picture at least one pixel wide and high.
        sprite.image = image.rescaled (juce::jmax (1, juce::roundToInt (image.getWidth() * s)),
                                       juce::jmax (1, juce::roundToInt (image.getHeight() * s)),
                                       juce::Graphics::highResamplingQuality);
        sprite.view = std::make_unique<juce::ImageComponent> (juce::String (n));
        sprite.view->setImage (sprite.image, juce::RectanglePlacement::stretchToFit);
        sprite.view->setSize (sprite.image.getWidth(), sprite.image.getHeight());
        // Clicks pass through the sprites to what lies beneath them.
        sprite.view->setInterceptsMouseClicks (false, false);
        addChildComponent (*sprite.view);
        sprite.speed = RandomSpeed();
        sprites.push_back (std::move (sprite));
        // Comes after the move into the list, when the sprite has its final home; the local one no
        // longer owns its view.
        Place (sprites.back());
    }
    if (sprites.empty())
        return;
    SortAndPlace();

    // Playback is stopped first, so the song is not heard at the game's tempo.
    if (CallServerDirect (DT_SONG, DF_PLAY).GetBool())
        CallServer (DT_SONG, DF_STOP, {}, ServerValue::FromBool (true), {});
    // The old tempo has to be read before it is overwritten. A value above zero also tells the
    // destructor that there is something to restore.
    savedTempo = CallServerDirect (DT_SONG, DF_BPM).GetDouble();
    SetSongTempo (120.0);
    // Leaves ten seconds to read the texts before the sprites appear.
    Schedule (10000);
}

AboutDialog::~AboutDialog()
{
    // The timer goes first, so that no further step can start a sound after the last one is
    // stopped.
    stopTimer();
    if (savedTempo > 0.0)
        SetSongTempo (savedTempo);
    // Does nothing when the kind is 0, as it is once the show has ended.
    StopAudition (lastAuditionKind);
}

// Converts design units to pixels. Values from GetDrawingMetrics are multiplied by aboutScale
// alone elsewhere, so the two factors must not be mixed up.
double AboutDialog::GetSpriteScale() const noexcept
{
    return aboutScale * GetDrawingMetrics().scale;
}

// The sprites' floor lies 20 units above the button row, which keeps them off the buttons.
int AboutDialog::GetPlayAreaBottom() const noexcept
{
    const auto& m = GetDrawingMetrics();
    return getHeight() - m.textMargin - m.menuRowHeight - juce::roundToInt (20.0 * GetSpriteScale());
}

juce::File AboutDialog::GetAboutFile (const juce::String& name) const
{
    return juce::File (GetSkinsDirectory()).getChildFile ("About").getChildFile (name);
}

void AboutDialog::LayoutContent()
{
    const auto& m = GetDrawingMetrics();
    const double s = GetSpriteScale();
    const auto scaled = [s] (double v) { return juce::roundToInt (v * s); };
    logo.setBounds ((getWidth() - scaled (280)) / 2, scaled (84), scaled (280), scaled (60));
    // The labels get one sliderMargin of height per line of text: two here, eight for the credits
    // and three for the notice. Each is placed from the bottom of the one above.
    versionLabel.setBounds (0, scaled (149), getWidth(), juce::roundToInt (2 * m.sliderMargin * aboutScale));
    creditsLabel.setBounds (scaled (20), versionLabel.getBottom(), getWidth() - 2 * scaled (20),
                            juce::roundToInt (8 * m.sliderMargin * aboutScale));
    noticeLabel.setBounds (0, creditsLabel.getBottom(), getWidth(), juce::roundToInt (3 * m.sliderMargin * aboutScale));
    // The mini game button is placed to the left of the Replay button and twice as wide, so that
    // button's bounds must be set by now. With Replay at x = 300, 80 wide, and a margin of 10, it
    // starts at 300 - 10 - 160 = 130.
    const auto ok = GetOkButton().getBounds();
    miniGameButton.setBounds (ok.getX() - m.textMargin - 2 * ok.getWidth(), ok.getY(), 2 * ok.getWidth(), ok.getHeight());
}

//==================================================================================================
void AboutDialog::Schedule (int intervalMs)
{
    // The interval is noted even when manualSteps keeps the timer off, so whoever drives the steps
    // by hand can read the wait. The timer repeats: one call keeps Step coming at this pace until
    // the next Schedule or Unschedule.
    nextInterval = intervalMs;
    if (! manualSteps)
        startTimer (intervalMs);
}

void AboutDialog::Unschedule()
{
    // Zero stands for no step being due.
    nextInterval = 0;
    stopTimer();
}

void AboutDialog::ShowButtons (bool show)
{
    GetOkButton().setVisible (show);
    GetCancelButton().setVisible (show);
    miniGameButton.setVisible (show);
}

void AboutDialog::Audition (int kind, const juce::String& path)
{
    // Kind 1 is sent to DT_GLOBAL, any other to DT_AUDIO_FILE_SOUND. The kind is remembered
    // because a sound must be stopped at the same target.
    CallServer (kind == 1 ? DT_GLOBAL : DT_AUDIO_FILE_SOUND, DF_AUDITION, {}, ServerValue::FromString (path), {});
    lastAuditionKind = kind;
}

void AboutDialog::StopAudition (int kind)
{
    // An empty path ends the audition. Kinds other than 1 and 2 are ignored, so a remembered 0
    // sends nothing.
    if (kind == 1 || kind == 2)
        CallServer (kind == 1 ? DT_GLOBAL : DT_AUDIO_FILE_SOUND, DF_AUDITION, {}, ServerValue::MakeEmptyText(), {});
}

// Sends "1" when the hero has knocked over all the others, or the file number of the sprite that
// caught it. Without a client the result is dropped.
void AboutDialog::Report (const juce::String& result)
{
    if (auto* client = ClientServer::GetInstance())
        client->QueueRequest (resultRequest, result, {}, {}, {});
}

int AboutDialog::RandomSpeed()
{
    // Draws 6 to 12 units per step. At 1.8 pixels a unit that is 11 to 22 pixels.
    return juce::roundToInt ((random.nextInt (7) + 6) * GetSpriteScale());
}

// Gives a sprite the start place, direction and speed that belong to its kind. The places line the
// track that Move follows: rightwards along the bottom, up the right side, leftwards along the top
// and down the left side. It reads the view's size, so that must be set beforehand.
void AboutDialog::Place (AboutSprite& sprite)
{
    const double s = GetSpriteScale();
    const auto scaled = [s] (double v) { return juce::roundToInt (v * s); };
    const int m = scaled (10), width = getWidth(), bottom = GetPlayAreaBottom();
    const int w = sprite.view->getWidth(), h = sprite.view->getHeight();
    struct Start { int x, y, direction; };
    Start start {};
    switch (sprite.kind)
    {
        case 1:  start = { m, bottom - scaled (64), right }; break;
        case 2:  start = { width - scaled (142), m, left }; break;
        case 3:  start = { width - m - w, m, left }; break;
        case 4:  start = { width - m - w, scaled (84), up }; break;
        case 5:  start = { width - m - w, scaled (158), up }; break;
        case 6:  start = { width - m - w, scaled (232), up }; break;
        case 7:  start = { width - m - w, scaled (306), up }; break;
        case 8:  start = { width - m - w, bottom - h, up }; break;
        case 9:  start = { width - scaled (142), bottom - h, right }; break;
        default: start = { width - scaled (213), bottom - h, right }; break;
    }
    // The hero gets 6 units, the lowest speed the others can draw, so faster ones can come round
    // and catch it.
    sprite.speed = sprite.kind == 1 ? scaled (6) : RandomSpeed();
    sprite.view->setTopLeftPosition (start.x, start.y);
    sprite.dx = start.direction == right ? sprite.speed : start.direction == left ? -sprite.speed : 0;
    sprite.dy = start.direction == down ? sprite.speed : start.direction == up ? -sprite.speed : 0;
}

void AboutDialog::SortAndPlace()
{
    // The hero keeps the front. For the others, sorting by their random speeds shuffles who gets
    // which start place; Place then draws new speeds, so the order does not tell how fast they
    // will run. The size test keeps begin() + 1 inside an empty list.
    if (sprites.size() > 1)
        std::stable_sort (sprites.begin() + 1, sprites.end(),
                          [] (const AboutSprite& a, const AboutSprite& b) { return a.speed < b.speed; });
    for (size_t i = 0; i < sprites.size(); ++i)
    {
        sprites[i].kind = (int) i + 1;
        Place (sprites[i]);
    }
}

void AboutDialog::Turn (AboutSprite& sprite, int direction)
{
    // Move uses the count to notice the hero's full lap. The others change speed at each corner,
    // while the hero keeps its own.
    ++sprite.bounces;
    if (&sprite != &sprites.front())
        sprite.speed = RandomSpeed();
    sprite.dx = direction == right ? sprite.speed : direction == left ? -sprite.speed : 0;
    sprite.dy = direction == down ? sprite.speed : direction == up ? -sprite.speed : 0;
}

void AboutDialog::Move (AboutSprite& sprite)
{
    // A sprite that has been knocked over lies where it fell.
    if (sprite.knockedOver)
        return;
    const int m = juce::roundToInt (10.0 * GetSpriteScale()), bottom = GetPlayAreaBottom();
    auto* view = sprite.view.get();
    const int w = view->getWidth(), h = view->getHeight();
    int x = view->getX() + sprite.dx, y = view->getY() + sprite.dy;
    const bool hero = &sprite == &sprites.front();
    // One edge is handled per step. The position is put back onto the edge before the turn, so a
    // fast sprite cannot leave the track, and the edge tests are strict so that it is not turned
    // again there.
    if (y > bottom - h)
    {
        y = bottom - h;
        Turn (sprite, right);
        // One full lap ends with the hero's fourth turn, at the bottom.
        if (hero && ! sprite.poweredUp && sprite.bounces >= 4)
        {
            sprite.poweredUp = true;
            // 14 units beats the 12 that the others can reach, so the hero can now catch them.
            // Turn has already set dx from the old speed, which is why it is set again.
            sprite.speed = juce::roundToInt (14.0 * GetSpriteScale());
            sprite.dx = sprite.speed;
        }
    }
    else if (x > getWidth() - w - m)
    {
        x = getWidth() - w - m;
        Turn (sprite, up);
    }
    else if (y < m)
    {
        y = m;
        Turn (sprite, left);
    }
    else if (x < m)
    {
        x = m;
        Turn (sprite, down);
    }
    view->setTopLeftPosition (x, y);
}

void AboutDialog::RotateView (AboutSprite& sprite, float degrees)
{
    // A component's transform works in its parent's coordinates, so the view's position is added
    // to its local centre. The angle is absolute: each call replaces the last transform.
    const auto centre = sprite.view->getLocalBounds().getCentre().toFloat() + sprite.view->getPosition().toFloat();
    sprite.view->setTransform (juce::AffineTransform::rotation (juce::degreesToRadians (degrees), centre.x, centre.y));
}

// Runs one step of the show. The scenes are: 1 and 2 the opening, 3 to 1999 the chase, 2000 to
// 2016 the ending, 2030 to 2050 the hero growing. A scene that sets tick to a value makes the next
// step run with that value plus one.
void AboutDialog::Step()
{
    if (sprites.empty())
        return;
    auto& hero = sprites.front();
    const int n = ++tick;
    const auto path = [this] (int number) { return GetAboutFile (juce::String (number) + ".wav"); };

    if (n == 1)
    {
        ShowButtons (false);
        Unschedule();
        if (path (1).existsAsFile())
        {
            for (auto& sprite : sprites)
                sprite.view->setVisible (true);
            Audition (1, path (1).getFullPathName());
            Schedule (4000);
        }
    }
    else if (n == 2)
    {
        StopAudition (1);
        if (path (2).existsAsFile())
        {
            Audition (2, path (2).getFullPathName());
            Schedule (50);
        }
    }
    else if (n >= 3 && n < 2000)
    {
        // Read before the sprites move, so the step in which the hero gains its power goes to the
        // growing scene below and is not yet tested for hits.
        const bool wasPoweredUp = hero.poweredUp;
        for (auto& sprite : sprites)
            Move (sprite);
        if (wasPoweredUp)
        {
            // allDown alone would be true with no other sprites at all; asking for knocked as well
            // ends the chase just in the step where the last one falls.
            bool knocked = false, allDown = true;
            for (size_t i = 1; i < sprites.size(); ++i)
            {
                auto& other = sprites[i];
                if (! other.knockedOver && other.view->getBounds().intersects (hero.view->getBounds()))
                {
                    other.knockedOver = true;
                    RotateView (other, 180.0f);
                    knocked = true;
                }
                allDown = allDown && other.knockedOver;
            }
            if (knocked && allDown)
            {
                tick = 1999;
                Report ("1");
            }
        }
        else if (hero.poweredUp)
            tick = 2029;
        else
            for (size_t i = 1; i < sprites.size(); ++i)
                if (sprites[i].view->getBounds().intersects (hero.view->getBounds()))
                {
                    // The next step is 2000, the ending. The loop stops at the first hit, so one
                    // result is reported. Without a hit the chase also gets there by itself, after
                    // 1997 moves of 50 ms, about 100 seconds.
                    tick = 1999;
                    Report (juce::String (sprites[i].number));
                    break;
                }
    }
    else if (n == 2000)
    {
        StopAudition (2);
        Audition (1, path (hero.poweredUp ? 6 : 3).getFullPathName());
        if (hero.poweredUp)
        {
            // A winning hero skips the fall: the next step is 2016, after 4.1 seconds for the
            // closing sound. A loser goes on to the turning steps at 150 ms each.
            tick = 2015;
            Schedule (4100);
        }
        else
            Schedule (150);
    }
    else if (n >= 2001 && n <= 2015)
    {
        // Turns the hero over by 12 degrees a step, from 12 at step 2001 to 180 at step 2015.
        if (! hero.poweredUp)
            RotateView (hero, (float) (n - 2000) * 12.0f);
    }
    else if (n == 2016)
    {
        StopAudition (1);
        // Tells the destructor that no sound is left to stop.
        lastAuditionKind = 0;
        ShowButtons (true);
        Unschedule();
    }
    else if (n == 2030)
    {
        StopAudition (2);
        if (path (7).existsAsFile())
        {
            // The size before growing is kept, since every growing step computes from it and
            // rounding errors cannot add up.
            heroHeight = hero.view->getHeight();
            heroWidth = hero.view->getWidth();
            Audition (1, path (7).getFullPathName());
            Schedule (10);
        }
    }
    else if (n >= 2031 && n <= 2050)
    {
        // The factor goes from 1.05 at step 2031 to 2.0 at step 2050, so the hero doubles its size
        // in twenty steps of about 4.1 seconds in all.
        const double grown = 1.0 + (n - 2030) * 0.05;
        const int w = juce::roundToInt (heroWidth * grown), h = juce::roundToInt (heroHeight * grown);
        // The top moves up as the height grows, which keeps the hero's feet on the floor.
        hero.view->setBounds (hero.view->getX(), GetPlayAreaBottom() - h, w, h);
        Schedule (205);
        if (n == 2050)
        {
            // Goes back into the chase at step 1001, now with a powered hero. That leaves 999
            // moves, about 50 seconds, to knock the others over.
            tick = 1000;
            StopAudition (1);
            Audition (2, path (5).getFullPathName());
            Schedule (50);
        }
    }
}

//==================================================================================================
void AboutDialog::OpenMiniGame()
{
    // Nothing of the dialog is used after it is closed. The leading :: picks the free function;
    // without it this method would call itself.
    CloseDialog (0);
    ::OpenMiniGame();
}

void AboutDialog::buttonClicked (juce::Button* button)
{
    if (button == &miniGameButton)
    {
        OpenMiniGame();
        return;
    }
    if (button == &GetOkButton())
    {
        // Replay: every sprite back at its start, the hero at its own size.
        for (auto& sprite : sprites)
        {
            // number and image stay as loaded; everything the last show changed is reset. The size
            // has to be restored before SortAndPlace, because the start places are worked out from
            // it.
            sprite.bounces = 0;
            sprite.poweredUp = sprite.knockedOver = false;
            sprite.view->setTransform ({});
            sprite.view->setSize (sprite.image.getWidth(), sprite.image.getHeight());
            if (&sprite != &sprites.front())
                sprite.speed = RandomSpeed();
        }
        SortAndPlace();
        // The next step is then the opening scene, which hides the buttons again.
        tick = 0;
        Schedule (200);
        return;
    }
    if (button == &GetCancelButton())
    {
        CloseDialog (0);
        return;
    }
    CommonDialog::buttonClicked (button);
}

void AboutDialog::mouseDoubleClick (const juce::MouseEvent& event)
{
    // The Close button is hidden while the show runs, so its visibility serves as the sign that a
    // double click is welcome. This way in also works when the show's assets are absent and the
    // mini game button stays hidden.
    if (event.eventComponent == &logo && event.mods.isLeftButtonDown() && GetCancelButton().isVisible())
        OpenMiniGame();
}
