/*
 * Runs a plug-in in a separate container process and presents it to the host as an ordinary JUCE
 * plug-in instance. Create checks the list, and launch builds a shared record and events, starts
 * the container and waits for the load. Audio, MIDI, parameters and programs then cross through
 * the record, while states cross through one block shared by the instances. The instance lock
 * keeps commands and audio blocks apart; the record has locks of its own against the container. A
 * lost container is first only suspected, which stops further commands, until the heartbeat thread
 * or the destructor runs the death path.
 */
#include "plugins/PluginProcessInstance.h"
#include "platform/XmlReader.h"

#include "app/EngineGlobals.h"
#include "app/FileHelpers.h"
#include "platform/Log.h"
#include "platform/SharedMemoryBlock.h"
#include "platform/Threading.h"
#include "platform/Utf8Text.h"
#include "plugins/PluginList.h"
#include "plugins/PluginStateRecord.h"
#include "plugins/ProcessPluginWindow.h"
#include "plugins/ScanSharedRecord.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

#include <cmath>
#include <mutex>

using Record = PluginInstanceSharedRecord;

namespace
{

// The framework's block copy hands memcpy a null pointer for an empty block.
void CopyBlock (const juce::MemoryBlock& from, juce::MemoryBlock& to)
{
    if (from.isEmpty())
        to.reset();
    else
        to = from;
}
uint32_t now() noexcept { return juce::Time::getMillisecondCounter(); }

// The text is shared by the threads that launch plug-ins, so both users hold
// containerDirectoryMutex while they touch it.
juce::String& containerDirectory()
{
    static juce::String folder;
    return folder;
}

std::mutex& containerDirectoryMutex()
{
    static std::mutex m;
    return m;
}

/** The state block shared by every container of the program, made on first use; its name goes
    away at exit. Transfers through it are serialised by the lock beside it. */
struct StateBlock
{
    std::unique_ptr<SharedMemoryBlock> block;
    juce::CriticalSection transferLock;

    // A failed creation leaves the block null, so the next call tries again; callers have to
    // handle null.
    PluginStateRecord* Get()
    {
        const std::lock_guard<std::mutex> lk (createMutex);
        if (block == nullptr)
            block = SharedMemoryBlock::Create ("Tinderbolt fxb Shared Memory " + ProcessNotification::MakeEventId().toStdString(),
                                               sizeof (PluginStateRecord));
        return block != nullptr ? static_cast<PluginStateRecord*> (block->GetData()) : nullptr;
    }

    // Empty until Get has made the block, which is why launch calls Get before it passes the name
    // to the container.
    juce::String Name()
    {
        const std::lock_guard<std::mutex> lk (createMutex);
        return block != nullptr ? juce::String (block->GetName()) : juce::String();
    }

    // Covers the making of the block and the reads of its pointer, not the contents, which
    // transferLock and the record's own lock guard.
    std::mutex createMutex;
};

StateBlock& stateBlock()
{
    static StateBlock s;
    return s;
}

/** The plug-in's name as it may stand in a block's name: letters, digits, blank, '_' and '-',
    64 bytes at most. */
juce::String safeNamePart (const juce::String& name)
{
    juce::String result;
    for (auto c : name)
        if (juce::CharacterFunctions::isLetterOrDigit (c) && c < 128)
            result << juce::String::charToString (c);
        else if (c == ' ' || c == '_' || c == '-')
            result << juce::String::charToString (c);
    // Only ASCII characters are left at this point, so 64 characters are also 64 bytes.
    return result.substring (0, 64);
}

/** Holds a record lock taken by trying until the deadline; not locked counts as no reply. */
struct TriedLock
{
    TriedLock (InterprocessSpinLock& l, uint32_t deadline) noexcept : lock (l), locked (Record::TryLockUntil (l, deadline)) {}
    // Unlocks only what this object locked: releasing a lock that the container holds would let
    // both processes into the record at once.
    ~TriedLock() { if (locked) lock.Unlock(); }
    InterprocessSpinLock& lock;
    const bool locked;
};

// Milliseconds that a parameter or program change waits for a record lock before it gives up.
constexpr uint32_t queryLockMs = 100;
} // namespace

//==================================================================================================
/** The one program-wide "ProcessHeartbeat" thread: keeps the heartbeat of idle instances fresh
    and looks for containers that have gone. Started by the first instance, stopped by the last. */
class ProcessInstanceHeartBeat : public juce::Thread
{
public:
    ProcessInstanceHeartBeat() : juce::Thread ("ProcessHeartbeat") {}
    ~ProcessInstanceHeartBeat() override { stopThread (4000); }

    static ProcessInstanceHeartBeat& Get()
    {
        static ProcessInstanceHeartBeat beat;
        return beat;
    }

    void Add (PluginProcessInstance* instance)
    {
        const juce::ScopedLock sl (lock);
        listeners.addIfNotAlreadyThere (instance);
        if (! isThreadRunning())
            startThread();
    }

    void Remove (PluginProcessInstance* instance)
    {
        bool last = false;
        {
            // A heartbeat pass holds the same lock from its first instance to its last, so once it
            // is taken here no pass is using the instance, and none will find it later.
            const juce::ScopedLock sl (lock);
            listeners.removeFirstMatchingValue (instance);
            last = listeners.isEmpty();
        }
        if (last && getCurrentThreadId() != juce::Thread::getCurrentThreadId())
            stopThread (4000);
    }

