// The "pattern" element and the single-pattern export file.

#include "model/PatternData.h"

#include "app/FileNames.h"
#include "app/XmlAttributes.h"
#include "app/XmlFileHelpers.h"
#include "model/ContentXmlNames.h"
#include "platform/Log.h"
#include "server/ServerFacade.h"

#include <cmath>

namespace
{
int readRow (const juce::XmlElement& e, const char* name, int current)
{
    // Keeps a row within the 128 pitches: a stored 200 becomes 127 and -5 becomes 0. The fallback
    // passed in is clamped as well.
    return juce::jlimit (0, 127, GetIntAttributeSafely (e, name, current));
}

double readBeat (const juce::XmlElement& e, const char* name, double current)
{
    return GetFiniteDoubleAttribute (e, name, current);
}
} // namespace

// In the order the writer puts them; the rows, colour and audio attributes are read and written
// on their own.
XmlAttributes::Fields PatternData::GetPlainXmlFields()
{
    using XmlAttributes::Field;
    // ReadXml and WriteXml share this table, so an ordinary entry added here is both loaded and
    // saved. The loop flag is write-only because ReadXml applies it through SetLoop at its very
    // end.
    return {
        { ContentXml::timeSignatureNumerator, timeSignatureNumerator },
        { ContentXml::timeSignatureDenominator, timeSignatureDenominator },
        { ContentXml::defaultNoteSize, defaultNoteSize },
        { ContentXml::startBeat, startBeat },
        { ContentXml::endBeat, endBeat },
        { ContentXml::fadeInBeat, fadeIn },
        { ContentXml::fadeOutBeat, fadeOut },
        Field::WriteOnly (ContentXml::loop, loop),
        Field::Positive (ContentXml::startPlayingOnTransport, startPlayingOnTransport),
        { ContentXml::loopStartBeat, loopStart },
        { ContentXml::loopEndBeat, loopEnd },
        { ContentXml::loopPlayStart, loopPlayStart },
        Field::Flag (ContentXml::active, active),
        Field::Flag (ContentXml::playMutualExclusive, playMutualExclusive),
        Field::WriteOnly (ContentXml::patternType, patternType),
        { ContentXml::viewportStart, viewportStart },
        { ContentXml::viewportEnd, viewportEnd },
        { ContentXml::viewportLowerBound, viewportLowerBound },
        { ContentXml::viewportUpperBound, viewportUpperBound },
        { ContentXml::gridSize, gridSize },
        { ContentXml::snapToGrid, snapToGrid },
        { ContentXml::showStepSequencer, showStepSequencer },
        { ContentXml::useAdaptiveGrid, useAdaptiveGrid },
        Field::Flag (ContentXml::useTriplets, useTriplets),
    };
}

void PatternData::readNoteChildren (const juce::XmlElement& element)
{
    for (auto* child : element.getChildIterator())
    {
        // A nonzero status ends the reading early. The notes added so far stay, and are still
        // trimmed and counted below.
        if (GetProgressWatcherStatus())
            break;

        if (IsXmlTag (*child, ContentXml::note))
        {
            NoteData::Ptr note = new NoteData();
            // A note whose element can't be read is dropped here; the counted pointer frees it.
            if (note->ReadXml (child))
                AddNoteObject (note.get());
        }
        else if (IsXmlTag (*child, ContentXml::notes))
        {
            for (auto* note : SemitoneArray::ReadCompactNotes (*child))
                AddNoteObject (note);
        }
        else if (IsXmlTag (*child, ContentXml::drumSoundAutomationSet))
        {
            AutomationSetData::Ptr set = new AutomationSetData();
            // ReadXml has already set the pattern's tempo from the song, so the set gets the right
            // one before its content is read.
            set->SetTempo (tempo);
            set->ReadXml (child);
            drumSoundAutomation.add (set.get());
        }
    }

    // Trimmed once after the whole list is in, because overlaps can arise between single notes and
    // compact ones.
    notes->TrimOverlaps();
    CountVisibleRows();
}

