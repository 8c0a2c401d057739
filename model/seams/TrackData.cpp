#include "model/seams/TrackData.h"

#include "engine/Particles.h"
#include "server/DataTypes.h"

TrackData::TrackData (int flags) : typeFlags (flags)
{
    SetOwnerKind (DT_TRACK);
    for (int i = 0; i < numClipSlots; ++i)
        clips.add (nullptr);
}

TrackData::~TrackData() = default;

int TrackData::GetDataType() const { return DT_TRACK; }

PatternData* TrackData::AddPattern (PatternData* pattern)
{
    if (pattern != nullptr)
        InsertChild (pattern, -1);
    return pattern;
}

void TrackData::SetClipPattern (int scene, ClipPatternData* clip, bool select)
{
    if (scene < 0 || scene >= clips.size())
        return;

    clips.set (scene, clip);
    if (clip != nullptr)
    {
        clip->SetSceneIndex (scene);
        clip->SetParent (this);
    }
    if (select)
        selectedClip = scene;
}

void TrackData::SendMidiMessage (const juce::MidiMessage& message, int sampleOffset)
{
    if (outputRack == nullptr)
        return;
    if (auto* particle = AcquireMidiParticleWithMessage (message.withTimeStamp ((double) sampleOffset)))
        outputRack->GetIOBox().PutMidiInput (particle, 0);
}

void TrackData::ClearClips()
{
    for (int i = 0; i < clips.size(); ++i)
        clips.set (i, nullptr);
}

void TrackData::PrepareForDeletion()
{
    for (auto* child : children)
        if (auto* pattern = dynamic_cast<PatternData*> (child))
            pattern->ClearAutomationTargets();

    for (auto* clip : clips)
        if (clip != nullptr)
            clip->ClearAutomationTargets();

    if (outputRack != nullptr)
        outputRack->PrepareForDeletion();
}
