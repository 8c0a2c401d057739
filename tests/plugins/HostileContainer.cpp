// A container that answers every command with mutated counts, lengths, indices, unterminated
// texts and random bytes in every field a container writes, for the host's readers to survive:
//   "Tinderbolt Container64" <state block name> <instance block name>
// Quits on command 10 or after 20 s without a command.

#include "platform/SharedMemoryBlock.h"
#include "plugins/PluginInstanceSharedRecord.h"
#include "plugins/PluginStateRecord.h"
#include "plugins/ScanSharedRecord.h"
#include "plugins/ProcessNotification.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>
#include <unistd.h>

namespace
{
using Record = PluginInstanceSharedRecord;

// The replies come from NotificationReceived, which runs outside main: main just sleeps and polls
// requests and quit, which is why those two are atomics. The record and state pointers must be set
// before OpenEvents, since the handler uses them without a check.
struct Hostile : ProcessNotification
{
    Record* record = nullptr;
    PluginStateRecord* state = nullptr;
    // The fixed seed repeats the same values from run to run as long as the commands come in the
    // same order.
    std::mt19937 random { 1234 };
    std::atomic<int> requests { 0 };
    std::atomic<bool> quit { false };

    int32_t count()
    {
        // Mostly edge values: negative, zero, at and past each limit, huge.
        static const int32_t edges[] = { -2147483647 - 1, -1, 0, 1, 9, 10, 11, 63, 64, 65, 127, 128, 129, 511, 512, 513,
                                         1023, 1024, 1025, 1500, 4096, 4097, 20971519, 20971520, 2147483647 };
        // The first draw picks the branch and a second one gives the value. About one result in
        // three is a raw 32-bit draw, negative when its top bit is set.
        return random() % 3 == 0 ? (int32_t) random() : edges[random() % (sizeof (edges) / sizeof (edges[0]))];
    }

    void bytes (void* where, size_t size)
    {
        auto* p = static_cast<uint8_t*> (where);
        for (size_t i = 0; i < size; ++i)
            p[i] = (uint8_t) random();
    }

    // The two locks are taken one after the other and never held together. Each group of fields
    // changes as a whole for a reader that takes the same lock.
    void mutate()
    {
        record->lockA.Lock();
        record->midiCount = count();
        bytes (record->midiEvents, sizeof (record->midiEvents));
        // The modulo keeps each write inside the array, so just the values are wild: up to about
        // 2.1e9 in size, yet finite.
        for (int i = 0; i < 16; ++i)
            record->audio[random() % Record::maxChannels][random() % Record::maxSamples] = (float) (int32_t) random();
        record->requestFlags = (int32_t) random();
        record->blockDone = (uint8_t) (random() % 3);
        record->programCount = count();
        record->currentProgram = count();
        bytes (record->programNames, sizeof (record->programNames));
        bytes (record->pluginName, sizeof (record->pluginName));
        record->numInputChannels = count();
        record->numOutputChannels = count();
        record->acceptsMidi = (uint8_t) random();
        record->producesMidi = (uint8_t) random();
        record->hasEditor = (uint8_t) random();
        record->latencySamples = count();
        record->lockA.Unlock();

        record->lockC.Lock();
        record->parameterCount = count();
        for (int i = 0; i < 8; ++i)
            bytes (&record->parameters[random() % Record::maxParameters], sizeof (Record::ParameterEntry));
        record->changedCount = count();
        // Every slot gets a value, whatever changedCount claims, so a reader that trusts the count
        // still meets bad indices.
        for (auto& index : record->changedIndices)
            index = count();
        record->lockC.Unlock();
    }

    // The length is drawn independently of the data: it may claim 20971519 bytes while just the
    // first 4096 are refilled.
    void mutateState()
    {
        state->lock.Lock();
        state->length = count();
        bytes (state->data, 4096);
        state->lock.Unlock();
    }

    void NotificationReceived() override
    {
        ++requests;
        const int command = record->command.load();
        if (command == Record::commandLoad)
        {
            ScanSharedRecord::WriteText (record->pluginName, "Hostile");
            record->numInputChannels = record->numOutputChannels = 2;
            record->parameterCount = 4;
            record->containerProcessId = (uint32_t) ::getpid();
        }
        else if (command == Record::commandProcessBlock)
            mutate();
        else if (command == Record::commandGetState || command == Record::commandGetProgramState || command == Record::commandGetDescription)
            mutateState();
        else if (command == Record::commandQuit)
            quit = true;
        // Sent last and for unknown commands too, so a waiting host wakes after the fields are
        // written.
        SignalReply();
    }
};
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
        return 2;
    auto stateBlock = SharedMemoryBlock::Open (argv[1]);
    auto instanceBlock = SharedMemoryBlock::Open (argv[2]);
    if (stateBlock == nullptr || instanceBlock == nullptr)
        return 3;

    Hostile hostile;
    hostile.state = static_cast<PluginStateRecord*> (stateBlock->GetData());
    hostile.record = static_cast<Record*> (instanceBlock->GetData());
    // The host must have written the three names into the record before it starts this process.
    hostile.OpenEvents (ScanSharedRecord::ReadText (hostile.record->requestName), ScanSharedRecord::ReadText (hostile.record->incomingName),
                        ScanSharedRecord::ReadText (hostile.record->replyName));

    // The -1 forces a first pass. A pass lasts up to 200 x 100 ms, and another follows if a
    // request came meanwhile: a command 5 s into a pass leads to an exit 35 s after it.
    for (int seen = -1; seen != hostile.requests.load() && ! hostile.quit.load();)
    {
        seen = hostile.requests.load();
        for (int i = 0; i < 200 && ! hostile.quit.load(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
    return 0;
}
