#pragma once

#include "ui/BaseGuiControl.h"
#include "views/song/ChannelStrip.h"
#include "views/song/SendTrackListControl.h"
#include "views/song/SignalChainControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The column that shows one track's mixing controls: the channel strip, the signal chain and
    the sends, stacked. Whether a section is expanded is the track's model state; when the
    three do not fit, only the section opened last stays expanded. The song view's inspector
    column owns one that follows the selected track, the mixer one per strip. Its owner passes
    it every server notification. Message thread. */
class TrackInspector : public juce::Component,
                       public BaseGuiControl
{
public:
    TrackInspector();
    ~TrackInspector() override;

    void SetTrack (int trackIndex, bool force);
    void UpdateSectionVisibility();

    int GetTrack() const noexcept { return trackIndex; }
    int GetLastOpenedSection() const noexcept { return lastOpened; }
    ChannelStrip& GetChannelStrip() noexcept { return channelStrip; }
    SignalChainControl& GetSignalChain() noexcept { return signalChain; }
    SendTrackListControl& GetSends() noexcept { return sends; }

    void resized() override;
    void ServerValueChanged (const ServerNotification& notification) override;

private:
    int trackIndex = -1;
    int lastOpened;
    ChannelStrip channelStrip;
    SignalChainControl signalChain;
    SendTrackListControl sends;
};
