/*
 * Rewrites a block's MIDI with its notes moved by a number of semitones. A note-on that is sent
 * leaves an entry in shiftedNotes with its channel, incoming note and sent note. The matching
 * note-off looks that entry up, goes to the sent note and removes the entry, so it does not depend
 * on the shift of the moment. The lock guards the shift and the list, which the audio thread
 * shares with the setters and the state methods.
 */
#include "plugins/midi/OctaveShiftPlugin.h"

#include "app/XmlFileHelpers.h"

namespace
{
constexpr const char* octaveShiftTag = "octave_shift";
// The value under this name is in semitones, like the shift itself: one octave up is stored as 12.
constexpr const char* octaveAttribute = "octave";

// Any shift beyond a full MIDI range sends the same notes; this keeps note + shift within int.
int limitShift (int semitones) noexcept { return juce::jlimit (-127, 127, semitones); }
} // namespace

OctaveShiftPlugin::OctaveShiftPlugin()
{
    shiftedNotes.reserve (maxShiftedNotes);
    RegisterGuiCallback (this);
}

OctaveShiftPlugin::~OctaveShiftPlugin()
{
    UnregisterGuiCallback (this);
}

void OctaveShiftPlugin::SetShift (int semitones)
{
    const juce::ScopedLock sl (lock);
    shift = limitShift (semitones);
}

int OctaveShiftPlugin::GetShift() const
{
    const juce::ScopedLock sl (lock);
    return shift;
}

void OctaveShiftPlugin::PrepareInternal (double sampleRate, int blockSize)
{
    MidiEffectPlugin::PrepareInternal (sampleRate, blockSize);
    const juce::ScopedLock sl (lock);
    shiftedNotes.reserve (maxShiftedNotes);
}

void OctaveShiftPlugin::ProcessBlockInternal (juce::AudioBuffer<float>&, juce::MidiBuffer& midi)
{
    const juce::ScopedLock sl (lock);

    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();
        const int t = metadata.samplePosition;
        const int channel = message.getChannel();

        if (message.isNoteOn())
        {
            // A full list drops the note-on, since growing the vector would allocate on the audio
            // thread.
            if (shiftedNotes.size() >= shiftedNotes.capacity())
                continue;
            // With a shift of 12, note 60 goes out as 72 and note 120 as 127, the top of the
            // range.
            const int sent = juce::jlimit (0, 127, message.getNoteNumber() + shift);
            if (AddOutput (juce::MidiMessage::noteOn (channel, sent, message.getVelocity()), t))
                shiftedNotes.push_back ({ channel, message.getNoteNumber(), sent });
            continue;
        }

        if (message.isNoteOff())
        {
            // The oldest entry wins when a key was struck twice. A note-off without an entry goes
            // on as it came.
            auto entry = std::find_if (shiftedNotes.begin(), shiftedNotes.end(), [&] (const ShiftedNote& n)
                                       { return n.channel == channel && n.incoming == message.getNoteNumber(); });
            if (entry != shiftedNotes.end())
            {
                AddOutput (juce::MidiMessage::noteOff (channel, entry->sent, message.getVelocity()), t);
                shiftedNotes.erase (entry);
                continue;
            }
        }

        AddOutput (metadata.data, metadata.numBytes, t);
    }

    SwapOutput (midi);
}

std::unique_ptr<juce::XmlElement> OctaveShiftPlugin::CreateStateXml()
{
    const juce::ScopedLock sl (lock);
    auto root = std::make_unique<juce::XmlElement> (octaveShiftTag);
    root->setAttribute (octaveAttribute, shift);
    return root;
}

void OctaveShiftPlugin::LoadStateXml (const juce::XmlElement& element)
{
    if (! element.hasTagName (octaveShiftTag))
        return;
    {
        const juce::ScopedLock sl (lock);
        shift = limitShift (GetIntAttributeSafely (element, octaveAttribute, shift));
    }
    sendChangeMessage();
}
