/*
 * Shows the high score list one page at a time, with buttons to play, quit and turn pages. Refresh
 * works out the last page and shows the first; ShowPage then copies one page of the list into the
 * row texts, which paint draws without touching the list again. Layout places the rows and buttons
 * from the logo's size and the height given at construction. ButtonAt does the hit test for both
 * clicks and hover colour, so the two agree on what is under the mouse.
 */
#include "game/TinderInvadersScoresScreen.h"

#include "app/CustomMessage.h"
#include "app/TextHelpers.h"
#include "game/HighScoreLists.h"
#include "game/HighScoreService.h"
#include "game/MiniGameLook.h"
#include "game/TinderInvaders.h"
#include "platform/Threading.h"

namespace
{
enum Button { play, quit, previous, next };
}

TinderInvadersScoresScreen::TinderInvadersScoresScreen (TinderInvaders& d, int, int h) : dialog (d), height (h)
{
    setOpaque (true);
    if (auto* service = HighScoreService::GetInstance())
        service->GetHighScores();
}

// Divides among ten rows what is left after the logo, header, paging line and bottom buttons with
// their gaps. With height 756 and L0 100: 756 - 2 * (30 + 20) - 40 - 35 - 100 = 481, so a row is
// 48 high. The sizes repeat those in resized(); change both together or the rows run into the
// paging line.
int TinderInvadersScoresScreen::RowHeight() const noexcept
{
    const int L0 = dialog.GetLogoHeight();
    const int small = (int) (L0 * 0.2), big = (int) (L0 * 0.35);
    const int t10 = (10 * height) / 756, t40 = (40 * height) / 756;
    return (height - 2 * (3 * t10 + small) - t40 - big - L0) / 10;
}

void TinderInvadersScoresScreen::Refresh()
{
    TB_ASSERT_MESSAGE_THREAD;
    HighScoreLists::Accept();
    const int count = (int) HighScoreLists::GetAllPlayers().size();
    page = 0;
    // The last page's index, counted from 0. Taking one off first keeps a full page from adding an
    // empty one: with ten rows a page, 20 entries give 19 / 10 = 1 and 21 give 2. It must be set
    // before ShowPage, which decides from it whether the next button shows.
    lastPage = count > 0 ? (count - 1) / rowsPerPage : 0;
    for (auto& row : rows)
        row.position = row.name = row.score = {};
    ShowPage (0);
}

void TinderInvadersScoresScreen::ShowPage (int newPage)
{
    TB_ASSERT_MESSAGE_THREAD;
    HighScoreLists::Accept();
    const auto& list = HighScoreLists::GetAllPlayers();
    const int count = (int) list.size();
    page = newPage;
    // The last index is inclusive and is cut at the list's end. An empty list gives -1, so every
    // row takes the blank branch below.
    const int first = rowsPerPage * page, last = juce::jmin (first + rowsPerPage - 1, count - 1);
    auto* service = HighScoreService::GetInstance();
    const int me = service != nullptr ? service->GetSessionUserId() : 0;
    for (int k = 0; k < rowsPerPage; ++k)
    {
        auto& row = rows[(size_t) k];
        const int i = first + k;
        if (i <= last && i >= 0)
        {
            const auto& entry = list[(size_t) i];
            row.position = juce::String (i + 1) + ".";
            row.name = entry.displayName;
            row.score = FormatWithThousandsSeparators (entry.score);
            // An id of 0 stands for no session user here, so without a service no row is marked as
            // the player's own.
            row.own = me != 0 && entry.userId == me;
        }
        else
        {
            row.position = row.name = row.score = {};
            row.own = false;
        }
    }
    previousShown = page > 0;
    nextShown = page < lastPage;
    repaint();
}