    void run() override
    {
        // The first pass comes a second after the start, which leaves the instance that started
        // the thread time to finish its launch.
        wait (1000);
        while (! threadShouldExit())
        {
            {
                // Held for the whole pass, so that no instance can be destroyed between being
                // picked from the list and being checked.
                const juce::ScopedLock sl (lock);
                for (int i = 0; i < listeners.size() && ! threadShouldExit(); ++i)
                {
                    listeners.getUnchecked (i)->CheckHeartbeat();
                    juce::Thread::sleep (1);
                }
            }
            // wait, unlike sleep, returns at once when the thread is told to stop.
            wait (1001);
        }
    }

private:
    juce::CriticalSection lock;
    // Not owned: each instance removes itself in its destructor before its members go.
    juce::Array<PluginProcessInstance*> listeners;
};

//==================================================================================================
/** One of the plug-in's parameters as the host sees it, answered from the record's entry. */
class PluginProcessInstance::Parameter : public juce::AudioPluginInstance::HostedParameter
{
public:
    Parameter (PluginProcessInstance& o, int i) : owner (o), index (i) {}

    float getValue() const override
    {
        const Record::ParameterEntry* entry = nullptr;
        // The value was written by another process: NaN and infinity read as 0, and a value of 1.3
        // reads as 1.0. An inactive instance or an index without an entry also gives 0.
        return owner.readEntry (index, entry) && std::isfinite (entry->value) ? juce::jlimit (0.0f, 1.0f, entry->value) : 0.0f;
    }

    void setValue (float newValue) override { owner.setParameterValue (index, newValue); }
    float getDefaultValue() const override { return 0.0f; }

    juce::String getName (int maximumLength) const override
    {
        const Record::ParameterEntry* entry = nullptr;
        return owner.readEntry (index, entry) ? ScanSharedRecord::ReadText (entry->name).substring (0, maximumLength) : juce::String();
    }

    juce::String getLabel() const override { return {}; }

    // The value passed in is ignored: the text is the one that the record holds at the moment,
    // whatever value the caller asks about.
    juce::String getText (float, int maximumLength) const override
    {
        const Record::ParameterEntry* entry = nullptr;
        return owner.readEntry (index, entry) ? ScanSharedRecord::ReadText (entry->text).substring (0, maximumLength) : juce::String();
    }

    float getValueForText (const juce::String&) const override { return 0.0f; }
    // The ID is the plain index, "3" for the fourth parameter, so saved automation fits as long as
    // the plug-in keeps its parameter order.
    juce::String getParameterID() const override { return juce::String (index); }

    bool isAutomatable() const override
    {
        const Record::ParameterEntry* entry = nullptr;
        return owner.readEntry (index, entry) && entry->automatable != 0;
    }

private:
    // The instance owns its parameters, so this reference outlives its use.
    PluginProcessInstance& owner;
    const int index;
};

//==================================================================================================
void PluginProcessInstance::SetContainerDirectory (const juce::String& folder)
{
    // Affects later launches only; containers that already run are left alone. An empty folder
    // brings back the application directory.
    const std::lock_guard<std::mutex> lk (containerDirectoryMutex());
    containerDirectory() = folder;
}

juce::String PluginProcessInstance::GetContainerPath (bool is32Bit)
{
    juce::String folder;
    {
        // The text is copied under the mutex, so a change of folder on another thread cannot
        // disturb the path being built below.
        const std::lock_guard<std::mutex> lk (containerDirectoryMutex());
        folder = containerDirectory();
    }
    if (folder.isEmpty())
        folder = GetApplicationDirectory();
    return folder + "/Tinderbolt Container" + (is32Bit ? "32" : "64");
}

std::unique_ptr<juce::AudioPluginInstance> PluginProcessInstance::Create (const juce::PluginDescription& d)
{
    // The same list check as a load in the program's own process, before anything starts.
    if (! IsPluginAllowedByList (d.pluginFormatName, d.fileOrIdentifier))
    {
        LogLine (d.name + " (" + d.fileOrIdentifier + ") is not an allowed plug-in of the list; not loaded");
        return nullptr;
    }

    std::unique_ptr<PluginProcessInstance> instance (new PluginProcessInstance (d));
    RegisterParameterBroadcaster (instance.get());
    // On failure the unique_ptr deletes the instance, and the destructor takes back the
    // broadcaster registration and ends a container that was already started.
    if (! instance->launch())
        return nullptr;
    return instance;
}

namespace
{
juce::AudioChannelSet channelSet (int channels)
{
    // From three channels on, the canonical sets stand for speaker layouts such as left, centre,
    // right; discrete channels keep plain numbering without such a meaning.
    return channels <= 2 ? juce::AudioChannelSet::canonicalChannelSet (channels) : juce::AudioChannelSet::discreteChannels (channels);
}

} // namespace

juce::AudioProcessor::BusesProperties PluginProcessInstance::BusesOf (const juce::PluginDescription& d)
{
    BusesProperties buses;
    const int ins = juce::jlimit (0, PluginInstanceSharedRecord::maxChannels, d.numInputChannels);
    // A description with neither inputs nor outputs is given two outputs, while 2 inputs and 0
    // outputs stay as they are. Negative counts become 0 and large ones maxChannels, the number of
    // channels the record has room for.
    const int outs = juce::jlimit (0, PluginInstanceSharedRecord::maxChannels, d.numOutputChannels == 0 && ins == 0 ? 2 : d.numOutputChannels);
    if (ins > 0)
        buses = buses.withInput ("Input", channelSet (ins), true);
    if (outs > 0)
        buses = buses.withOutput ("Output", channelSet (outs), true);
    return buses;
}