bool PatternData::ReadXml (const juce::XmlElement* element, const juce::String& songFilePath, double songTempo)
{
    // Comes before everything else, since the automation sets read further down are given this
    // tempo.
    SetTempo (songTempo);

    if (element == nullptr)
        return false;

    // When the base part can't be read, only the loop flag is still taken from the element. The
    // caller gets false and the other fields keep their values.
    if (! ServerObject::ReadXml (element))
    {
        SetLoop (GetIntAttributeSafely (*element, ContentXml::loop, loop ? 1 : 0) > 0);
        return false;
    }

    const auto& e = *element;

    if (FindXmlChild (element, ContentXml::scaleLock) != nullptr)
    {
        scaleLock->ReadXml (e);
        DeselectAllNotes();
    }

    // An element without an index falls back to looking up the pattern's colour. A negative result
    // from either way means no usable index, and the next one in turn is taken.
    int readColourIndex = e.hasAttribute (ContentXml::colourIndex) ? GetIntAttributeSafely (e, ContentXml::colourIndex, colourIndex)
                                                                    : FindColourIndex (GetColour());
    if (readColourIndex < 0)
        readColourIndex = NextColourIndex();

    lowNote = readRow (e, ContentXml::lowNote, lowNote);
    highNote = readRow (e, ContentXml::highNote, highNote);
    lowNoteBound = readRow (e, ContentXml::lowNoteBounds, lowNoteBound);
    highNoteBound = readRow (e, ContentXml::highNoteBounds, highNoteBound);
    XmlAttributes::Read (e, GetPlainXmlFields());
    // Only the magnitude of a stored fade-out counts: -2 is read as 2.
    fadeOut = std::abs (fadeOut);

    if (HasNotes())
        readNoteChildren (e);

    if (patternType == audioPattern)
    {
        const auto audioFile = e.getStringAttribute (ContentXml::audioFile);
        const bool stretch = e.getBoolAttribute (ContentXml::timeStretching, false);
        const bool preserve = e.getBoolAttribute (ContentXml::preservePitch, false);
        const double originalBpm = readBeat (e, ContentXml::audioFileOriginalBpm, 120.0);
        const double pitch = readBeat (e, ContentXml::audioPitch, 1.0);

        // An empty file name is simply a pattern without audio. Only a name that could not be
        // attached is kept as missing.
        if (! AttachAudioFile (audioFile, songTempo, stretch, preserve, originalBpm, pitch, false, songFilePath) && audioFile.isNotEmpty())
        {
            // Holds the attributes as the text they had, and only those that were present, so that
            // WriteXml can put them back unchanged and a save without the file does not lose the
            // reference.
            auto kept = std::make_shared<juce::XmlElement> (ContentXml::pattern);
            for (const char* name : { ContentXml::audioFile, ContentXml::audioFileOriginalBpm, ContentXml::timeStretching,
                                      ContentXml::preservePitch, ContentXml::audioPitch, ContentXml::audioGain })
                if (e.hasAttribute (name))
                    kept->setAttribute (name, e.getStringAttribute (name));
            missingAudio = std::move (kept);
            LogLine ("The audio file \"" + audioFile + "\" of a pattern was not found; its name is kept for the next save");
        }
        // The saved gain holds from the first block: a ramp from the default would make the
        // first playback and mixdown after a load louder than later ones.
        if (player != nullptr)
            player->SetGainWithoutRamp (readBeat (e, ContentXml::audioGain, player->GetGain()));
    }

    if (auto* set = FindXmlChild (element, ContentXml::automationSet))
    {
        automation->SetTempo (tempo);
        automation->ReadXml (set);
    }

    colourIndex = readColourIndex;
    DeselectAllNotes();

    // For versions below 4, the positions of unstretched audio are rescaled by the inverse of the
    // stretch ratio: a ratio of 1.25 gives the factor 0.8. This needs both the attached player and
    // the positions read above, so it can't move ahead of them.
    if (versionRead < 4 && IsAudioPatternWithPlayer() && ! player->IsTimeStretching() && player->GetStretchRatio() > 0.0)
        ScaleContentPositions (1.0 / player->GetStretchRatio());

    // Applied last, when the loop positions have been read and, for older data, rescaled. Any
    // value above zero turns the loop on.
    SetLoop (GetIntAttributeSafely (e, ContentXml::loop, loop ? 1 : 0) > 0);
    return true;
}

