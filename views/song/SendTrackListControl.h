#pragma once

#include "ui/BaseGuiControl.h"
#include "ui/ButtonControl.h"
#include "views/song/SendTrackControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** The sends section of the track inspector: a slider per send of the track and "+ Send",
    which routes the track to a send track or makes a new one. The route menu opens when the
    server announces it for this track. Send tracks and the master track have no sends.
    Message thread. */
class SendTrackListControl : public juce::Component,
                             public juce::Button::Listener,
                             public BaseGuiControl
{
public:
    enum MenuItems { newSendTrackItem = 1775 };

    SendTrackListControl();
    ~SendTrackListControl() override;

    void SetTrack (int trackIndex);
    void SetExpanded (bool expanded);
    bool IsExpanded() const noexcept { return expanded; }
    /** The bottom edge of the "+ Send" button. */
    int GetContentHeight() const;

    int GetNumSendsShown() const noexcept { return sendsShown; }
    SendTrackControl& GetSend (int k) const noexcept { return *sends[(size_t) k]; }
    ButtonControl& GetAddButton() noexcept { return addButton; }
    ButtonControl& GetCollapseButton() noexcept { return collapseButton; }

    /** Whether one of the track's sends feeds track k; every send counts, shown or not. */
    bool IsRoutedTo (int k) const;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void modalStateFinished (int result) override;
    void ServerValueChanged (const ServerNotification& notification) override;

private:
    void ShowRouteMenu();
    void CreateSendTrack();

    juce::Label title { {}, "Sends" };
    ButtonControl collapseButton;
    ButtonControl addButton { "+ Send" };
    std::vector<std::unique_ptr<SendTrackControl>> sends;
    int trackIndex = -1, sendsShown = 0;
    bool expanded = true;
};
