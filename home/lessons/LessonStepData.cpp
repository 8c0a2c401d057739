/*
 * Holds one lesson step's address, texts and recorded interface state, and moves them to and from
 * the lesson's XML. Two things are derived from the address and not stored in the file: the
 * notification that completes the step, and the panels that must be open to show it. Reading
 * therefore fills the plain fields first and derives the rest. The opening and closing steps are
 * special throughout, as their address is fixed and the file holds just a flag and their texts.
 */
#include "home/lessons/LessonStepData.h"

#include "app/CustomMessage.h"
#include "app/XmlFileHelpers.h"
#include "home/lessons/LessonXmlNames.h"
#include "server/DataTypes.h"
#include "server/ServerNames.h"

namespace
{
// Sides count from 1 and the name table from 0, so side 3 takes entry 2. The range test keeps the
// lookup inside the table.
juce::String JustificationName (int side)
{
    if (side < 1 || side > 6)
        return LessonXml::justificationNames[0]; // reads back as auto, as any other word would
    return LessonXml::justificationNames[side - 1];
}

// The inverse of JustificationName, ignoring case. A missing attribute or a word not in the table
// gives justificationAuto.
int JustificationFromName (const juce::String& text)
{
    for (int side = 1; side <= 6; ++side)
        if (text.equalsIgnoreCase (LessonXml::justificationNames[side - 1]))
            return side;
    return LessonStepData::justificationAuto;
}

// A number the file gives as inf or nan is taken as missing, as everywhere in the program's files.
double ReadDouble (const juce::XmlElement& e, const char* attribute, double defaultValue)
{
    return GetFiniteDoubleAttribute (e, attribute, defaultValue);
}

void WriteFlag (juce::XmlElement& e, const char* attribute, bool flag)
{
    // A cleared flag is left out, because getBoolAttribute reads a missing attribute as false.
    if (flag)
        e.setAttribute (attribute, 1);
}

void ReadChildText (const juce::XmlElement& e, const char* tag, juce::String& text)
{
    // Without the tag, text keeps the value it had. Text that is found goes through the current
    // translation, which returns it unchanged when it has no entry for it.
    if (auto* child = e.getChildByName (tag))
        text = juce::translate (child->getAllSubText());
}
} // namespace

void LessonStepData::SetData (const ServerValue& value1, const ServerValue& value2)
{
    data1 = value1;
    data2 = value2;
}

void LessonStepData::SetTarget (int dataType, int dataFunction, int objectIndex)
{
    target = dataType;
    function = dataFunction;
    index = objectIndex;
    // The awaited notification depends on the address just set, so it is derived again here.
    UpdateInputTarget();
}

// Drops the three-character prefix and makes words of the rest, so that DF_LIST_SIZE gives "list
// size". With no target or no function the name stays as it was.
void LessonStepData::SetDefaultName()
{
    if (target == 0 || function == 0)
        return;
    name = GetDataFunctionName (function).substring (3).replaceCharacter ('_', ' ').toLowerCase();
}

// Sets the notification that LessonData::UpdateGui compares against. A step normally waits for its
// own address; the two cases below wait for the result of a choice instead. The outcome depends on
// target, function and showClipView, so it has to run after all three are known.
void LessonStepData::UpdateInputTarget()
{
    inputTarget = target;
    inputFunction = function;
    const bool selects = function == DF_SELECT || function == DF_SELECT_ALL;
    // A step that shows a loop in the browser is done once the loop is in the song.
    if (target == DT_AUDIO_FILE_SOUND && selects)
    {
        inputFunction = DF_ADD;
        // With the clip view shown, the loop is expected as a new clip pattern, otherwise as a new
        // pattern in the timeline's sense; both are awaited as DF_ADD.
        inputTarget = showClipView ? DT_CLIP_PATTERN : DT_PATTERN;
    }
    else if (target == DT_DRUM_AUDIO_FILE_SOUND && selects)
    {
        // In the same way, choosing a drum file counts as done when a drum sound reports DF_LOAD,
        // not when the file is selected.
        inputTarget = DT_DRUM_SOUND;
        inputFunction = DF_LOAD;
    }
}

