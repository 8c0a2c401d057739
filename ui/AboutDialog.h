#pragma once

#include "ui/ButtonControl.h"
#include "ui/CommonDialog.h"

#include <memory>
#include <vector>

/** One sprite of the About dialog's animation; kind 1 is the hero. */
struct AboutSprite
{
    int number = 0, kind = 0;
    juce::Image image;
    std::unique_ptr<juce::ImageComponent> view;
    int dx = 0, dy = 0, speed = 0, bounces = 0;
    bool poweredUp = false, knockedOver = false;
};

/** The program's about box: logo, version, credits and the legal notice, with a small arcade
    game along its edges when the skin provides its artwork and sounds and an audio track is
    selected. The game sets the tempo to 120 without an undo point and puts it back when the
    dialog goes. Message thread. */
class AboutDialog : public CommonDialog,
                    private juce::Timer
{
public:
    static constexpr int resultRequest = 13;

    AboutDialog();
    ~AboutDialog() override;

    /** "Version 3.0.1.<build> (Linux 64-bit)", and "\nDEV Server" against the development service. */
    static juce::String GetVersionText();

    /** One animation step, as the timer runs it. */
    void Step();
    /** Tests run the steps themselves: the timer is never started, and the interval the next
        step would come after is kept (0 when the timer stops). */
    void SetManualSteps (bool manual) noexcept { manualSteps = manual; }
    int GetNextInterval() const noexcept { return nextInterval; }
    int GetTick() const noexcept { return tick; }
    std::vector<AboutSprite>& GetSprites() noexcept { return sprites; }
    bool IsAnimated() const noexcept { return ! sprites.empty(); }
    double GetSavedTempo() const noexcept { return savedTempo; }
    int GetPlayAreaBottom() const noexcept;
    double GetSpriteScale() const noexcept;

    juce::Label& GetVersionLabel() noexcept { return versionLabel; }
    juce::Label& GetCreditsLabel() noexcept { return creditsLabel; }
    juce::Label& GetNoticeLabel() noexcept { return noticeLabel; }
    ButtonControl& GetMiniGameButton() noexcept { return miniGameButton; }
    juce::ImageComponent& GetLogo() noexcept { return logo; }

    void LayoutContent() override;
    void buttonClicked (juce::Button* button) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;

private:
    void timerCallback() override { Step(); }
    void Schedule (int intervalMs);
    void Unschedule();
    void ShowButtons (bool show);

    juce::File GetAboutFile (const juce::String& name) const;
    void Audition (int kind, const juce::String& path);
    void StopAudition (int kind);
    void Report (const juce::String& result);

    int RandomSpeed();
    void Place (AboutSprite& sprite);
    void SortAndPlace();
    void Move (AboutSprite& sprite);
    void Turn (AboutSprite& sprite, int direction);
    static void RotateView (AboutSprite& sprite, float degrees);
    void OpenMiniGame();

    juce::ImageComponent logo { "logo" };
    juce::Label versionLabel, creditsLabel, noticeLabel;
    ButtonControl miniGameButton;
    std::vector<AboutSprite> sprites;
    int tick = 0, lastAuditionKind = 0;
    double savedTempo = 0.0;
    int heroHeight = 0, heroWidth = 0;
    double aboutScale = 1.0;
    juce::Random random;
    bool manualSteps = false;
    int nextInterval = 0;
};