PluginProcessInstance::PluginProcessInstance (const juce::PluginDescription& d)
    : juce::AudioPluginInstance (BusesOf (d)), description (d)
{
    // Room is made before the first block, 16 bytes for each event the record can hold, so that
    // its MIDI output is collected without allocating on the audio thread.
    midiOut.ensureSize ((size_t) Record::maxMidiEvents * 16);
}

PluginProcessInstance::~PluginProcessInstance()
{
    // Comes first: once Remove returns, the heartbeat thread can no longer call into an object
    // that is being taken apart.
    if (registeredWithHeartbeat)
        ProcessInstanceHeartBeat::Get().Remove (this);
    UnregisterParameterBroadcaster (this);

    // Command 10 whenever the container may still listen, active or not: only a container that
    // does not confirm it is reported dead.
    bool quitConfirmed = false;
    if (record != nullptr && ! dead.load() && record->closing.load() == 0 && IsContainerRunning())
        quitConfirmed = send (Record::commandQuit, quitTimeoutMs);

    // After an earlier death or a CancelAll, deathReported is already set, so this call repeats no
    // report.
    if (! quitConfirmed)
        runDeathPath();

    {
        // A container that confirmed the quit ends by itself; the rest are ended. Either way
        // it is reaped.
        const juce::ScopedLock sl (childLock);
        if (child != nullptr)
            child->waitForProcessToFinish (quitConfirmed ? 1000 : 0);
    }
    endChild();
    UnregisterCancelListener (this);
}

bool PluginProcessInstance::launch()
{
    // Held until the load has been answered, which may take up to loadTimeoutMs; a cancel
    // therefore has to work without this lock.
    const juce::ScopedLock sl (instanceLock);
    RegisterCancelListener (this);
    // Removes the cancel registration on every way out, the early returns included, and does so
    // before instanceLock is released.
    const struct Leave { PluginProcessInstance& i; ~Leave() { UnregisterCancelListener (&i); } } leave { *this };

    const auto file = LocatePluginFile (description.fileOrIdentifier);
    if (file.isEmpty())
    {
        LogLine (description.name + ": plug-in file not found: " + description.fileOrIdentifier);
        return false;
    }

    // An i386 VST 3 is never sent to the 32-bit container, which hosts VST 2 only.
    const bool is32 = IsDll32Bit (file) && ! description.pluginFormatName.equalsIgnoreCase ("VST3");
    const bool is64 = IsDll64Bit (file);
    if (! is32 && ! is64)
    {
        LogLine (description.name + ": no container for the plug-in's machine: " + file);
        return false;
    }
    const auto containerPath = GetContainerPath (is32);
    if (! juce::File (containerPath).existsAsFile())
    {
        LogLine ("container program missing: " + containerPath);
        return false;
    }

    // Made before the child starts, because the block's name is one of its arguments.
    auto* stateRecord = stateBlock().Get();
    if (stateRecord == nullptr)
        return false;

    // The event ID keeps the names apart when the same plug-in is loaded several times.
    instanceMemoryName = "Tinderbolt Plugin " + safeNamePart (description.name) + " Shared Memory " + MakeEventId();
    recordRegion = SharedMemoryBlock::Create (instanceMemoryName.toStdString(), sizeof (Record));
    if (recordRegion == nullptr)
        return false;
    // A plain view into recordRegion, which owns the memory; it stays valid as long as the region
    // does.
    record = static_cast<Record*> (recordRegion->GetData());

    // Only this copy gets the located path. The member keeps the path it was given, and
    // fillInPluginDescription returns that one.
    auto located = description;
    located.fileOrIdentifier = file;
    const auto xml = located.createXml();
    // Written on a single line to save room, since the text has to fit the record's fixed field; a
    // text that does not fit ends the launch.
    if (xml == nullptr || ! ScanSharedRecord::WriteText (record->descriptionXml, xml->toString (juce::XmlElement::TextFormat().singleLine())))
    {
        LogLine (description.name + ": description too long for the container");
        return false;
    }
    record->blockSize = GetEngineBlockSize();
    record->sampleRate = GetEngineSampleRate();
    record->bpm = 120.0;
    // 1 means that no block is pending. processBlock returns early on 0, so without this the first
    // block would never be sent.
    record->blockDone = 1;

    const juce::String bits (is32 ? "32" : "64");
    incomingName = "Tinderbolt <- plugin container " + bits + " event" + MakeEventId();
    requestName = "Tinderbolt -> plugin container " + bits + " event" + MakeEventId();
    replyName = "Tinderbolt return container " + bits + " event" + MakeEventId();
    // The child's arguments name only the two memory blocks. The event names reach it through the
    // record, so the events are opened and their names written before it starts.
    OpenEvents (incomingName, requestName, replyName);
    ScanSharedRecord::WriteText (record->incomingName, incomingName);
    ScanSharedRecord::WriteText (record->requestName, requestName);
    ScanSharedRecord::WriteText (record->replyName, replyName);
    // Puts a first time into the record before the container can look at it; another follows once
    // the load has been answered.
    writeHeartbeat();

    {
        const juce::ScopedLock cl (childLock);
        child = std::make_unique<juce::ChildProcess>();
        // No shell, and the block names as arguments.
        if (! child->start (juce::StringArray { containerPath, stateBlock().Name(), instanceMemoryName }, 0))
        {
            child.reset();
            return false;
        }
    }

    // A cancel can arrive during the steps above, as the listener is registered from the
    // beginning; the load is then not sent at all.
    if (cancelled.load() || ! send (Record::commandLoad, loadTimeoutMs))
        return false;

    // A container that could not load the plug-in answers with nothing published.
    name = ScanSharedRecord::ReadText (record->pluginName);
    // The counts come from the other process and are limited before they size anything here.
    const int ins = Record::Bounded (record->numInputChannels, Record::maxChannels);
    const int outs = Record::Bounded (record->numOutputChannels, Record::maxChannels);
    // All three have to be missing: a plug-in without a name that has channels still counts as
    // loaded.
    if (name.isEmpty() && ins == 0 && outs == 0)
    {
        LogLine (description.name + ": the container could not load the plug-in");
        return false;
    }
    containerProcessId = record->containerProcessId;

    const double rate = GetEngineSampleRate();
    const int block = GetEngineBlockSize();
    // A live block may wait for 98 percent of its own length: 512 samples at 48000 give 10.45, so
    // 10 ms. 16 samples at 96000 give 0.16, which rounds to 0 and is raised to 1.
    blockTimeoutMsRounded = juce::jmax (1, juce::roundToInt (block * 0.98 / rate * 1000.0));
    setPlayConfigDetails (ins, outs, rate, block);

    // The count may exceed maxParameters, the size of the record's table. Parameters beyond the
    // table still exist for the host, but read as 0 with an empty name.
    const int count = Record::Bounded (record->parameterCount, 1 << 16);
    for (int i = 0; i < count; ++i)
    {
        auto p = std::make_unique<Parameter> (*this, i);
        // The processor takes ownership in the next step, so the plain pointer is stored before
        // the move. Both lists grow in the same order, which lets an index from the record pick
        // its proxy.
        proxies.add (p.get());
        addHostedParameter (std::move (p));
    }

    // Set after the name, the layout and the parameters are in place, because processBlock and the
    // record's readers test it before they do anything.
    active = true;
    started = true;
    writeHeartbeat();
    // Registered last, so the heartbeat thread sees only instances whose launch succeeded. The
    // flag tells the destructor whether there is anything to remove.
    ProcessInstanceHeartBeat::Get().Add (this);
    registeredWithHeartbeat = true;
    return true;
}

