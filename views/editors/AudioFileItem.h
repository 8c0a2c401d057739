#pragma once

#include "ui/ButtonControl.h"
#include "ui/MenuResult.h"
#include "ui/ScrollableItem.h"

class AudioFileBrowser;
class AudioFileEntry;

/** What the browser's loading job gathers for one entry off the message thread: the entry and
    the values an item shows. Components are made from it on the message thread only. */
struct AudioFileItemRecord
{
    AudioFileEntry* entry = nullptr;
    juce::String name, key, instrumentType, bpm;
    juce::Colour colour;
};

/** One loop or drum one-shot of an audio file browser: its name, tempo, key and instrument type,
    a play button that previews the file and "+Add" that puts it into the song. Message thread. */
class AudioFileItem : public ScrollableItem,
                      public MenuResultCallback,
                      private juce::Timer
{
public:
    /** The lesson editor's menu items. */
    enum { lessonStepItem = 1898, lessonStepAllItem = 1899 };

    AudioFileItem (const AudioFileItemRecord& record, AudioFileBrowser& owner);
    ~AudioFileItem() override;

    /** The instrument colour of an entry's "InstrumentType" (the drum browser always takes
        the drum colour). Any thread. */
    static juce::Colour GetInstrumentColour (const juce::String& instrumentType, bool drumBrowser);

    /** The record of an entry: its display values, tempo and instrument colour. Any thread. */
    static AudioFileItemRecord MakeRecord (AudioFileEntry& entry, bool drumBrowser);

    AudioFileEntry* GetEntry() const noexcept { return record.entry; }
    const AudioFileItemRecord& GetRecord() const noexcept { return record; }
    bool IsPlaying() const noexcept { return playing; }
    ButtonControl& GetPlayButton() noexcept { return playButton; }
    ButtonControl& GetAddButton() noexcept { return addButton; }

    /** Starts listening to the two buttons (once the browser has its items). */
    void Wire();

    void StartPreview();
    void StopPreview();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseEnter (const juce::MouseEvent& event) override;
    /** The lesson editor's menu: a step for this item or for all items. */
    void modalStateFinished (int result) override;
    void mouseExit (const juce::MouseEvent& event) override;

private:
    void timerCallback() override;
    void ShowPlaying (bool isPlaying);

    AudioFileItemRecord record;
    AudioFileBrowser& owner;
    bool hover = false, playing = false, wired = false;
    ButtonControl playButton, addButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioFileItem)
};
