#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class TinderInvaders;

/** The high scores of all players, ten rows a page, with PLAY GAME and QUIT. Asks the service
    for the lists once, when built. Message thread. */
class TinderInvadersScoresScreen : public juce::Component
{
public:
    static constexpr int rowsPerPage = 10;

    /** The width is not used; height is the dialog's. */
    TinderInvadersScoresScreen (TinderInvaders& dialog, int width, int height);

    /** A reply arrived (message 79): its lists are taken over and page 0 shown. */
    void Refresh();
    void ShowPage (int page);

    int GetPage() const noexcept { return page; }
    int GetLastPage() const noexcept { return lastPage; }
    struct Row
    {
        juce::String position, name, score;
        bool own = false;
        juce::Rectangle<int> positionBounds, nameBounds, scoreBounds;
    };
    const Row& GetRow (int k) const noexcept { return rows[(size_t) k]; }
    bool IsPreviousShown() const noexcept { return previousShown; }
    bool IsNextShown() const noexcept { return nextShown; }
    juce::Rectangle<int> GetPlayBounds() const noexcept { return playBounds; }
    juce::Rectangle<int> GetQuitBounds() const noexcept { return quitBounds; }
    juce::Rectangle<int> GetPreviousBounds() const noexcept { return previousBounds; }
    juce::Rectangle<int> GetNextBounds() const noexcept { return nextBounds; }

    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;

private:
    int RowHeight() const noexcept;
    int ButtonAt (juce::Point<int> at) const;

    TinderInvaders& dialog;
    const int height;
    int page = 0, lastPage = 0;
    std::array<Row, rowsPerPage> rows;
    bool previousShown = false, nextShown = false;
    juce::Rectangle<int> logoBounds, playBounds, quitBounds, nameHeader, scoreHeader, previousBounds, nextBounds;
    int hovered = -1;
};