bool PluginProcessInstance::canSend() const noexcept
{
    // A suspected death closes this gate at once, so no further block or command waits for a
    // silent container while the heartbeat thread has yet to confirm it.
    return record != nullptr && ! dead.load() && ! deathSuspected.load() && record->closing.load() == 0;
}

bool PluginProcessInstance::send (int command, int timeoutMs)
{
    if (! canSend())
        return false;
    // The command has to stand in the record before the container is woken. There is one command
    // field, so callers hold instanceLock, apart from the destructor.
    record->command = command;
    bool died = false;
    const bool replied = SendAndWaitWhileAlive (timeoutMs, [this] { return IsContainerRunning(); }, died);
    // Only noted here; the report, the message and the ending of the child are left to
    // CheckHeartbeat or the destructor, so a caller is not held up by them.
    if (died)
        deathSuspected = true;
    return replied;
}

bool PluginProcessInstance::IsContainerRunning() const
{
    // The heartbeat thread may end and delete the child at any moment, so the pointer is tested
    // and used under one lock.
    const juce::ScopedLock sl (childLock);
    return child != nullptr && child->isRunning();
}

uint32_t PluginProcessInstance::GetContainerProcessId() const noexcept { return containerProcessId; }

int PluginProcessInstance::GetBlockTimeoutMs() const noexcept { return blockTimeoutMsRounded.load(); }

void PluginProcessInstance::writeHeartbeat() noexcept
{
    // Tried once without waiting, because processPiece calls this on the audio thread.
    if (record == nullptr || ! record->lockB.TryLock())
        return; // busy: the next pass writes it
    record->heartbeat = now();
    record->lockB.Unlock();
}

void PluginProcessInstance::endChild()
{
    const juce::ScopedLock sl (childLock);
    if (child == nullptr)
        return;
    EndAndReap (*child);
    child.reset();
}

void PluginProcessInstance::runDeathPath()
{
    // The flags are set on every call, even a repeated one, so the gate is closed before the
    // report is considered.
    dead = true;
    active = false;
    // The exchange lets one caller through when the heartbeat thread and another thread arrive
    // together, so a death is reported once.
    if (deathReported.exchange (true))
        return;

    NotifyGui (DT_STREAM_PROCESSOR, DF_DEATH);
    // Marks the record as closing before the child is ended; canSend tests this too.
    if (record != nullptr)
        record->closing = 1;
    endChild();

    const auto message = name + " Plugin Died";
    // Status messages belong on the message thread, while this usually runs on the heartbeat
    // thread. The text is captured by value because the instance may be gone when the call runs.
    juce::MessageManager::callAsync ([message] { ShowStatusMessage (message, {}); });
    LogLine (message);
}

void PluginProcessInstance::noteUnanswered() noexcept
{
    // Without waiting: a container that has exited is dead for every later block.
    const juce::ScopedTryLock sl (childLock);
    // A container that still runs was merely late: this block is lost, but the link stays open for
    // the next one. When another thread holds childLock, the heartbeat pass finds out instead.
    if (sl.isLocked() && (child == nullptr || ! child->isRunning()))
        deathSuspected = true;
}

void PluginProcessInstance::CheckHeartbeat()
{
    if (dead.load())
        return;
    if (deathSuspected.load() || ! IsContainerRunning())
    {
        // The flags go first, so that a caller woken by Cancel finds the gate closed and sends
        // nothing more.
        runDeathPath();
        Cancel(); // a block or transfer still waiting ends now
        return;
    }
    // A processed block has already written the heartbeat, so only an instance that was idle since
    // the last pass gets one here. The exchange clears the mark for the next pass.
    if (! processedSinceCheck.exchange (false))
        writeHeartbeat();
}