// Works out which panel must be open for the step's control to be visible. It only sets flags and
// clears none, so it suits a newly made step such as LessonData::ReadXml passes through ReadXml.
void LessonStepData::UpdatePanelFlags()
{
    if (target == DT_TRACK)
    {
        switch (function)
        {
            case DF_POST_GAIN:
            case DF_SOLO:
            case DF_MUTE:
            case DF_PAN:
            case DF_ARM_RECORD:
            case DF_MENU:
            case DF_FILTER_LOW_HIGH_CUT:
            case DF_FILTER_LOW_CUT:
            case DF_FILTER_HIGH_CUT:
            // The ten functions listed down to here share this result.
            case DF_CHANNEL_STRIP_BUTTON_GROUP: opensChannelStrip = true; break;
            case DF_SEND_AMOUNT: opensSendsInspector = true; break;
            default: break;
        }
    }
    else if (target == DT_SEND_TRACK && function == DF_ADD)
    {
        opensSendsInspector = true;
    }
    else if ((target == DT_STREAM_PROCESSOR && (function == DF_LIST_SIZE || function == DF_SHOW_PLUGIN_EDITOR))
             || ((target == DT_INSTRUMENT_PLUGIN || target == DT_AUDIO_EFFECT_PLUGIN || target == DT_MIDI_EFFECT_PLUGIN)
                 && function == DF_ADD))
    {
        opensSignalChain = true;
    }
}

// Fills the step from its element. Missing attributes take the defaults given here, which match
// what WriteXml leaves out, so a written step reads back with the same values. Only data1, data2
// and the two texts keep their earlier value when absent.
void LessonStepData::ReadXml (const juce::XmlElement& e)
{
    firstStep = e.getBoolAttribute (LessonXml::firstStep);
    lastStep = e.getBoolAttribute (LessonXml::lastStep);

    if (firstStep || lastStep)
    {
        // The fixed opening and closing steps point at the window's centre, whatever the file says.
        target = DT_GLOBAL;
        function = DF_PROPERTIES;
        justification = justificationCenter;
    }
    else
    {
        target = FindDataTypeByName (e.getStringAttribute (LessonXml::target));
        function = FindDataFunctionByName (e.getStringAttribute (LessonXml::function));
        UpdatePanelFlags();
        // A step that opens the pattern editor points at a pattern, whatever target the file
        // names.
        if (function == DF_SHOW_PATTERN_EDITOR)
            target = DT_PATTERN;

        // The value -1 stands for no index here and for the other indices below.
        index = GetIntAttributeSafely (e, LessonXml::index, -1);
        waitForInput = e.getBoolAttribute (LessonXml::waitForInput);
        // The test keeps an absent value apart from a stored 0.
        if (e.hasAttribute (LessonXml::data1))
            data1 = ServerValue::FromDouble (ReadDouble (e, LessonXml::data1, 0.0));
        if (e.hasAttribute (LessonXml::data2))
            data2 = ServerValue::FromDouble (ReadDouble (e, LessonXml::data2, 0.0));

        trackIndex = GetIntAttributeSafely (e, LessonXml::trackIndex, -1);
        patternIndex = GetIntAttributeSafely (e, LessonXml::patternIndex, -1);
        streamProcessorIndex = GetIntAttributeSafely (e, LessonXml::streamProcessorIndex, -1);
        drumSoundStreamProcessorIndex = GetIntAttributeSafely (e, LessonXml::drumSoundStreamProcessorIndex, -1);
        drumSoundIndex = GetIntAttributeSafely (e, LessonXml::drumSoundIndex, -1);
        viewportStart = ReadDouble (e, LessonXml::viewportStart, 0.0);
        viewportEnd = ReadDouble (e, LessonXml::viewportEnd, 0.0);
        firstVisibleTrack = ReadDouble (e, LessonXml::firstVisibleTrack, 0.0);
        // Without limits in the file the range is 0 to 127, all MIDI notes.
        highNote = GetIntAttributeSafely (e, LessonXml::highNote, 127);
        lowNote = GetIntAttributeSafely (e, LessonXml::lowNote, 0);
        noteSemitone = GetIntAttributeSafely (e, LessonXml::noteSemitone, -1);
        noteStart = ReadDouble (e, LessonXml::noteStart, -1.0);
        justification = JustificationFromName (e.getStringAttribute (LessonXml::justification));

        drumTrack = e.getBoolAttribute (LessonXml::drumTrack);
        midiTrack = e.getBoolAttribute (LessonXml::midiTrack);
        showInspector = e.getBoolAttribute (LessonXml::showInspector);
        showStepSequencer = e.getBoolAttribute (LessonXml::showStepSequencer);
        showPatternEditor = e.getBoolAttribute (LessonXml::showPatternEditor);
        showPluginEditor = e.getBoolAttribute (LessonXml::showPluginEditor);
        showTimelineView = e.getBoolAttribute (LessonXml::showTimelineView);
        showClipView = e.getBoolAttribute (LessonXml::showClipView);
        showMixerView = e.getBoolAttribute (LessonXml::showMixerView);
        showTransportOptionsWindow = e.getBoolAttribute (LessonXml::showTransportOptionsWindow);
        showMetronomeWindow = e.getBoolAttribute (LessonXml::showMetronomeWindow);
        showBpmWindow = e.getBoolAttribute (LessonXml::showBpmWindow);
        showGridWindow = e.getBoolAttribute (LessonXml::showGridWindow);
        showScaleLockWindow = e.getBoolAttribute (LessonXml::showScaleLockWindow);
        showSwingWindow = e.getBoolAttribute (LessonXml::showSwingWindow);
        showToolboxWindow = e.getBoolAttribute (LessonXml::showToolboxWindow);
        showPatternMenu = e.getBoolAttribute (LessonXml::showPatternMenu);
        showTrackHeaderWide = e.getBoolAttribute (LessonXml::showTrackHeaderWide);
        showOnscreenMidiInput = e.getBoolAttribute (LessonXml::showOnscreenMidiInput);
        showAddTrackWindow = e.getBoolAttribute (LessonXml::showAddTrackWindow);
        showClipSceneMenuIndex = GetIntAttributeSafely (e, LessonXml::showClipSceneMenuIndex, -1);
        showAddSendMenuTrackIndex = GetIntAttributeSafely (e, LessonXml::showAddSendMenuTrackIndex, -1);
        showNoteVelocityEditor = e.getBoolAttribute (LessonXml::showNoteVelocityEditor);
        showNotePanEditor = e.getBoolAttribute (LessonXml::showNotePanEditor);
        browserType = GetIntAttributeSafely (e, LessonXml::browserType, 0);
        showPluginBrowser = e.getBoolAttribute (LessonXml::showPluginBrowser);
        showAudioFileBrowser = e.getBoolAttribute (LessonXml::showAudioFileBrowser);
        showDrumSoundBrowser = e.getBoolAttribute (LessonXml::showDrumSoundBrowser);
        search = e.getStringAttribute (LessonXml::search);

        // The pattern editor covers the song's views.
        if (showPatternEditor)
            showTimelineView = showClipView = showMixerView = false;
    }

    // The texts are read for the opening and closing steps too, since their wording can be edited.
    ReadChildText (e, LessonXml::name, name);
    ReadChildText (e, LessonXml::description, description);
    // This comes last because showClipView, which may just have been cleared, helps to choose the
    // awaited notification.
    UpdateInputTarget();
}