void TinderInvadersScoresScreen::resized()
{
    const int W = getWidth(), H = height;
    const int L0 = dialog.GetLogoHeight();
    const int small = (int) (L0 * 0.2), big = (int) (L0 * 0.35);
    const int t10 = (10 * H) / 756, t40 = (40 * H) / 756;
    const int r = RowHeight();
    const auto& logo = dialog.GetLogo();
    const int lw = logo.getWidth();
    const int b = lw - 2 * t10;
    // Column widths for place, name and score. Each is rounded down, so together they never exceed
    // b: a logo 400 wide with t10 = 10 gives b = 380 and columns of 57, 209 and 114.
    const int p = (int) (b * 0.15), n = (int) (b * 0.55), q = (int) (b * 0.3);

    logoBounds = { W / 2 - lw / 2, t40, lw, logo.getHeight() };
    const int lx = logoBounds.getX();
    // Play and quit meet at the centre and reach halfway into the margins beside the logo: W = 600
    // and lw = 400 give lx = 100, play from 50 to 300 and quit from 300 to 550.
    playBounds = { lx / 2, H - t10 - big, W / 2 - lx / 2, big };
    quitBounds = { W - W / 2, H - t10 - big, W / 2 - lx / 2, big };
    nameHeader = { lx + p + t10, logoBounds.getBottom() + 2 * t10, lw / 2, small };
    scoreHeader = { lx + lw - lw / 3 - t10, logoBounds.getBottom() + 2 * t10, lw / 3, small };
    int y = scoreHeader.getBottom() + t10;
    for (auto& row : rows)
    {
        row.positionBounds = { lx + t10, y, p, r };
        row.nameBounds = { row.positionBounds.getRight(), y, n, r };
        row.scoreBounds = { row.nameBounds.getRight(), y, q, r };
        y = row.positionBounds.getBottom();
    }
    previousBounds = { lx + t10, playBounds.getY() - t10 - small, W / 2 - lx + t10, small };
    // Starts where the previous button ends, so the two never overlap, and ends at the score
    // column's right side. With the same numbers and t10 = 10, previous runs from 110 to 320 and
    // next from 320 to 490.
    nextBounds = { lx + lw - previousBounds.getWidth() + 3 * t10, previousBounds.getY(), previousBounds.getWidth() - 4 * t10, small };
}

void TinderInvadersScoresScreen::paint (juce::Graphics& g)
{
    namespace look = MiniGameLook;
    g.fillAll (juce::Colours::black);
    const auto& logo = dialog.GetLogo();
    if (logo.isValid())
        g.drawImageAt (logo, logoBounds.getX(), logoBounds.getY());
    const int L0 = dialog.GetLogoHeight();
    const auto small = look::SmallFont (L0), big = look::BigFont (L0);
    auto colourOf = [this] (int button) { return hovered == button ? TinderInvaders::highlightGreen : MiniGameLook::Text(); };
    look::DrawText (g, "PLAY GAME", playBounds, big, colourOf (play), juce::Justification::topLeft);
    look::DrawText (g, "QUIT", quitBounds, big, colourOf (quit), juce::Justification::topRight);
    look::DrawText (g, "NAME", nameHeader, small, TinderInvaders::highlightGreen, juce::Justification::centredLeft);
    look::DrawText (g, "SCORE", scoreHeader, small, TinderInvaders::highlightGreen, juce::Justification::centredRight);
    if (previousShown)
        look::DrawText (g, "PREVIOUS 10", previousBounds, small, colourOf (previous), juce::Justification::centredLeft);
    if (nextShown)
        look::DrawText (g, "NEXT 10", nextBounds, small, colourOf (next), juce::Justification::centredRight);

    // A small height can make RowHeight zero or negative, and a font needs a positive height.
    const juce::Font rowFont ((float) juce::jmax (1, RowHeight()));
    for (const auto& row : rows)
    {
        const auto colour = row.own ? TinderInvaders::highlightGreen : look::Text();
        look::DrawText (g, row.position, row.positionBounds, rowFont, look::Text(), juce::Justification::centredLeft);
        look::DrawText (g, row.name, row.nameBounds, rowFont, colour, juce::Justification::centredLeft);
        look::DrawText (g, row.score, row.scoreBounds, rowFont, colour, juce::Justification::centredRight);
    }
}

int TinderInvadersScoresScreen::ButtonAt (juce::Point<int> at) const
{
    if (playBounds.contains (at)) return play;
    if (quitBounds.contains (at)) return quit;
    // The bounds stay set while a paging button is hidden, so its flag is tested too. This also
    // keeps the page within 0 to lastPage, since mouseDown steps it without a check of its own.
    if (previousShown && previousBounds.contains (at)) return previous;
    if (nextShown && nextBounds.contains (at)) return next;
    return -1;
}

void TinderInvadersScoresScreen::mouseDown (const juce::MouseEvent& event)
{
    TB_ASSERT_MESSAGE_THREAD;
    switch (ButtonAt (event.getEventRelativeTo (this).getPosition()))
    {
        case quit: PostCustomMessage (&dialog, MessageId::CloseMiniGame, 0, {}); break;
        case play: PostCustomMessage (&dialog, MessageId::PlayMiniGame, 0, {}); break;
        case next: ShowPage (page + 1); break;
        case previous: ShowPage (page - 1); break;
        default: break;
    }
}

void TinderInvadersScoresScreen::mouseMove (const juce::MouseEvent& event)
{
    const int now = ButtonAt (event.getEventRelativeTo (this).getPosition());
    if (now != hovered)
    {
        hovered = now;
        repaint();
    }
}

void TinderInvadersScoresScreen::mouseExit (const juce::MouseEvent&)
{
    if (hovered >= 0)
    {
        hovered = -1;
        repaint();
    }
}
