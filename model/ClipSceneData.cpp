/*
 * Keeps one row of the clip grid: its palette colour, its follow settings and a list of the clips
 * that lie in it. The list is a snapshot which CollectClips takes from the tracks, so it has to be
 * collected again after the tracks' clips change. Playing goes through the song, and the caller
 * passes the row index because the scene does not store its own.
 */
#include "model/ClipSceneData.h"

#include "app/XmlFileHelpers.h"
#include "model/SongXmlNames.h"
#include "model/SongData.h"
#include "app/WindowScheme.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

namespace
{
const juce::Colour defaultSceneColour { 0xff808080u };
}

ClipSceneData::ClipSceneData()
{
    SetOwnerKind (DT_CLIP_SCENE);
    // Palette entry 0 matches the initial colour index.
    colour = WindowScheme::GetCurrentClipColour (0);
}

ClipSceneData::~ClipSceneData() = default;

int ClipSceneData::GetDataType() const { return DT_CLIP_SCENE; }

juce::Colour ClipSceneData::GetColour() const
{
    // An index read from a file is stored unchecked, so the range is tested here; -1 or the
    // palette's count gives the default.
    if (juce::isPositiveAndBelow (colourIndex, WindowScheme::clipColourCount))
        return WindowScheme::GetCurrentClipColour (colourIndex);
    return defaultSceneColour;
}

int ClipSceneData::SetFollowLoopCount (int n) noexcept
{
    followLoopCount = juce::jmax (1, n);
    return followLoopCount;
}

void ClipSceneData::SetProperty (int function, int index, const ServerValue& value)
{
    juce::ignoreUnused (value);
    if (function == DF_PLAY)
        if (auto* song = GetSong (-1))
        {
            // Both conditions are needed to stop: in a stopped song a press launches the row even
            // if it is still the playing scene.
            if (song->IsPlaying() && song->GetPlayingScene() == index)
                song->StopSceneRow (index);
            else
                song->LaunchScene (index, false);
        }
    NotifyGui (DT_CLIP_SCENE, function);
}

ServerValue ClipSceneData::GetProperty (int function, int index)
{
    if (function == DF_PLAY)
    {
        auto* song = GetSong (-1);
        // The same test as in SetProperty, so true means that the next press stops the row.
        return ServerValue::FromBool (song != nullptr && song->IsPlaying() && song->GetPlayingScene() == index);
    }
    return {};
}

bool ClipSceneData::ReadXml (const juce::XmlElement* element)
{
    if (! ChildListData::ReadXml (element))
        return false;
    // A missing attribute keeps the current setting, and the result is stored as 0 or 1.
    followActive = element->getBoolAttribute (SongXml::followActive, followActive != 0) ? 1 : 0;
    // Through the setter: a file's 0 or negative count means one pass.
    SetFollowLoopCount (GetIntAttributeSafely (*element, SongXml::followLoopCount, followLoopCount));
    colourIndex = GetIntAttributeSafely (*element, SongXml::colorIndex, colourIndex);
    return true;
}

void ClipSceneData::WriteXml (juce::XmlElement* element) const
{
    ChildListData::WriteXml (element);
    element->setAttribute (SongXml::followActive, followActive);
    element->setAttribute (SongXml::followLoopCount, followLoopCount);
    element->setAttribute (SongXml::colorIndex, colourIndex);
}

void ClipSceneData::CollectClips (const juce::ReferenceCountedArray<TrackData>& tracks, int sceneIndex)
{
    clips.clear();
    // A missing track still adds a null entry, so that an index into the list remains the track's
    // index. A negative scene index reads row 0.
    for (auto* track : tracks)
        clips.add (track != nullptr ? track->GetClipPattern (juce::jmax (0, sceneIndex)) : nullptr);
}

ClipPatternData* ClipSceneData::GetClip (int index) const
{
    // The array gives null for an index outside it, so callers need no range check but must expect
    // null.
    return clips[index].get();
}

void ClipSceneData::ClearClips()
{
    clips.clear();
}

void ClipSceneData::CopyFrom (const ClipSceneData* other)
{
    if (other == nullptr || other == this)
        return;
    ChildListData::CopyFrom (other);
    followActive = other->followActive;
    followLoopCount = other->followLoopCount;
    // Copies references: both scenes then hold the same clip objects, and an edit through one
    // shows in the other.
    clips = other->clips;
}
