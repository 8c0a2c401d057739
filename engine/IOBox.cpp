/*
 * Moves particles between the jacks a box owns: a put hands one to a jack, a take hands it out,
 * and a route takes from one set of jacks and puts into another. A particle with no jack to go to
 * is released on the spot. The single-jack methods rely on juce::OwnedArray returning null for an
 * index out of range, and test for it. MIDI input 0 also keeps the record of held notes that
 * FlushHeldNotes turns into note-offs.
 */
#include "engine/IOBox.h"

#include "engine/Particles.h"

namespace
{
// Rebuilds every jack even when n equals the present count, so settings made on the old jacks are
// gone and pointers from the jack getters no longer hold. Zero leaves no jacks.
template <typename Jack>
void resize (juce::OwnedArray<Jack>& jacks, int n)
{
    jacks.clear();   // each jack releases what it holds
    for (int i = 0; i < n; ++i)
        jacks.add (new Jack());
}
}

IOBox::~IOBox()
{
    // The member arrays are destroyed after this body, so here each jack can still be asked for
    // its particle.
    ReleaseAllParticles();
}

void IOBox::SetNumAudioInputs (int n)    { resize (audioInputs, n); }
void IOBox::SetNumAudioOutputs (int n)   { resize (audioOutputs, n); }
void IOBox::SetNumMidiInputs (int n)     { resize (midiInputs, n); }
void IOBox::SetNumMidiOutputs (int n)    { resize (midiOutputs, n); }

void IOBox::CopyJackCounts (const IOBox& other)
{
    // Only counts are taken over, not gains or particles, and this box's own jacks are replaced
    // even if the counts already match.
    SetNumAudioInputs (other.GetNumAudioInputs());
    SetNumAudioOutputs (other.GetNumAudioOutputs());
    SetNumMidiInputs (other.GetNumMidiInputs());
    SetNumMidiOutputs (other.GetNumMidiOutputs());
}

// The caller gives the particle up in both cases. With two jacks, i = 2 finds none and the
// particle is released here, where it would otherwise leak.
void IOBox::PutAudioInput (AudioParticle* p, int i)
{
    if (auto* jack = audioInputs[i]) jack->Put (p);
    else ReleaseParticle (p);
}

void IOBox::PutAudioOutput (AudioParticle* p, int i)
{
    if (auto* jack = audioOutputs[i]) jack->Put (p);
    else ReleaseParticle (p);
}

void IOBox::PutMidiInput (MidiParticle* p, int i)
{
    if (auto* jack = midiInputs[i]) jack->Put (p);
    else ReleaseParticle (p);
}

void IOBox::PutMidiOutput (MidiParticle* p, int i)
{
    if (auto* jack = midiOutputs[i]) jack->Put (p);
    else ReleaseParticle (p);
}

// Null can mean a missing jack as well as nothing to take, so test the result before use.
AudioParticle* IOBox::TakeAudioInput (int i)    { auto* j = audioInputs[i];  return j != nullptr ? j->Take() : nullptr; }
AudioParticle* IOBox::TakeAudioOutput (int i)   { auto* j = audioOutputs[i]; return j != nullptr ? j->Take() : nullptr; }
MidiParticle* IOBox::TakeMidiInput (int i)      { auto* j = midiInputs[i];   return j != nullptr ? j->Take() : nullptr; }
MidiParticle* IOBox::TakeMidiOutput (int i)     { auto* j = midiOutputs[i];  return j != nullptr ? j->Take() : nullptr; }

AudioParticle* IOBox::PeekAudioInput (int i) const   { auto* j = audioInputs[i];  return j != nullptr ? j->Peek() : nullptr; }
AudioParticle* IOBox::PeekAudioOutput (int i) const  { auto* j = audioOutputs[i]; return j != nullptr ? j->Peek() : nullptr; }
MidiParticle* IOBox::PeekMidiInput() const            { auto* j = midiInputs[0];   return j != nullptr ? j->Peek() : nullptr; }

double IOBox::GetAudioInputLevel (int i) const   { auto* j = audioInputs[i];  return j != nullptr ? j->GetLevel() : 0.0; }
double IOBox::GetAudioOutputLevel (int i) const  { auto* j = audioOutputs[i]; return j != nullptr ? j->GetLevel() : 0.0; }
double IOBox::GetMidiInputLevel() const          { auto* j = midiInputs[0];   return j != nullptr ? j->GetLevel() : 0.0; }

// With no such jack, peaks gains nothing and only the count is zeroed, so the next call starts
// with nothing carried over.
void IOBox::CollectOutputPeaks (int i, int samplesPerPeak, std::vector<AudioParticle::Peak>& peaks,
                                AudioParticle::Peak& carried, int& carriedCount)
{
    if (auto* j = audioOutputs[i])
        j->CollectPeaks (samplesPerPeak, peaks, carried, carriedCount);
    else
        carriedCount = 0;
}

// The source and target arrays must differ: routed onto itself, a jack would get its particle back
// and lose it again in the final release. With three sources and two targets, particles 0 and 1
// move and particle 2 is released; with two sources and three targets, target 2 gets nothing.
void IOBox::Route (juce::OwnedArray<AudioJack>& fromAudio, juce::OwnedArray<MidiJack>& fromMidi,
                   juce::OwnedArray<AudioJack>& toAudio, juce::OwnedArray<MidiJack>& toMidi)
{
    for (int i = 0; i < juce::jmax (fromAudio.size(), toAudio.size()); ++i)
    {
        auto* source = fromAudio[i];
        if (auto* p = source != nullptr ? source->Take() : nullptr)
        {
            if (auto* target = toAudio[i]) target->Put (p);
            else ReleaseParticle (p);
        }
    }

    for (int i = 0; i < juce::jmax (fromMidi.size(), toMidi.size()); ++i)
    {
        auto* source = fromMidi[i];
        if (auto* p = source != nullptr ? source->Take() : nullptr)
        {
            if (auto* target = toMidi[i]) target->Put (p);
            else ReleaseParticle (p);
        }
    }

    ReleaseAll (fromAudio, fromMidi);
}

