#pragma once

#include "platform/InterprocessSpinLock.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace juce
{
class MidiBuffer;
}

/** The record that the main program and one container process share for one hosted plug-in
    instance: commands, the block's audio and MIDI, parameters, programs, transport and the
    instance's facts. The main program creates and zero-fills it; the container only opens it.
    Each side takes what the other wrote as untrusted and bounds every count and index it reads
    (see the Read helpers). Fixed-width fields with explicit padding, so that the 32-bit and
    64-bit builds agree on every offset.

    lockA guards the flags, the block header, audio, MIDI, programs and transport; lockB the
    heartbeat; lockC the parameter entries and the two index queues. The fields that one side
    polls while the other writes (command, flags, closing, heartbeat, blockDone) are atomics. */
struct PluginInstanceSharedRecord
{
    enum Command : int32_t
    {
        commandLoad = 1,
        commandUnload = 2,
        commandOpenEditor = 3,
        commandProcessBlock = 4,
        commandSetState = 5,
        commandGetState = 6,
        commandSetProgramState = 7,
        commandGetProgramState = 8,
        commandGetDescription = 9,
        commandQuit = 10
    };

    enum RequestFlag : int32_t
    {
        flagParametersSet = 0x01,
        flagProgramChangedByPlugin = 0x02,
        flagProgramSetByHost = 0x04,
        flagPlayingA = 0x08,
        flagPlayingB = 0x10,
        flagPrepareAgain = 0x20,
        flagProgramsPublished = 0x40
    };

    static constexpr int maxChannels = 64;
    static constexpr int maxSamples = 4096;
    static constexpr int maxMidiEvents = 512;
    static constexpr int maxParameters = 1024;
    static constexpr int maxQueuedIndices = 10;
    static constexpr int maxPrograms = 128;
    static constexpr int32_t staleHeartbeatMs = 30000;

    struct MidiEvent
    {
        uint8_t data[3];
        uint8_t padding;
        int32_t samplePosition;
    };

    struct ParameterEntry
    {
        char name[64];
        char text[64];
        uint8_t unused[64];
        float value;
        uint8_t automatable;
        uint8_t padding[3];
    };

    InterprocessSpinLock lockA;
    std::atomic<int32_t> command;
    std::atomic<int32_t> requestFlags;
    std::atomic<uint8_t> closing;
    uint8_t padding1[3];
    InterprocessSpinLock lockB;
    std::atomic<uint32_t> heartbeat;
    char descriptionXml[1024];
    char incomingName[512];
    char requestName[512];
    char replyName[512];
    int32_t numSamples;
    int32_t numChannels;
    int32_t midiCount;
    float audio[maxChannels][maxSamples];
    MidiEvent midiEvents[maxMidiEvents];
    int32_t blockSize;
    double sampleRate;
    uint32_t mainWindowHandle;
    uint32_t editorWindowHandle;
    uint32_t containerProcessId;
    int32_t layoutMetrics[4];
    std::atomic<uint8_t> blockDone;
    char pluginName[64];
    uint8_t padding2[7];
    uint8_t acceptsMidi;
    uint8_t producesMidi;
    uint8_t hasEditor;
    uint8_t padding3;
    int32_t numInputChannels;
    int32_t numOutputChannels;
    InterprocessSpinLock lockC;
    int32_t parameterCount;
    ParameterEntry parameters[maxParameters];
    int32_t changedIndices[maxQueuedIndices];
    int32_t changedCount;
    int32_t setIndices[maxQueuedIndices];
    int32_t setCount;
    int32_t programCount;
    int32_t currentProgram;
    char programNames[maxPrograms][64];
    uint8_t padding4[4];
    double bpm;
    uint8_t playingA;
    uint8_t playingB;
    uint8_t padding5[6];
    double timeInSamples;
    double ppqPosition;
    double ppqPositionOfLastBarStart;
    int32_t latencySamples;
    uint8_t padding6[4];

    /** A count the other side wrote, read once and bounded to 0..limit. */
    static int32_t Bounded (int32_t value, int32_t limit) noexcept
    {
        return value < 0 ? 0 : (value > limit ? limit : value);
    }

    /** The length in bytes of a MIDI message by its status byte: 0 for a data byte, where no
        message starts. */
    static int MessageLength (uint8_t status) noexcept
    {
        if (status < 0x80)
            return 0;
        if (status < 0xf0)
            return (status & 0xe0) == 0xc0 ? 2 : 3;
        if (status == 0xf1 || status == 0xf3)
            return 2;
        if (status == 0xf2)
            return 3;
        return status == 0xf0 || status == 0xf7 ? 0 : 1;
    }

    struct ParameterChange
    {
        int32_t index;
        float value;
    };

    /** The midiEvents the other side wrote, each once: at most maxMidiEvents, each as a message
        of the length its status byte implies (others skipped) at offset plus its position
        clamped into the reader's own block of numSamples. Returns how many were added. */
    int ReadMidiEvents (juce::MidiBuffer& out, int offset, int numSamples) const;

