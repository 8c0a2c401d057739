/*
 * Stacks three processor lists under a header for one track and shows those its signal chain calls
 * for. SetTrack decides visibility and total height, resized places the lists, and paint draws a
 * panel behind each visible one, so the three have to keep the same order from top to bottom.
 * Expanding, undo and chain changes end in SetTrack again, which rereads the model. A cover lies
 * over the whole section while the track is frozen.
 */
#include "views/song/SignalChainControl.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "model/RackData.h"
#include "model/SignalChainData.h"
#include "model/TrackData.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/ClickTests.h"
#include "ui/UiScheme.h"
#include "views/song/InspectorSections.h"

namespace
{
juce::Colour InstrumentColour() { return GetDrawingPalette().GetColour (20); }
juce::Colour AudioEffectColour() { return GetDrawingPalette().GetColour (21); }
juce::Colour HeaderColour() { return InstrumentColour().brighter (0.075f); }

// Null when the index is negative or the track, its rack or the rack's first chain is absent;
// callers treat that as nothing to lay out.
SignalChainData* ChainOfTrack (int trackIndex)
{
    auto* track = trackIndex >= 0 ? GetTrack (trackIndex) : nullptr;
    auto* rack = track != nullptr ? track->GetOutputRack() : nullptr;
    return rack != nullptr ? rack->GetSignalChain (0) : nullptr;
}
} // namespace

SignalChainControl::SignalChainControl()
{
    SetOwnerComponent (this);
    SetTarget (DT_STREAM_PROCESSOR, DF_LIST_SIZE, -1);

    // The title spans the full header, the collapse button's place included, so it lets clicks
    // through to the button and to mouseDown.
    title.setInterceptsMouseClicks (false, false);
    title.setJustificationType (juce::Justification::centred);
    title.setFont (GetSchemeFont (2));
    title.setColour (juce::Label::textColourId, GetDrawingPalette().GetRoles().text);
    addAndMakeVisible (title);

    SetUpCollapseButton (collapseButton, DF_SHOW_SIGNAL_CHAIN, this);
    addAndMakeVisible (collapseButton);
    collapseButton.toFront (false);

    addAndMakeVisible (midiEffects);
    addAndMakeVisible (instruments);
    addAndMakeVisible (audioEffects);
    addChildComponent (cover);
}

SignalChainControl::~SignalChainControl()
{
    collapseButton.removeListener (this);
}

int SignalChainControl::GetContentHeight() const
{
    return audioEffects.getBottom();
}

void SignalChainControl::SetExpanded (bool shouldExpand)
{
    if (shouldExpand == expanded)
        return;
    expanded = shouldExpand;
    SetTrack (trackIndex);
}

void SignalChainControl::SetTrack (int newTrack)
{
    TB_ASSERT_MESSAGE_THREAD;
    trackIndex = newTrack;
    collapseButton.SetTarget (DT_TRACK, DF_SHOW_SIGNAL_CHAIN, trackIndex);
    midiEffects.SetTrack (trackIndex);
    instruments.SetTrack (trackIndex);
    audioEffects.SetTrack (trackIndex);
    cover.SetTrack (trackIndex);

    if (auto* chain = ChainOfTrack (trackIndex))
    {
        const auto& m = GetDrawingMetrics();
        // The height starts with the header row and grows by each visible list: a header of 20
        // with lists of 40, 30 and 60 gives 150. The lists have taken the track by now, so their
        // heights can be added up.
        int h = m.controlHeight;
        const bool instrumentChain = chain->IsChainTypeFlag1();
        if (instrumentChain)
        {
            midiEffects.setVisible (ShowsMidiEffects (chain->HasInstrument()));
            if (midiEffects.isVisible())
                h += midiEffects.getHeight();
            instruments.setVisible (true);
            h += instruments.getHeight();
        }
        else
        {
            midiEffects.setVisible (false);
            instruments.setVisible (false);
        }
        // An instrument chain without processors hides the audio effects unless IsChainTypeFlag2
        // holds as well; a chain with that flag shows them even when empty.
        audioEffects.setVisible (chain->IsChainTypeFlag2() || (instrumentChain && chain->GetCount() > 0));
        if (audioEffects.isVisible())
            h += audioEffects.getHeight();
        collapseButton.setToggleState (expanded, juce::dontSendNotification);
        if (! expanded)
        {
            h = m.controlHeight;
            for (auto* list : { &midiEffects, &instruments, &audioEffects })
                list->setSize (getWidth(), m.controlHeight);
        }
        setSize (juce::jmax (1, getWidth()), h);
        // Called even if the size is unchanged: the lists can trade heights while the total stays
        // the same, and setSize would then not call resized.
        resized();
    }

    // Read outside the chain test, so the cover follows the freeze state even when there is no
    // chain to lay out.
    const bool frozen = CallServerDirect (DT_TRACK, DF_FREEZE, ServerValue::FromInt (trackIndex)).GetBool();
    cover.setVisible (frozen);
    if (frozen)
        cover.toFront (false);
    collapseButton.setToggleState (expanded, juce::dontSendNotification);
}

