#pragma once

#include "ui/BaseGuiControl.h"
#include "ui/ButtonControl.h"
#include "ui/ClickTests.h"
#include "ui/WaveScroller.h"
#include "views/song/PlayClipButton.h"
#include "views/song/RecordClipButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ClipGrid;

/** One cell of the clip grid: the slot (track, scene). With a clip it shows a panel in the
    scene's colour with the clip's name, a picture of its notes or audio (or the track's level
    while it plays), and the slot's record and play buttons; without one it serves as the grid's
    selection cell with an add button. A press selects the slot, a double click opens the
    pattern editor, paste mode pastes; drags and releases go to the grid. Message thread. */
class ClipPatternControl : public juce::Component,
                           public juce::Timer,
                           public BaseGuiControl,
                           public juce::Button::Listener
{
public:
    enum DisplayMode { drawNothing = 0, drawPattern = 1, drawWaveScroller = 2, drawPatternAndWaveScroller = 3 };
    enum MenuItems { deleteItem = 1777, cutItem = 1779, copyItem = 1780, pasteItem = 1781, replaceItem = 1785 };

    ClipPatternControl (ClipGrid* grid, int track, int scene);
    ~ClipPatternControl() override;

    void SetTrack (int newTrack);
    void SetScene (int newScene);
    int GetTrack() const noexcept { return track; }
    int GetScene() const noexcept { return scene; }
    void SetDisplayMode (int mode);
    int GetDisplayMode() const noexcept { return displayMode; }
    void UpdateVisibility();
    void UpdateContent (bool force);
    void AddClip (int trackIndex, int sceneIndex);

    PlayClipButton& GetPlayButton() noexcept { return playButton; }
    RecordClipButton& GetRecordButton() noexcept { return recordButton; }
    ButtonControl& GetAddButton() noexcept { return addButton; }
    juce::ImageComponent& GetPicture() noexcept { return picture; }
    WaveScroller& GetLevelScroller() noexcept { return levelScroller; }
    int GetPictureRenders() const noexcept { return pictureRenders; }

    void resized() override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseMove (const juce::MouseEvent& event) override;
    void timerCallback() override;
    void buttonClicked (juce::Button* button) override;

    void ServerValueChanged (const ServerNotification& notification) override;
    void ShowContextMenu() override;
    void modalStateFinished (int result) override;
    bool HighlightLessonStep (const LessonStepAddress& step) override;

private:
    bool IsTrackFrozen() const;
    juce::Colour GetSceneColour() const;

    ClipGrid* grid;
    int track = -1, scene = -1;
    int displayMode = drawPatternAndWaveScroller;
    int cachedNoteCount = -1, cachedAudioLength = 0;
    int pictureRenders = 0;
    juce::Label nameLabel;
    RecordClipButton recordButton;
    PlayClipButton playButton;
    ButtonControl addButton;
    juce::ImageComponent picture { "Clip Pattern Image" };
    WaveScroller levelScroller;
    LastClickRecord lastClick;
};