    /** The container's queue of parameters the plug-in changed: at most maxQueuedIndices, each
        index below maxParameters and below the count given, its value finite and in 0..1.
        Returns how many went into out (at most capacity). */
    int ReadChangedParameters (int32_t parameterLimit, ParameterChange* out, int capacity) const noexcept;

    /** The host's queue of parameters it set, bounded as the changes are; returns how many
        indices went into out (room for maxQueuedIndices). */
    int ReadSetIndices (int32_t parameterLimit, int32_t* out) const noexcept;

    /** Takes the lock by trying until the deadline (a millisecond counter); false when the other
        side holds it longer, which the caller treats as no reply. Never waits without bound: a
        container killed while holding a lock must not stop the host. */
    static bool TryLockUntil (InterprocessSpinLock& lock, uint32_t deadlineMs) noexcept;

    /** The heartbeat's age in milliseconds at the given tick, through the 32-bit wrap. */
    static int32_t HeartbeatAge (uint32_t heartbeat, uint32_t now) noexcept { return (int32_t) (now - heartbeat); }
};

static_assert (offsetof (PluginInstanceSharedRecord, command) == 16);
static_assert (offsetof (PluginInstanceSharedRecord, requestFlags) == 20);
static_assert (offsetof (PluginInstanceSharedRecord, closing) == 24);
static_assert (offsetof (PluginInstanceSharedRecord, lockB) == 28);
static_assert (offsetof (PluginInstanceSharedRecord, heartbeat) == 44);
static_assert (offsetof (PluginInstanceSharedRecord, descriptionXml) == 48);
static_assert (offsetof (PluginInstanceSharedRecord, incomingName) == 1072);
static_assert (offsetof (PluginInstanceSharedRecord, requestName) == 1584);
static_assert (offsetof (PluginInstanceSharedRecord, replyName) == 2096);
static_assert (offsetof (PluginInstanceSharedRecord, numSamples) == 2608);
static_assert (offsetof (PluginInstanceSharedRecord, midiCount) == 2616);
static_assert (offsetof (PluginInstanceSharedRecord, audio) == 2620);
static_assert (offsetof (PluginInstanceSharedRecord, midiEvents) == 1051196);
static_assert (offsetof (PluginInstanceSharedRecord, blockSize) == 1055292);
static_assert (offsetof (PluginInstanceSharedRecord, sampleRate) == 1055296);
static_assert (offsetof (PluginInstanceSharedRecord, mainWindowHandle) == 1055304);
static_assert (offsetof (PluginInstanceSharedRecord, containerProcessId) == 1055312);
static_assert (offsetof (PluginInstanceSharedRecord, layoutMetrics) == 1055316);
static_assert (offsetof (PluginInstanceSharedRecord, blockDone) == 1055332);
static_assert (offsetof (PluginInstanceSharedRecord, pluginName) == 1055333);
static_assert (offsetof (PluginInstanceSharedRecord, acceptsMidi) == 1055404);
static_assert (offsetof (PluginInstanceSharedRecord, numInputChannels) == 1055408);
static_assert (offsetof (PluginInstanceSharedRecord, lockC) == 1055416);
static_assert (offsetof (PluginInstanceSharedRecord, parameterCount) == 1055432);
static_assert (offsetof (PluginInstanceSharedRecord, parameters) == 1055436);
static_assert (sizeof (PluginInstanceSharedRecord::ParameterEntry) == 200);
static_assert (offsetof (PluginInstanceSharedRecord::ParameterEntry, value) == 192);
static_assert (offsetof (PluginInstanceSharedRecord, changedIndices) == 1260236);
static_assert (offsetof (PluginInstanceSharedRecord, changedCount) == 1260276);
static_assert (offsetof (PluginInstanceSharedRecord, setIndices) == 1260280);
static_assert (offsetof (PluginInstanceSharedRecord, setCount) == 1260320);
static_assert (offsetof (PluginInstanceSharedRecord, programCount) == 1260324);
static_assert (offsetof (PluginInstanceSharedRecord, currentProgram) == 1260328);
static_assert (offsetof (PluginInstanceSharedRecord, programNames) == 1260332);
static_assert (offsetof (PluginInstanceSharedRecord, bpm) == 1268528);
static_assert (offsetof (PluginInstanceSharedRecord, playingA) == 1268536);
static_assert (offsetof (PluginInstanceSharedRecord, timeInSamples) == 1268544);
static_assert (offsetof (PluginInstanceSharedRecord, ppqPositionOfLastBarStart) == 1268560);
static_assert (offsetof (PluginInstanceSharedRecord, latencySamples) == 1268568);
static_assert (sizeof (PluginInstanceSharedRecord) == 1268576);
static_assert (std::atomic<int32_t>::is_always_lock_free && std::atomic<uint8_t>::is_always_lock_free,
               "the record's atomics must work across processes");