//==================================================================================================
void PluginProcessInstance::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // A state transfer holds the lock for up to an hour: the block passes unchanged meanwhile.
    const juce::ScopedTryLock sl (instanceLock);
    if (! sl.isLocked() || ! active.load() || ! canSend())
        return;

    // Tells CheckHeartbeat that the audio path looks after the heartbeat for now.
    processedSinceCheck = true;
    cancelled = false;

    if (record->blockDone.load() == 0)
        return; // the container still works on an earlier block

    // A render drives blocks faster than real time from its own thread: no device waits there,
    // so the container gets the long bound.
    const bool offline = isNonRealtime() || ! IsAudioThread();
    const int timeoutMs = offline ? nonRealtimeBlockTimeoutMs : blockTimeoutMsRounded.load();
    midiOut.clear();
    const int total = buffer.getNumSamples();
    bool answered = true;
    // Buffers longer than the record go in pieces: if maxSamples were 1024, 2500 samples would go
    // as 1024, 1024 and 452. Each piece has the full time limit. After the first unanswered piece
    // the loop ends; earlier pieces keep the plug-in's output and the rest keeps its input.
    for (int offset = 0; offset < total && answered; offset += Record::maxSamples)
        answered = processPiece (buffer, midi, offset, juce::jmin (Record::maxSamples, total - offset), timeoutMs);

    // The plug-in's events replace the incoming ones, even when it returned none; passing the
    // input through is the plug-in's own choice.
    midi.swapWith (midiOut);
    midiOut.clear();
    takeResults();
}

bool PluginProcessInstance::processPiece (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midiIn,
                                          int offset, int n, int timeoutMs)
{
    // One deadline covers both the wait for lockA and the wait for the answer, so a slow lock
    // leaves less time for the reply.
    const uint32_t deadline = now() + (uint32_t) timeoutMs;
    // Channels beyond maxChannels are not sent and leave with the samples they came with.
    const int channels = juce::jlimit (0, Record::maxChannels, buffer.getNumChannels());

    {
        const TriedLock la (record->lockA, deadline);
        if (! la.locked)
        {
            // The container holds lockA only for a copy: a lock held past the block's bound
            // belongs to a process that died holding it, and the link is wedged for good.
            deathSuspected = true;
            return false;
        }
        // Tested again under the lock, since processBlock looked at it without the lock and only
        // before the first piece.
        if (record->blockDone.load() == 0)
            return false;

        record->blockSize = GetEngineBlockSize();
        record->sampleRate = getSampleRate() > 0.0 ? getSampleRate() : GetEngineSampleRate();
        // Takes lockB while lockA is held; as it only tries, the nesting cannot block.
        writeHeartbeat();

        int count = 0;
        for (const auto meta : midiIn)
        {
            // Takes the events that fall into this piece. An event in the record has three data
            // bytes, so longer messages, such as system exclusive ones, are left out.
            if (meta.samplePosition < offset || meta.samplePosition >= offset + n || meta.numBytes < 1 || meta.numBytes > 3)
                continue;
            if (count >= Record::maxMidiEvents)
                break;
            auto& e = record->midiEvents[count++];
            // Cleared first, so that a message of one or two bytes carries nothing over from an
            // earlier event.
            e.data[0] = e.data[1] = e.data[2] = 0;
            std::memcpy (e.data, meta.data, (size_t) meta.numBytes);
            // Positions count from the start of the piece: with an offset of 1024, an event at
            // 1500 is sent as 476. ReadMidiEvents gets the same offset for the way back.
            e.samplePosition = meta.samplePosition - offset;
        }
        record->midiCount = count;
        record->numSamples = n;
        // A buffer without channels is sent as one silent channel, so a plug-in that only handles
        // MIDI still gets its blocks.
        record->numChannels = juce::jmax (1, channels);
        for (int c = 0; c < juce::jmax (1, channels); ++c)
        {
            if (c < channels)
                std::memcpy (record->audio[c], buffer.getReadPointer (c, offset), sizeof (float) * (size_t) n);
            else
                std::memset (record->audio[c], 0, sizeof (float) * (size_t) n);
        }
        // Cleared last, when the input is complete. Until the container sets it to 1, the record's
        // audio belongs to the container, and later blocks stay away from it even after a
        // time-out.
        record->blockDone = 0;
        record->command = Record::commandProcessBlock;
    }

    // With a limit of 10 ms, of which 3 went on the lock and the copies, 7 remain. The signed
    // difference stays right when the counter wraps, and a deadline already passed becomes 1
    // instead of a huge wait.
    const int remaining = juce::jmax (1, (int) (int32_t) (deadline - now()));
    if (! SendAndWait (remaining))
    {
        noteUnanswered();
        return false;
    }

    const TriedLock la (record->lockA, now() + (uint32_t) juce::jmax (1, timeoutMs));
    // An answer counts only when the block is marked done; otherwise the host's buffer is left as
    // it is, so no half-written output is heard.
    if (! la.locked || record->blockDone.load() != 1)
        return false;

    // The host's own counts: the container's are not trusted for sizes.
    for (int c = 0; c < channels; ++c)
        std::memcpy (buffer.getWritePointer (c, offset), record->audio[c], sizeof (float) * (size_t) n);

    record->ReadMidiEvents (midiOut, offset, n);
    record->midiCount = 0;
    return true;
}

