/*
 * Animates the title pictures across the screen and then offers three buttons. The constructor
 * scales the pictures and parks them left of x = 0; timerCallback moves them until one has come
 * far enough, stops the timer and sets buttonsShown. That flag gates both the lower half of paint
 * and ButtonAt, so nothing can be clicked before it is drawn. A click only posts a message to the
 * dialog, which has to act on it.
 */
#include "game/TinderInvadersTitleScreen.h"

#include "app/CustomMessage.h"
#include "game/MiniGameImages.h"
#include "game/MiniGameLook.h"
#include "game/TinderInvaders.h"
#include "platform/Threading.h"

namespace
{
const char* const pointTexts[] = { "= 10 PTS", "= 20 PTS", "= 40 PTS", "= ?? PTS" };
const char* const buttonTexts[] = { "PLAY GAME", "HIGH SCORES", "QUIT" };
// Parallel to buttonTexts and to the bounds arrays in paint and ButtonAt: play, scores, quit.
// ButtonAt's result indexes it, so the four must keep one order.
const int buttonMessages[] = { MessageId::PlayMiniGame, MessageId::ShowMiniGameScores, MessageId::CloseMiniGame };
} // namespace

TinderInvadersTitleScreen::TinderInvadersTitleScreen (TinderInvaders& d, int w, int h)
    : dialog (d), width (w), height (h)
{
    const int a = (int) (w * 0.07556675062972293);
    pictureWidth = a;
    // The tallest picture at width 60, scaled to the real width, so that every row has room for
    // its highest picture.
    rowHeight = (dialog.GetMaxPictureHeight (60) * a) / 60;
    const int R = rowHeight;
    const int t10 = (int) (h * 10 / 756.0), t40 = (40 * h) / 756;
    const int L0 = dialog.GetLogoHeight();

    // The rows from the bottom up, each listed from the right; every picture's right edge is
    // first at x = 0, beside the screen.
    struct Row { std::vector<int> numbers; int lineY; };
    const Row rows[] = {
        { { 10, 9, 8, 12, 7 }, L0 + 2 * t40 + R },
        { { 2, 3, 4 }, L0 + t10 + 2 * R + 2 * t40 },
        { { 5, 6 }, L0 + 3 * R + 2 * t40 + 2 * t10 },
        { { 1 }, L0 + 4 * R + 2 * t40 + 3 * t10 },
    };
    // Runs on across the rows; their 5 + 3 + 2 + 1 numbers fill exactly the numPictures slots, so
    // a number added to a row needs a larger array.
    size_t next = 0;
    for (const auto& row : rows)
        for (size_t k = 0; k < row.numbers.size(); ++k)
        {
            auto& p = pictures[next++];
            p.number = row.numbers[k];
            const auto source = dialog.GetPicture (p.number - 1);
            // Keeps the picture's proportions: 100 x 80 at a width of 75 becomes 60 high. An empty
            // picture gets height 0 instead of a division by zero.
            const int f = source.getWidth() > 0 && source.getHeight() > 0
                              ? (int) ((double) a / source.getWidth() * source.getHeight())
                              : 0;
            p.image = MiniGameImages::ToSize (source, a, f);
            // With a = 75 and t10 = 10 the left edges are -75, -160, -245, which leaves 10 between
            // neighbours. Subtracting f from lineY stands pictures of different heights on one
            // bottom line.
            const int x = -((int) (k + 1) * a + (int) k * t10);
            p.bounds = { x, row.lineY - f, a, f };
        }

    setOpaque (true);
    // Calls resized(), which reads rowHeight, so this has to follow its calculation.
    setSize (w, h);
    startTimer (firstDelayMs);
}

TinderInvadersTitleScreen::~TinderInvadersTitleScreen()
{
    stopTimer();
}