// Appends one step element to the lesson's element, so the order of the calls is the order of the
// steps in the file.
void LessonStepData::WriteXml (juce::XmlElement& lessonElement) const
{
    auto& e = *lessonElement.createNewChildElement (LessonXml::step);

    // For the two fixed steps the flag is enough, because ReadXml sets their address and
    // justification itself. A step with both flags is written as the first one.
    if (firstStep)
    {
        e.setAttribute (LessonXml::firstStep, 1);
    }
    else if (lastStep)
    {
        e.setAttribute (LessonXml::lastStep, 1);
    }
    else
    {
        e.setAttribute (LessonXml::target, GetDataTypeName (target));
        e.setAttribute (LessonXml::function, GetDataFunctionName (function));
        // Index 0 is a real index and is written; a negative one is left out and reads back as -1.
        if (index >= 0)
            e.setAttribute (LessonXml::index, index);
        // Only real numbers go to the file. A value of another kind is left out, and reading then
        // leaves the member untouched.
        if (data1.GetKind() == ServerValue::kindReal)
            e.setAttribute (LessonXml::data1, data1.GetDouble());
        if (data2.GetKind() == ServerValue::kindReal)
            e.setAttribute (LessonXml::data2, data2.GetDouble());
        // Written as 0 or 1 in both cases, unlike the flags below, which appear only when set.
        e.setAttribute (LessonXml::waitForInput, waitForInput ? 1 : 0);
        if (search.isNotEmpty())
            e.setAttribute (LessonXml::search, search);
        e.setAttribute (LessonXml::trackIndex, trackIndex);
        e.setAttribute (LessonXml::patternIndex, patternIndex);
        e.setAttribute (LessonXml::streamProcessorIndex, streamProcessorIndex);
        e.setAttribute (LessonXml::drumSoundStreamProcessorIndex, drumSoundStreamProcessorIndex);
        e.setAttribute (LessonXml::drumSoundIndex, drumSoundIndex);
        e.setAttribute (LessonXml::viewportStart, viewportStart);
        e.setAttribute (LessonXml::viewportEnd, viewportEnd);
        e.setAttribute (LessonXml::firstVisibleTrack, firstVisibleTrack);
        e.setAttribute (LessonXml::highNote, highNote);
        e.setAttribute (LessonXml::lowNote, lowNote);
        // The note's start is stored only together with its semitone. Without them both read back
        // as -1.
        if (noteSemitone >= 0)
        {
            e.setAttribute (LessonXml::noteSemitone, noteSemitone);
            e.setAttribute (LessonXml::noteStart, noteStart);
        }
        e.setAttribute (LessonXml::justification, JustificationName (justification));

        WriteFlag (e, LessonXml::drumTrack, drumTrack);
        WriteFlag (e, LessonXml::midiTrack, midiTrack);
        WriteFlag (e, LessonXml::showInspector, showInspector);
        WriteFlag (e, LessonXml::showStepSequencer, showStepSequencer);
        WriteFlag (e, LessonXml::showPatternEditor, showPatternEditor);
        WriteFlag (e, LessonXml::showPluginEditor, showPluginEditor);
        WriteFlag (e, LessonXml::showTimelineView, showTimelineView);
        WriteFlag (e, LessonXml::showClipView, showClipView);
        WriteFlag (e, LessonXml::showMixerView, showMixerView);
        WriteFlag (e, LessonXml::showTransportOptionsWindow, showTransportOptionsWindow);
        WriteFlag (e, LessonXml::showMetronomeWindow, showMetronomeWindow);
        WriteFlag (e, LessonXml::showBpmWindow, showBpmWindow);
        WriteFlag (e, LessonXml::showGridWindow, showGridWindow);
        WriteFlag (e, LessonXml::showScaleLockWindow, showScaleLockWindow);
        WriteFlag (e, LessonXml::showSwingWindow, showSwingWindow);
        WriteFlag (e, LessonXml::showToolboxWindow, showToolboxWindow);
        WriteFlag (e, LessonXml::showPatternMenu, showPatternMenu);
        WriteFlag (e, LessonXml::showTrackHeaderWide, showTrackHeaderWide);
        WriteFlag (e, LessonXml::showOnscreenMidiInput, showOnscreenMidiInput);
        WriteFlag (e, LessonXml::showAddTrackWindow, showAddTrackWindow);
        // These two are indices and not flags: 0 names the first entry, so the test is for 0 or
        // above.
        if (showClipSceneMenuIndex >= 0)
            e.setAttribute (LessonXml::showClipSceneMenuIndex, showClipSceneMenuIndex);
        if (showAddSendMenuTrackIndex >= 0)
            e.setAttribute (LessonXml::showAddSendMenuTrackIndex, showAddSendMenuTrackIndex);
        WriteFlag (e, LessonXml::showNoteVelocityEditor, showNoteVelocityEditor);
        WriteFlag (e, LessonXml::showNotePanEditor, showNotePanEditor);
        // The type is kept only with the plugin browser shown, and otherwise reads back as 0.
        if (showPluginBrowser)
            e.setAttribute (LessonXml::browserType, browserType);
        WriteFlag (e, LessonXml::showPluginBrowser, showPluginBrowser);
        WriteFlag (e, LessonXml::showAudioFileBrowser, showAudioFileBrowser);
        WriteFlag (e, LessonXml::showDrumSoundBrowser, showDrumSoundBrowser);
    }

    // The texts are child elements, not attributes, matching ReadChildText, and are written for
    // every kind of step.
    AddXmlChildWithText (&e, LessonXml::name, name);
    AddXmlChildWithText (&e, LessonXml::description, description);
}

// JUCE delivers messages on the message thread, so the highlight is shown there although
// LessonData calls ApplyUiState from its lesson thread. Messages of another type or with another
// id are ignored.
void LessonStepData::handleMessage (const juce::Message& message)
{
    if (auto* custom = dynamic_cast<const CustomMessage*> (&message))
        if (custom->id == restoredMessageId)
            ShowHighlight();
}