void PluginProcessInstance::takeResults()
{
    int32_t flags = 0;
    {
        // Waits a millisecond at most, since this runs on the audio thread; missed flags stay in
        // the record and are taken after a later block.
        const TriedLock la (record->lockA, now() + 1);
        if (la.locked)
        {
            flags = record->requestFlags.load() & (Record::flagProgramChangedByPlugin | Record::flagProgramsPublished);
            // Clears just the flags taken here. Those the host raised for the container, such as
            // flagPlayingA, have to survive.
            record->requestFlags.fetch_and (~flags);
        }
    }
    if ((flags & Record::flagProgramChangedByPlugin) != 0)
        NotifyGui (DT_STREAM_PROCESSOR, DF_STATE_SELECT);
    if ((flags & Record::flagProgramsPublished) != 0)
        NotifyGui (DT_STREAM_PROCESSOR, DF_STATE_SELECT);

    const TriedLock lc (record->lockC, now() + 1);
    if (! lc.locked)
        return;
    // Taken before the record's queue is read, so that changes are not removed from the record
    // while BroadcastParameterChanges holds the pending list.
    const juce::SpinLock::ScopedTryLockType cl (changeLock);
    if (! cl.isLocked())
        return; // the changes wait for the next block
    Record::ParameterChange changes[Record::maxQueuedIndices];
    // The read is limited to the room left in the pending list, so pendingCount cannot pass
    // maxPendingChanges when several blocks run between two broadcasts.
    const int count = record->ReadChangedParameters (Record::Bounded (record->parameterCount, 1 << 16), changes,
                                                     juce::jmin ((int) Record::maxQueuedIndices, maxPendingChanges - pendingCount));
    for (int i = 0; i < count; ++i)
        pendingParameterChanges[pendingCount++] = { changes[i].index, changes[i].value };
    record->changedCount = 0;
}

void PluginProcessInstance::BroadcastParameterChanges()
{
    // The audio thread fills the same list in takeResults, so this only tries the lock; when it is
    // busy, the changes stay for the next call.
    const juce::SpinLock::ScopedTryLockType cl (changeLock);
    if (! cl.isLocked())
        return;
    for (int i = 0; i < pendingCount; ++i)
    {
        // Only the listeners are told. setValue is not called, so a change that came from the
        // plug-in is not sent back to it.
        const auto change = pendingParameterChanges[i];
        if (change.index < proxies.size())
            proxies.getUnchecked (change.index)->sendValueChangedMessageToListeners (change.value);
    }
    pendingCount = 0;
}

//==================================================================================================
bool PluginProcessInstance::readEntry (int index, const Record::ParameterEntry*& entry) const noexcept
{
    // Two limits apply: the table's fixed size, and the number of parameters the container
    // published, which may be larger or smaller than the table.
    if (record == nullptr || ! active.load() || index < 0 || index >= Record::maxParameters
        || index >= Record::Bounded (record->parameterCount, 1 << 16))
        return false;
    // Leads straight into the shared record and is not a copy, so it must not be kept beyond the
    // call that asked for it.
    entry = &record->parameters[index];
    return true;
}

int PluginProcessInstance::GetParameterCount() const
{
    return record != nullptr && active.load() ? Record::Bounded (record->parameterCount, 1 << 16) : 0;
}

void PluginProcessInstance::setParameterValue (int index, float value) noexcept
{
    // NaN and infinity are refused here, because limiting to 0..1 would not reliably remove a NaN.
    if (! canSend() || index < 0 || index >= Record::maxParameters || ! std::isfinite (value))
        return;
    {
        const TriedLock lc (record->lockC, now() + queryLockMs);
        if (! lc.locked)
            return;
        // Stored before the queue is looked at, so getValue shows the new value at once, even when
        // the container has not yet taken it.
        record->parameters[index].value = juce::jlimit (0.0f, 1.0f, value);
        const int count = Record::Bounded (record->setCount, Record::maxQueuedIndices);
        bool queued = false;
        // An index waits in the queue once: three moves of parameter 5 before the container looks
        // leave one entry and the last value.
        for (int i = 0; i < count; ++i)
            queued = queued || record->setIndices[i] == index;
        if (! queued)
        {
            if (count >= Record::maxQueuedIndices)
                return; // the queue is full: this change is dropped
            record->setIndices[count] = index;
            record->setCount = count + 1;
        }
    }
    // Raised after the index is queued and lockC is released, so the flag does not announce an
    // empty queue and the two locks are not held together.
    const TriedLock la (record->lockA, now() + queryLockMs);
    if (la.locked)
        record->requestFlags.fetch_or (Record::flagParametersSet);
}

const juce::String PluginProcessInstance::getName() const { return name; }

void PluginProcessInstance::fillInPluginDescription (juce::PluginDescription& d) const
{
    d = description;
    // The container's name for the plug-in wins over the scanned one; before a successful load it
    // is empty and the scanned name stays.
    if (name.isNotEmpty())
        d.name = name;
    d.numInputChannels = getTotalNumInputChannels();
    d.numOutputChannels = getTotalNumOutputChannels();
}

bool PluginProcessInstance::acceptsMidi() const { return record != nullptr && record->acceptsMidi != 0; }
bool PluginProcessInstance::producesMidi() const { return record != nullptr && record->producesMidi != 0; }
bool PluginProcessInstance::hasEditor() const { return record != nullptr && active.load() && record->hasEditor != 0; }

int PluginProcessInstance::getNumPrograms()
{
    return record != nullptr && active.load() ? Record::Bounded (record->programCount, 1 << 16) : 0;
}

int PluginProcessInstance::getCurrentProgram()
{
    if (record == nullptr || ! active.load())
        return 0;
    const int program = record->currentProgram;
    // The container's number is checked against the program count; one outside it, or a plug-in
    // without programs, gives 0.
    return program >= 0 && program < getNumPrograms() ? program : 0;
}