// Returns false when an automation set could not be written completely. The element is then only
// partly filled, and SaveToFile does not store it.
bool PatternData::WriteXml (juce::XmlElement& e, const juce::String& songFilePath, MovedFilesMap& moved)
{
    ServerObject::WriteXml (&e);
    scaleLock->WriteXml (e);

    e.setAttribute (ContentXml::colourIndex, colourIndex);
    e.setAttribute (ContentXml::lowNote, lowNote);
    e.setAttribute (ContentXml::highNote, highNote);
    e.setAttribute (ContentXml::lowNoteBounds, lowNoteBound);
    e.setAttribute (ContentXml::highNoteBounds, highNoteBound);
    XmlAttributes::Write (e, GetPlainXmlFields());

    if (HasNotes())
        notes->WriteXml (e, drumKitLink);

    if (IsAudioPatternWithPlayer())
    {
        const juce::File songFile (songFilePath);
        // An auto-save leaves the audio where it is and writes its full path, so it adds nothing
        // to the map of moved files.
        const bool autoSave = songFile.getFileNameWithoutExtension() == FileNames::autoSaveName;

        // Without a song file there is no folder to copy into: the full path is kept.
        if (! autoSave && juce::File::isAbsolutePath (songFilePath))
        {
            // Only the bare file name goes into the element. The map is passed along for the file
            // work, which SaveToFile carries out after the element is written.
            const auto stored = player->GetStoredFileName (songFile, moved);
            e.setAttribute (ContentXml::audioFile, stored.getFileName());
        }
        else
        {
            e.setAttribute (ContentXml::audioFile, player->GetFile().getFullPathName());
        }

        e.setAttribute (ContentXml::audioFileOriginalBpm, player->GetOriginalTempo());
        e.setAttribute (ContentXml::timeStretching, player->IsTimeStretching() ? 1 : 0);
        e.setAttribute (ContentXml::preservePitch, player->IsPreservePitch() ? 1 : 0);
        e.setAttribute (ContentXml::audioPitch, player->GetPitchRatio());
        e.setAttribute (ContentXml::audioGain, player->GetGain());
    }
    else if (patternType == audioPattern && missingAudio != nullptr)
    {
        for (int i = 0; i < missingAudio->getNumAttributes(); ++i)
            e.setAttribute (missingAudio->getAttributeName (i), missingAudio->getAttributeValue (i));
    }

    // The first set that fails stops the writing of the ones after it, and its result becomes the
    // return value.
    bool complete = automation->WriteSetXml (*e.createNewChildElement (ContentXml::automationSet));
    for (auto* set : drumSoundAutomation)
        if (complete)
            complete = set->WriteSetXml (*e.createNewChildElement (ContentXml::drumSoundAutomationSet));

    return complete;
}

bool PatternData::SaveToFile (const juce::File& file)
{
    juce::XmlElement element (ContentXml::pattern);
    MovedFilesMap moved;
    // The order matters: writing the element fills the map, the map's file work comes next, and
    // the element is stored last. A failure at one step skips the later ones.
    if (! WriteXml (element, file.getFullPathName(), moved) || ! moved.CarryOut() || ! SaveXmlFileSafely (element, file, false))
        return false;
    // Players are pointed at the new files only once the export is stored; after a failed save
    // they keep the files they had.
    moved.RepointPlayers();
    return true;
}