void TinderInvadersTitleScreen::resized()
{
    const double x = height / 756.0;
    // The labels start at 64 % of the width, just right of the 62 % at which the march ends.
    const int l = (int) (x * 10), g = (int) (x * 200), e = (int) (width * 0.64);
    const int f2 = 2 * ((40 * height) / 756);
    const int L0 = dialog.GetLogoHeight();
    const int c = (int) (L0 * 0.35);
    const auto& logo = dialog.GetLogo();
    logoBounds = { width / 2 - logo.getWidth() / 2, (40 * height) / 756, logo.getWidth(), logo.getHeight() };
    // Label k spans the same height as picture row k: its bottom is that row's lineY.
    for (int k = 0; k < 4; ++k)
        pointBounds[(size_t) k] = { e, f2 + L0 + k * (rowHeight + l), g, rowHeight };
    // Quit is placed first because the other two stand on top of it. At width 1000 and l = 10,
    // play covers x 10 to 490 and scores 510 to 990.
    quitBounds = { (int) (width / 2 - x * 100), height - c - l, g, c };
    playBounds = { l, quitBounds.getY() - c - l, width / 2 - 2 * l, c };
    scoresBounds = { l + width / 2, quitBounds.getY() - c - l, width / 2 - 2 * l, c };
}

void TinderInvadersTitleScreen::timerCallback()
{
    // The first callback only ends the long delay and switches to the short period; nothing moves
    // yet.
    if (! started)
    {
        started = true;
        startTimer (stepMs);
        return;
    }
    // toggle starts true, so a note sounds on the first step and then on every second one, 250 ms
    // apart, cycling through 0 to 3.
    if (toggle)
    {
        dialog.PlaySound (noteIndex);
        noteIndex = (noteIndex + 1) % 4;
    }
    toggle = ! toggle;
    // At height 756 a step is 10 pixels; at width 1000 the leading edge then goes from 0 to 620 in
    // 62 steps, about 7.75 s.
    const int stepX = (height * 10) / 756;
    bool arrived = false;
    for (auto& p : pictures)
    {
        p.bounds.translate (stepX, 0);
        arrived = arrived || p.bounds.getRight() >= width * 0.62;
    }
    // Tested after the loop, so that all pictures have made the same number of steps when they
    // stop.
    if (arrived)
    {
        stopTimer();
        buttonsShown = true;
    }
    repaint();
}

void TinderInvadersTitleScreen::paint (juce::Graphics& g)
{
    namespace look = MiniGameLook;
    // The component is opaque, so paint has to cover its whole area itself.
    g.fillAll (juce::Colours::black);
    if (dialog.GetLogo().isValid())
        g.drawImageAt (dialog.GetLogo(), logoBounds.getX(), logoBounds.getY());
    for (const auto& p : pictures)
        if (p.image.isValid())
            g.drawImageAt (p.image, p.bounds.getX(), p.bounds.getY());
    if (! buttonsShown)
        return;
    const int L0 = dialog.GetLogoHeight();
    for (int k = 0; k < 4; ++k)
        look::DrawText (g, pointTexts[k], pointBounds[(size_t) k], look::SmallFont (L0), look::Text(),
                        juce::Justification::centredLeft);
    const juce::Rectangle<int> bounds[] = { playBounds, scoresBounds, quitBounds };
    // Play is aligned right and scores left, so the two texts face each other across the middle.
    const juce::Justification justifications[] = { juce::Justification::topRight, juce::Justification::topLeft,
                                                   juce::Justification::centredTop };
    for (int b = 0; b < 3; ++b)
        look::DrawText (g, buttonTexts[b], bounds[b], look::BigFont (L0),
                        hovered == b ? TinderInvaders::highlightGreen : look::Text(), justifications[b]);
}

int TinderInvadersTitleScreen::ButtonAt (juce::Point<int> at) const
{
    if (! buttonsShown)
        return -1;
    const juce::Rectangle<int> bounds[] = { playBounds, scoresBounds, quitBounds };
    for (int b = 0; b < 3; ++b)
        if (bounds[b].contains (at))
            return b;
    return -1;
}

void TinderInvadersTitleScreen::mouseDown (const juce::MouseEvent& event)
{
    TB_ASSERT_MESSAGE_THREAD;
    const int b = ButtonAt (event.getEventRelativeTo (this).getPosition());
    if (b >= 0)
        PostCustomMessage (&dialog, buttonMessages[b], 0, {});
}

void TinderInvadersTitleScreen::mouseMove (const juce::MouseEvent& event)
{
    // Repaints only when the button under the mouse changes. A mouse already resting on a button
    // when it appears highlights it with its next move.
    const int now = ButtonAt (event.getEventRelativeTo (this).getPosition());
    if (now != hovered)
    {
        hovered = now;
        repaint();
    }
}

void TinderInvadersTitleScreen::mouseExit (const juce::MouseEvent&)
{
    if (hovered >= 0)
    {
        hovered = -1;
        repaint();
    }
}