void PluginProcessInstance::setCurrentProgram (int index)
{
    if (! canSend() || index < 0)
        return;
    const TriedLock la (record->lockA, now() + queryLockMs);
    if (! la.locked)
        return;
    // The number and its flag are written under one hold of lockA, so a reader that takes the lock
    // cannot find the flag with an older number.
    record->currentProgram = index;
    record->requestFlags.fetch_or (Record::flagProgramSetByHost);
}

const juce::String PluginProcessInstance::getProgramName (int index)
{
    // programNames has maxPrograms places while the program count may be higher; programs beyond
    // the table have an empty name.
    if (record == nullptr || ! active.load() || index < 0 || index >= Record::maxPrograms || index >= getNumPrograms())
        return {};
    return ScanSharedRecord::ReadText (record->programNames[index]);
}

//==================================================================================================
void PluginProcessInstance::SetBpm (double bpm) noexcept
{
    if (! canSend() || ! std::isfinite (bpm))
        return;
    // Waits a millisecond at most. When the lock stays busy the record keeps its old tempo until
    // the next call.
    const TriedLock la (record->lockA, now() + 1);
    if (la.locked)
        record->bpm = bpm;
}

void PluginProcessInstance::SetPlayingA (bool playing) noexcept
{
    if (! canSend())
        return;
    const TriedLock la (record->lockA, now() + 1);
    if (la.locked)
    {
        record->playingA = playing ? 1 : 0;
        // Raised together with the value, so that the container can tell a newly set state from
        // one it has already handled.
        record->requestFlags.fetch_or (Record::flagPlayingA);
    }
}

void PluginProcessInstance::SetPlayingB (bool playing) noexcept
{
    if (! canSend())
        return;
    const TriedLock la (record->lockA, now() + 1);
    if (la.locked)
    {
        record->playingB = playing ? 1 : 0;
        record->requestFlags.fetch_or (Record::flagPlayingB);
    }
}

void PluginProcessInstance::SetPlayPosition (double timeInSamples, double ppq, double ppqOfLastBarStart) noexcept
{
    // Skipped rather than waited for while a command or a state transfer holds the lock; a later
    // call brings a newer position anyway.
    const juce::ScopedTryLock sl (instanceLock);
    if (! sl.isLocked() || ! canSend())
        return;
    record->timeInSamples = timeInSamples;
    record->ppqPosition = ppq;
    record->ppqPositionOfLastBarStart = ppqOfLastBarStart;
}

//==================================================================================================
bool PluginProcessInstance::readState (int command, juce::MemoryBlock& destination)
{
    auto& states = stateBlock();
    // Held from the request until the bytes are copied out, so another instance cannot overwrite
    // the shared block in between. It is taken before instanceLock here and in writeState; the
    // opposite order in one of them could lock both up.
    const juce::ScopedLock tl (states.transferLock);
    const juce::ScopedLock sl (instanceLock);
    auto* stateRecord = states.Get();
    if (stateRecord == nullptr || ! active.load() || ! send (command, command == Record::commandGetDescription ? descriptionTimeoutMs : stateTimeoutMs))
        return false;

    const TriedLock ls (stateRecord->lock, now() + 5000);
    if (! ls.locked)
        return false;
    // Read once into a local, so that the number checked is also the number used for the copy.
    const int32_t length = stateRecord->length;
    if (length < 0 || length > PluginStateRecord::maxLength)
        return false;
    // The container hands over nothing (length 0) for a state larger than the block: that is no
    // state, and must not replace the last one.
    if (length == 0 && command != Record::commandGetDescription)
        return false;
    destination.replaceAll (stateRecord->data, (size_t) length);
    return true;
}

void PluginProcessInstance::readStateOrLast (bool wholeState, juce::MemoryBlock& destination)
{
    // A save after the container died or was deactivated keeps the settings: the last state
    // that crossed the link.
    juce::MemoryBlock read;
    const juce::ScopedLock sl (lastStateLock);
    // Whole states and program states are remembered apart, because one cannot stand in for the
    // other when the container is gone.
    auto& last = wholeState ? lastState : lastProgramState;
    if (readState (wholeState ? Record::commandGetState : Record::commandGetProgramState, read))
        CopyBlock (read, last);
    else
        LogLine (name + ": the container did not hand over the state; the last one is kept");
    // Gives the state just read or, after a failure, the one remembered earlier; if none has
    // crossed yet, the destination ends up empty.
    CopyBlock (last, destination);
}

void PluginProcessInstance::getStateInformation (juce::MemoryBlock& destination) { readStateOrLast (true, destination); }

void PluginProcessInstance::getCurrentProgramStateInformation (juce::MemoryBlock& destination) { readStateOrLast (false, destination); }