void IOBox::ReleaseAll (juce::OwnedArray<AudioJack>& audio, juce::OwnedArray<MidiJack>& midi)
{
    for (auto* j : audio)
        ReleaseParticle (j->Take());
    for (auto* j : midi)
        ReleaseParticle (j->Take());
}

void IOBox::SendOutputsTo (IOBox& other)         { Route (audioOutputs, midiOutputs, other.audioInputs, other.midiInputs); }
void IOBox::SendInputsToInputs (IOBox& other)    { Route (audioInputs, midiInputs, other.audioInputs, other.midiInputs); }
void IOBox::SendOutputsToOutputs (IOBox& other)  { Route (audioOutputs, midiOutputs, other.audioOutputs, other.midiOutputs); }
// Passing this same box is allowed here, since its inputs and outputs are separate arrays; its
// input then goes straight to its output.
void IOBox::SendInputsToOutputs (IOBox& other)   { Route (audioInputs, midiInputs, other.audioOutputs, other.midiOutputs); }

void IOBox::ReleaseInputParticles()   { ReleaseAll (audioInputs, midiInputs); }
void IOBox::ReleaseOutputParticles()  { ReleaseAll (audioOutputs, midiOutputs); }

void IOBox::ReleaseAllParticles()
{
    for (auto* j : audioInputs)  ReleaseParticle (j->Take());
    for (auto* j : audioOutputs) ReleaseParticle (j->Take());
    for (auto* j : midiInputs)   ReleaseParticle (j->Take());
    for (auto* j : midiOutputs)  ReleaseParticle (j->Take());
}

void IOBox::FlushHeldNotes (bool toOutputs)
{
    auto* jack = midiInputs[0];
    if (jack == nullptr)
        return;

    // Note-offs put back into this jack remove their record as they go; each note held at the
    // start gets exactly one, on the channel it was held on.
    auto remaining = jack->GetNumHeldNotes();
    // Index of the next note to end. It moves on only when the record just handled is still in the
    // list.
    int index = 0;
    while (remaining-- > 0)
    {
        const auto note = jack->GetHeldNote (index);
        const auto channel = jack->GetHeldNoteChannel (index);
        // Ends the walk early when there is no note at the index; the list is still emptied below.
        if (note == MidiJack::badNoteIndex)
            break;

        const auto before = jack->GetNumHeldNotes();
        // MIDI channels run from 1 to 16, so a recorded 0 becomes 1. If no particle is to be had,
        // this note gets no note-off, but the loop still ends because remaining falls on each
        // pass.
        if (auto* p = AcquireMidiParticleWithMessage (juce::MidiMessage::noteOff (juce::jlimit (1, 16, channel), note, (juce::uint8) 0)))
        {
            if (toOutputs) PutMidiOutput (p, 0);
            else PutMidiInput (p, 0);
        }

        // With three notes held, sending to the outputs leaves the count at 3, so index goes 0, 1,
        // 2. Sending back to the input shrinks the list, so index stays 0 and the next note moves
        // into its place; stepping on there would skip notes.
        if (jack->GetNumHeldNotes() == before)
            ++index;
    }

    // Note-offs sent to the outputs remove no record, so without this a second flush would send
    // them again.
    jack->ClearHeldNotes();
}

void IOBox::SetAudioInputGains (double gain)   { for (auto* j : audioInputs)  j->SetGain (gain); }
void IOBox::SetAudioOutputGains (double gain)  { for (auto* j : audioOutputs) j->SetGain (gain); }
// A gain for a missing jack is dropped, not remembered for a jack added later.
void IOBox::SetAudioInputGain (double gain, int i)   { if (auto* j = audioInputs[i])  j->SetGain (gain); }
void IOBox::SetAudioOutputGain (double gain, int i)  { if (auto* j = audioOutputs[i]) j->SetGain (gain); }
void IOBox::SetOutputGainRampEnd (int end)     { for (auto* j : audioOutputs) j->SetGainRampEnd (end); }
void IOBox::ResetOutputGainRamps()             { for (auto* j : audioOutputs) j->CommitGain(); }
void IOBox::SetAudioOutputVolume (double volume, int i)  { if (auto* j = audioOutputs[i]) j->SetVolume (volume); }

void IOBox::SetBalance (double x)
{
    if (audioOutputs.size() < 2)
        return;
    // Only one side is lowered: x = 0.25 gives volumes 0.75 and 1.0, and x = -1.0 gives 1.0 and
    // 0.0. Keep x within -1..1, as nothing here clamps it. Outputs from 2 up keep their volume.
    audioOutputs[0]->SetVolume (x > 0.0 ? 1.0 - x : 1.0);
    audioOutputs[1]->SetVolume (x < 0.0 ? 1.0 + x : 1.0);
}

void IOBox::SetAudioInputCrossfade (double position, int i)
{
    if (auto* j = audioInputs[i])
        j->SetCrossfade (position);
}

void IOBox::SetOutputMix (double wet, int i)
{
    // The wet amount is the jack's crossfade position. The order of the puts decides which
    // particle counts as wet, so the processed one has to reach the jack first.
    if (auto* j = audioOutputs[i])
        j->SetCrossfade (wet);
}
