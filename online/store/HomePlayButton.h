#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

/** The play button of a store package's audio preview. A click fetches the preview once into the
    library's "Previews" folder on its thread "Preview Pack Thread" (from a trusted address only),
    then plays it through the server's audition; another click, another preview or the
    audition's end stops it. One preview plays at a time. Message thread, except the fetch. */
class HomePlayButton : public juce::ImageComponent,
                       public juce::MessageListener,
                       private juce::Thread,
                       private juce::Timer
{
public:
    HomePlayButton (const juce::String& previewUrl, int packageId);
    ~HomePlayButton() override;

    void Click();
    void Stop();

    bool IsPlaying() const noexcept { return playing.load(); }
    bool IsDownloading() const noexcept { return downloading.load(); }
    juce::File GetPreviewFile() const { return previewFile; }

    /** The preview that plays, or null; the store window stops it when it closes. */
    static HomePlayButton* GetCurrentPreview() noexcept;
    static void StopCurrentPreview();

    void handleMessage (const juce::Message& message) override;
    void timerCallback() override;
    void mouseUp (const juce::MouseEvent& event) override;

    static constexpr int playMessage = 44;
    static constexpr int pollPeriodMs = 200;

private:
    void run() override;
    void ShowImage (bool stop);
    void BecomeStopped();

    juce::String url;
    juce::File previewFile;
    int packageId;
    std::atomic<bool> playing { false }, downloading { false };
};