void PluginProcessInstance::writeState (int command, const void* data, int sizeInBytes)
{
    // An empty whole state is ignored so that it cannot wipe the plug-in's settings or the
    // remembered state; an empty program state is let through.
    if (! active.load() || cancelled.load() || sizeInBytes < 0 || (command == Record::commandSetState && sizeInBytes == 0))
        return;
    // Refused as a whole before any lock is taken, since a state cut to fit would not be the state
    // that was saved.
    if (sizeInBytes > PluginStateRecord::maxLength)
    {
        LogLine (name + ": a state of " + juce::String (sizeInBytes) + " bytes is too large for the container; not sent");
        return;
    }

    auto& states = stateBlock();
    const juce::ScopedLock tl (states.transferLock);
    auto* stateRecord = states.Get();
    if (stateRecord == nullptr)
        return;
    // Lets a cancel end the wait below, which can last up to stateTimeoutMs. No return lies
    // between here and the matching removal.
    RegisterCancelListener (this);
    {
        const TriedLock ls (stateRecord->lock, now() + 5000);
        if (ls.locked)
        {
            std::memcpy (stateRecord->data, data, (size_t) sizeInBytes);
            stateRecord->length = sizeInBytes;
        }
    }
    bool taken = false;
    {
        // Taken for the command alone: the copy above works on the shared block, so audio goes on
        // until the container is asked to load the state.
        const juce::ScopedLock sl (instanceLock);
        taken = send (command, stateTimeoutMs);
    }
    UnregisterCancelListener (this);
    if (! taken)
    {
        LogLine (name + ": the container did not take the state");
        return;
    }
    // Remembered only after the container took it, so that readStateOrLast can return it if the
    // container dies later.
    const juce::ScopedLock sl (lastStateLock);
    (command == Record::commandSetState ? lastState : lastProgramState).replaceAll (data, (size_t) sizeInBytes);
}

void PluginProcessInstance::setStateInformation (const void* data, int sizeInBytes)
{
    writeState (Record::commandSetState, data, sizeInBytes);
}

void PluginProcessInstance::setCurrentProgramStateInformation (const void* data, int sizeInBytes)
{
    writeState (Record::commandSetProgramState, data, sizeInBytes);
}

bool PluginProcessInstance::GetDescription (juce::PluginDescription& d)
{
    juce::MemoryBlock xmlBytes;
    // The description travels as XML text through the state block, so it waits its turn behind the
    // state transfers of other instances.
    if (! readState (Record::commandGetDescription, xmlBytes))
        return false;
    // Written by another process: checked as text, then through the guarded entry, as every
    // outside document.
    const auto text = Utf8Text::Decode (xmlBytes);
    if (! text.has_value())
        return false;
    if (auto xml = ParseWholeXmlText (*text))
        return d.loadFromXml (*xml);
    return false;
}

void PluginProcessInstance::OpenContainerEditor()
{
    // Registered before the wait for instanceLock, so that a container slow to open its window can
    // be given up.
    RegisterCancelListener (this);
    {
        const juce::ScopedLock sl (instanceLock);
        if (record != nullptr && record->hasEditor != 0)
            send (Record::commandOpenEditor, editorTimeoutMs);
    }
    UnregisterCancelListener (this);
}

namespace
{
/** The program's window that a container's editor is adopted into: the first top-level window
    on the screen, else the first native window. The container publishes its editor's window
    only when there is one. */
uint32_t mainWindowHandle()
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* window = juce::TopLevelWindow::getTopLevelWindow (i))
            if (auto* peer = window->getPeer())
                return (uint32_t) (juce::pointer_sized_uint) peer->getNativeHandle();
    // Reached when no top-level window has a native window yet; without any native window the
    // result is 0.
    auto* peer = juce::ComponentPeer::getNumPeers() > 0 ? juce::ComponentPeer::getPeer (0) : nullptr;
    return peer != nullptr ? (uint32_t) (juce::pointer_sized_uint) peer->getNativeHandle() : 0u;
}
} // namespace

juce::AudioProcessorEditor* PluginProcessInstance::createEditor()
{
    TB_ASSERT_MESSAGE_THREAD;
    // An inactive or dead instance still gets a window, with handle 0, so the host has something
    // to show. It also keeps the record from being read below when there is none.
    if (! IsActive() || dead.load())
        return new ProcessPluginWindow (*this, 0);
    if (record->hasEditor == 0)
        return nullptr;

    // The editor is opened once: a handle already in the record is used again. The main window's
    // handle has to be written before the command, because the container needs it while opening.
    if (record->editorWindowHandle == 0 && canSend())
    {
        record->mainWindowHandle = mainWindowHandle();
        OpenContainerEditor();
    }
    // canSend is asked again because the container may have died while opening; its window handle
    // is then replaced by 0.
    return new ProcessPluginWindow (*this, canSend() ? record->editorWindowHandle : 0u);
}

void PluginProcessInstance::SetActive (bool shouldBeActive)
{
    {
        // Waits until a running block or command has finished, so the state does not change in the
        // middle of one. A dead instance cannot be made active again.
        const juce::ScopedLock sl (instanceLock);
        active = shouldBeActive && ! dead.load();
    }
    NotifyGui (DT_STREAM_PROCESSOR, DF_ACTIVE);
}

bool PluginProcessInstance::IsActive() const noexcept { return active.load() && record != nullptr; }
// Set by launch and left alone by SetActive and the death path, so it tells an instance that has
// stopped from one that never ran.
bool PluginProcessInstance::IsStarted() const noexcept { return started.load() && record != nullptr; }

// Works without instanceLock, because the call to be cancelled is usually the one that holds it.
void PluginProcessInstance::CancelAll()
{
    cancelled = true;
    // Wakes the waiting call first; after that the container is asked to quit, with a time limit
    // of its own.
    Cancel();
    if (canSend())
    {
        record->command = Record::commandQuit;
        SendAndWait (cancelQuitTimeoutMs);
    }
    // Set only after the quit request, because canSend would otherwise have refused it.
    dead = true;
    active = false;
    deathReported = true; // given up on purpose: no death to report
    if (record != nullptr)
        record->closing = 1;
    // Ends the child whether or not it answered, so no container stays behind after a cancel.
    endChild();
}

// An instance has a single container, so giving up the current step gives up the whole instance.
void PluginProcessInstance::CancelCurrent() { CancelAll(); }
