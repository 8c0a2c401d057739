#pragma once

#include "engine/MidiParticlePool.h"
#include "engine/Particles.h"
#include "model/PatternData.h"
#include "tests/common/ServerHarness.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <vector>

/** Shared checks of the content tests. */
namespace ModelTest
{
/** Every row sorted by (start, order key) and every note's semitone equal to its row. */
inline ::testing::AssertionResult IsConsistent (const SemitoneArray& notes)
{
    for (int row = 0; row < SemitoneArray::numRows; ++row)
    {
        const auto* r = notes.GetRow (row);
        if (r == nullptr)
            return ::testing::AssertionFailure() << "row " << row << " missing";
        for (int i = 0; i < r->GetCount(); ++i)
        {
            const auto* note = r->GetNote (i);
            if (note->GetSemitone() != row)
                return ::testing::AssertionFailure() << "row " << row << " holds semitone " << note->GetSemitone();
            if (i > 0 && NoteData::IsBefore (*note, *r->GetNote (i - 1)))
                return ::testing::AssertionFailure() << "row " << row << " out of order at " << i;
        }
    }
    return ::testing::AssertionSuccess();
}

inline NoteData::Ptr MakeNote (int semitone, double start, double end, int velocity = 100)
{
    NoteData::Ptr note = new NoteData();
    note->SetSemitone (semitone);
    note->Move (start, true);
    note->SetEnd (end);
    note->SetVelocity (velocity);
    return note;
}

/** (start, end) of every note of a row, in order. */
inline std::vector<std::pair<double, double>> RowSpans (const SemitoneArray& notes, int row)
{
    std::vector<std::pair<double, double>> spans;
    if (auto* r = notes.GetRow (row))
        for (auto* note : r->GetNotes())
            spans.emplace_back (note->GetStart(), note->GetEnd());
    return spans;
}

inline juce::File Fixture (const char* name);

struct SentNotification
{
    int target = 0, function = 0;
};

/** The ids of the notifications the views of the harness's server received since last asked. */
inline std::vector<SentNotification> TakeSent (const ServerHarness& harness)
{
    std::vector<SentNotification> sent;
    for (const auto& text : harness.TakeNotifications())
    {
        juce::StringArray words;
        words.addTokens (text, " ", "");
        sent.push_back ({ ParseDataType (words[0]), ParseDataFunction (words[1]) });
    }
    return sent;
}
} // namespace ModelTest

#include "tests/common/TestSupport.h"

inline juce::File ModelTest::Fixture (const char* name)
{
    return GetSourceDirectory().getChildFile ("tests/model/fixtures").getChildFile (name);
}

namespace ModelTest
{
/** A target that keeps the last value it was given and counts the sends. */
struct ValueTarget : ServerObject
{
    void SetProperty (int, int, const ServerValue& v) override
    {
        last = v.GetDouble();
        ++sends;
    }

    double last = -1.0;
    int sends = 0;
};

using ValueTargetPtr = juce::ReferenceCountedObjectPtr<ValueTarget>;

/** Distinct values in both channels, so that a frame played from the wrong place shows. */
inline juce::AudioBuffer<float> DistinctSamples (int frames)
{
    juce::AudioBuffer<float> source (2, frames);
    for (int i = 0; i < frames; ++i)
    {
        source.setSample (0, i, (float) (((long long) i * 7919) % 10007) / 10007.0f - 0.5f);
        source.setSample (1, i, 0.5f - (float) (((long long) i * 104729) % 10009) / 10009.0f);
    }
    return source;
}

/** 32-bit float, so the samples read back unchanged. */
inline bool WriteFloatWav (const juce::File& file, const juce::AudioBuffer<float>& samples, double rate)
{
    file.getParentDirectory().createDirectory();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), rate, (unsigned int) samples.getNumChannels(), 32, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
}

/** Whether the name is the stem, "-", the first four groups of a random (version 4) UUID in
    lower-case hexadecimal, and the extension: the name a save gives a file it copies. */
inline bool IsGatheredName (const juce::String& name, const juce::String& stem, const juce::String& extension)
{
    if (! name.startsWith (stem + "-") || ! name.endsWith (extension))
        return false;
    const auto id = name.substring (stem.length() + 1, name.length() - extension.length());
    const int groups[] = { 8, 4, 4, 4 };
    juce::StringArray parts;
    parts.addTokens (id, "-", {});
    if (parts.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i)
        if (parts[i].length() != groups[i] || ! parts[i].containsOnly ("0123456789abcdef"))
            return false;
    return parts[2][0] == '4' && juce::String ("89ab").containsChar (parts[3][0]);
}

/** The one file in the folder that a save copied from a file named stem + extension; a default
    file when there is none or more than one. */
inline juce::File FindGatheredFile (const juce::File& folder, const juce::String& stem, const juce::String& extension)
{
    juce::File found;
    int count = 0;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false))
        if (IsGatheredName (f.getFileName(), stem, extension))
        {
            found = f;
            ++count;
        }
    return count == 1 ? found : juce::File();
}

/** The messages as one chain of MIDI particles from the pool, null for none. */
inline MidiParticle* MidiChain (const std::vector<juce::MidiMessage>& messages)
{
    MidiParticle* chain = nullptr;
    for (const auto& m : messages)
        if (auto* p = AcquireMidiParticleWithMessage (m))
        {
            if (chain == nullptr)
                chain = p;
            else
                GetMidiParticlePool().AppendChain (chain, p);
        }
    return chain;
}
} // namespace ModelTest