void SignalChainControl::resized()
{
    if (ChainOfTrack (trackIndex) == nullptr)
        return;
    const auto& m = GetDrawingMetrics();
    const int w = getWidth();
    collapseButton.setBounds (0, 0, m.controlWidth, m.controlHeight);
    title.setBounds (0, 0, w, m.controlHeight);
    // The first list starts one border unit inside the header. With a row of 20, a unit of 2 and
    // lists of 40, 30 and 60 they begin at 18, 58 and 88 and end at 148, which GetContentHeight
    // then reports.
    int y = collapseButton.getBottom() - m.borderUnit;
    auto* track = GetTrack (trackIndex);
    const bool instrumentTrack = track != nullptr && track->IsInstrumentTrack();
    auto* chain = ChainOfTrack (trackIndex);
    if (instrumentTrack && ShowsMidiEffects (chain->HasInstrument()))
    {
        midiEffects.setBounds (0, y, w, midiEffects.getHeight());
        y = midiEffects.getBottom();
    }
    if (instrumentTrack)
    {
        instruments.setBounds (0, y, w, instruments.getHeight());
        y = instruments.getBottom();
    }
    audioEffects.setBounds (0, y, w, audioEffects.getHeight());
    cover.setBounds (getLocalBounds());
}

void SignalChainControl::paint (juce::Graphics& g)
{
    const auto& m = GetDrawingMetrics();
    const int b = m.borderUnit;
    const float c = m.cornerSize;
    const bool collapsed = getHeight() <= m.controlHeight;
    DrawSectionHeader (g, getWidth(), collapsed, HeaderColour());
    if (collapsed)
        return;
    auto panel = [&] (const juce::Component& list, juce::Colour colour, bool roundBottom)
    {
        if (! list.isVisible())
            return;
        auto style = MakePanelStyle (list.getX() + b, list.getY(), list.getWidth() - 2 * b, list.getHeight(), colour, colour);
        style.cornerRadii = MakeCornerRadii (0.0f, 0.0f, roundBottom ? c : 0.0f, roundBottom ? c : 0.0f);
        DrawPanel (g, style);
    };
    panel (midiEffects, HeaderColour(), false);
    // Only the lowest panel is rounded, so the instruments take the round corners when no audio
    // effects follow.
    panel (instruments, InstrumentColour(), ! audioEffects.isVisible());
    panel (audioEffects, AudioEffectColour(), true);
}

void SignalChainControl::mouseDown (const juce::MouseEvent& e)
{
    TB_ASSERT_MESSAGE_THREAD;
    CallServer (DT_TRACK, DF_SELECT, ServerValue::FromInt (trackIndex), ServerValue::FromBool (true));
    if (IsRightClick (e))
        ShowContextMenu();
}

void SignalChainControl::buttonClicked (juce::Button*)
{
    CallServer (DT_TRACK, DF_SHOW_SIGNAL_CHAIN, ServerValue::FromInt (trackIndex), ServerValue::FromBool (! expanded));
}

void SignalChainControl::ServerValueChanged (const ServerNotification& n)
{
    TB_ASSERT_MESSAGE_THREAD;
    // An undo can touch anything the section shows, so it is taken whatever its target.
    if (n.function == DF_UNDO)
    {
        SetTrack (trackIndex);
        return;
    }
    const bool target = n.target == DT_SONG || n.target == DT_TRACK || n.target == DT_STREAM_PROCESSOR
                        || n.target == DT_INSTRUMENT_PLUGIN || n.target == DT_AUDIO_EFFECT_PLUGIN
                        || n.target == DT_MIDI_EFFECT_PLUGIN;
    // A move within the chain changes the names the slots show, so it relayouts as well.
    const bool function = n.function == DF_ADD || n.function == DF_REMOVE || n.function == DF_SELECT
                          || n.function == DF_SHOW_INSPECTOR || n.function == DF_FREEZE || n.function == DF_LIST_INDEX;
    // Both must match: the freeze of a track passes and brings up the cover, while an added note
    // does not. The index is not compared, so a change on another track lays out this section
    // again too.
    if (target && function)
        SetTrack (trackIndex);
}
