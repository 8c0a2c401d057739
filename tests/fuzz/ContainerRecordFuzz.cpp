// The container's instance record as a hostile container leaves it for the main program, and as
// a hostile main program leaves it for a container: every reader of the other side's fields,
// on a record that is zero but for what the input writes.
//
// Input: a little-endian uint32 count of patches, then that many of (uint32 offset into the
// record, 4 bytes written there), then text written into the description field (cut at the
// field's end, unterminated when it fills it).

#include "FuzzTarget.h"

#include "platform/XmlReader.h"
#include "plugins/PluginInstanceSharedRecord.h"
#include "plugins/ScanSharedRecord.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace
{
using Record = PluginInstanceSharedRecord;

uint32_t read32 (const uint8_t* p)
{
    return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24);
}

Record& fillRecord (const uint8_t* data, size_t size)
{
    static auto* record = static_cast<Record*> (std::calloc (1, sizeof (Record)));
    std::memset ((void*) record, 0, sizeof (Record));
    auto* bytes = reinterpret_cast<uint8_t*> (record);

    size_t at = 0;
    uint32_t patches = size >= 4 ? read32 (data) : 0;
    at = size >= 4 ? 4 : size;
    for (; patches > 0 && at + 8 <= size; --patches, at += 8)
        std::memcpy (bytes + read32 (data + at) % (sizeof (Record) - 3), data + at + 4, 4);
    if (at < size)
        std::memcpy (record->descriptionXml, data + at, std::min (size - at, sizeof (record->descriptionXml)));
    return *record;
}

/** What a reader's result is used for: sizes and texts that must be sane. */
void use (const juce::String& text) { (void) text.getNumBytesAsUTF8(); }
} // namespace

TINDERBOLT_FUZZ_TARGET (container_record, "tests/fuzz/seeds/container/*.record")
{
    auto& record = fillRecord (data, size);

    // The main program's readers: block read-back into its own block of 512 samples and a piece
    // of a longer one, the plug-in's changes, the facts and texts it publishes.
    juce::MidiBuffer midi;
    midi.ensureSize (Record::maxMidiEvents * 16);
    record.ReadMidiEvents (midi, 0, 512);
    record.ReadMidiEvents (midi, 8192, 1808);
    for (const auto meta : midi)
        (void) meta.getMessage().getDescription();

    const int parameterCount = Record::Bounded (record.parameterCount, 1 << 16);
    Record::ParameterChange changes[Record::maxQueuedIndices];
    const int changed = record.ReadChangedParameters (parameterCount, changes, Record::maxQueuedIndices);
    for (int i = 0; i < changed; ++i)
        if (changes[i].index < 0 || changes[i].index >= Record::maxParameters || ! (changes[i].value >= 0.0f && changes[i].value <= 1.0f))
            __builtin_trap();

    use (ScanSharedRecord::ReadText (record.pluginName));
    for (int i = 0; i < std::min (parameterCount, (int) Record::maxParameters); ++i)
    {
        use (ScanSharedRecord::ReadText (record.parameters[i].name));
        use (ScanSharedRecord::ReadText (record.parameters[i].text));
    }
    for (int i = 0; i < std::min (Record::Bounded (record.programCount, 1 << 16), (int) Record::maxPrograms); ++i)
        use (ScanSharedRecord::ReadText (record.programNames[i]));
    (void) Record::Bounded (record.numInputChannels, Record::maxChannels);
    (void) Record::Bounded (record.numOutputChannels, Record::maxChannels);
    (void) Record::HeartbeatAge (record.heartbeat.load(), juce::Time::getMillisecondCounter());

    // The container's readers: the description it loads, its events' names, the block it wraps
    // and the parameters the host set.
    if (auto xml = ParseWholeXmlText (ScanSharedRecord::ReadText (record.descriptionXml)))
    {
        juce::PluginDescription description;
        if (description.loadFromXml (*xml))
            (void) juce::File::isAbsolutePath (description.fileOrIdentifier);
    }
    for (const auto& name : { ScanSharedRecord::ReadText (record.incomingName), ScanSharedRecord::ReadText (record.requestName),
                              ScanSharedRecord::ReadText (record.replyName) })
        use (name);
    const int n = Record::Bounded (record.numSamples, Record::maxSamples);
    const int channels = std::max (1, Record::Bounded (record.numChannels, Record::maxChannels));
    float* pointers[Record::maxChannels];
    for (int c = 0; c < channels; ++c)
        pointers[c] = record.audio[c];
    juce::AudioBuffer<float> block (pointers, channels, n);
    (void) block.getMagnitude (0, n);
    juce::MidiBuffer in;
    record.ReadMidiEvents (in, 0, n);
    int32_t indices[Record::maxQueuedIndices];
    const int set = record.ReadSetIndices (1500, indices);
    for (int i = 0; i < set; ++i)
        if (indices[i] < 0 || indices[i] >= Record::maxParameters)
            __builtin_trap();
}
