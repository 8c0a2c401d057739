/*
 * Hosts one plug-in in this process for a main program, which talks to it through two shared
 * memory blocks: the instance record for commands, audio, MIDI and parameters, and the state
 * record for state blobs and the description. Commands arrive in NotificationReceived: audio
 * blocks run right there, load, unload, editor and quit wait as flags for the timer, and state and
 * description work is posted to the message thread. The object's own lock keeps these threads
 * apart at the plug-in, while lockA, lockB, lockC and the state record's lock guard the shared
 * fields. The process ends when the message thread hangs or when the main program's heartbeat goes
 * stale.
 */
#include "sandbox/container/PluginContainer.h"
#include "platform/XmlReader.h"

#include "platform/Log.h"
#include "platform/SharedMemoryBlock.h"
#include "plugins/PluginFormats.h"
#include "plugins/ScanSharedRecord.h"

#include <cmath>
#include <unistd.h>

using Record = PluginInstanceSharedRecord;

namespace
{
constexpr int timerIntervalMs = 50;
// Holds from the watchdog's start until the first timer tick, which raises the limit to
// tickWatchdogMs.
constexpr int startWatchdogMs = 2000;
constexpr int tickWatchdogMs = 5000;
// Loading, opening an editor and the unload before quitting block the message thread, so no ping
// can come until they return; they get this longer limit.
constexpr int longWorkWatchdogMs = 60000;
constexpr uint32_t lockWaitMs = 1000;

uint32_t now() noexcept { return juce::Time::getMillisecondCounter(); }

bool lockRecord (InterprocessSpinLock& lock) noexcept
{
    // Bounded: a main program that died holding a lock must not stop the container for good.
    return Record::TryLockUntil (lock, now() + lockWaitMs);
}

// Holds one lock of the shared record for a scope, or gives up after lockWaitMs. The member locked
// tells which, and the destructor releases only a lock that was really taken.
struct RecordLock
{
    explicit RecordLock (InterprocessSpinLock& l) noexcept : lock (l), locked (lockRecord (l)) {}
    ~RecordLock() { if (locked) lock.Unlock(); }
    InterprocessSpinLock& lock;
    const bool locked;
};

// Replaces an unusable value rather than clamping it: a rate of 4000 or NaN becomes 44100, not
// 8000, and a block size of 0 or 70000 becomes 512. The values come from shared memory and go
// straight into prepareToPlay and divisions.
double boundedRate (double rate) noexcept { return std::isfinite (rate) && rate >= 8000.0 && rate <= 768000.0 ? rate : 44100.0; }
int boundedBlock (int size) noexcept { return size >= 1 && size <= 65536 ? size : 512; }
} // namespace

/** The position the plug-in sees: tempo 120 and 4/4 at start; the blocks bring the rest. */
class PluginContainer::PlayHead : public juce::AudioPlayHead
{
public:
    PlayHead()
    {
        position.setBpm (120.0);
        position.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        position.setTimeInSamples (0);
        position.setTimeInSeconds (0.0);
        position.setPpqPosition (0.0);
        position.setPpqPositionOfLastBarStart (0.0);
        position.setIsPlaying (false);
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        const juce::SpinLock::ScopedLockType sl (positionLock);
        return position;
    }

    // Runs the change under the same spin lock as getPosition, so the plug-in gets a copy that is
    // never half updated. The change must be short and must not call getPosition, because this
    // lock cannot be entered twice by one thread.
    template <typename Change>
    void Update (Change&& change)
    {
        const juce::SpinLock::ScopedLockType sl (positionLock);
        change (position);
    }

private:
    juce::SpinLock positionLock;
    PositionInfo position;
};

/** The window "VST Editor": the editor alone, without title bar, buttons or border, so that the
    window the main program adopts has the editor's size. Not on the taskbar. */
class EditorWindow : public juce::DocumentWindow
{
public:
    // The last argument keeps the window off the desktop; openEditor adds it later with style
    // flags 0, once the editor is inside.
    EditorWindow() : juce::DocumentWindow ("VST Editor", juce::Colours::black, 0, false)
    {
        setUsingNativeTitleBar (false);
        setTitleBarHeight (0);
        setSize (600, 500);
    }
    juce::BorderSize<int> getBorderThickness() override { return {}; }
    juce::BorderSize<int> getContentComponentBorder() override { return {}; }
    void closeButtonPressed() override {}
};

/** Ends the container when its message thread stops answering: the timer pings it every tick. */
class PluginContainer::HealthTest : public juce::Thread
{
public:
    explicit HealthTest (Record* r) : juce::Thread ("Health Test"), record (r) {}
    ~HealthTest() override { stopThread (2000); }

    void Ping() noexcept { lastPing = now(); }
    void SetTimeout (int ms) noexcept { timeoutMs = ms; }
    // Pings before enabling, so that time spent disabled does not count as a hang: after a state
    // call of 20 seconds the limit starts again from zero.
    void SetEnabled (bool on) noexcept
    {
        Ping();
        enabled = on;
    }

    void run() override
    {
        Ping();
        auto previousPass = now();
        while (! threadShouldExit())
        {
            // A hang is noticed up to about 250 ms after the limit has passed, since the test is
            // made once per wait. Stopping the thread wakes it early.
            wait (250);
            // The differences are taken as signed numbers. They stay right when the millisecond
            // counter wraps (5 minus 0xFFFFFFFB gives 10), and a ping that arrives just after this
            // reading gives a small negative age instead of a huge one that would end the process.
            const auto t = now();
            if ((int32_t) (t - previousPass) >= Record::staleHeartbeatMs)
                Ping(); // the whole process was stalled (a system sleep): not a hang
            else if (enabled && (int32_t) (t - lastPing.load()) > timeoutMs.load())
            {
                // Written first because _exit runs no destructors: this mark in shared memory is
                // all the main program gets from a container that ends here.
                record->closing = 1;
                ::_exit (0); // the message thread is stuck; nothing else can end the process
            }
            previousPass = t;
        }
    }

private:
    Record* record;
    std::atomic<uint32_t> lastPing { 0 };
    std::atomic<int> timeoutMs { startWatchdogMs };
    std::atomic<bool> enabled { true };
};

// Each early return leaves record null, which makes NotificationReceived ignore commands and
// unload skip the reply. record is set only when both blocks are open, large enough for their
// structs, and the three names are present.
PluginContainer::PluginContainer (const juce::String& stateBlockName, const juce::String& instanceBlockName, std::function<void()> q)
    : playHead (std::make_unique<PlayHead>()), quit (std::move (q)), alive (std::make_shared<std::atomic<bool>> (true))
{
    GetPluginFormatManager(); // VST 2 and VST 3, as the scanner lists them
    // Room taken now, so that reading a full queue of events in a block need not allocate.
    midi.ensureSize (Record::maxMidiEvents * 16);

    if (stateBlockName.isEmpty() || instanceBlockName.isEmpty())
        return;
    stateRegion = SharedMemoryBlock::Open (stateBlockName.toStdString());
    instanceRegion = SharedMemoryBlock::Open (instanceBlockName.toStdString());
    if (stateRegion == nullptr || instanceRegion == nullptr
        || stateRegion->GetSize() < sizeof (PluginStateRecord) || instanceRegion->GetSize() < sizeof (Record))
        return;

    state = static_cast<PluginStateRecord*> (stateRegion->GetData());
    auto* r = static_cast<Record*> (instanceRegion->GetData());

    const auto incoming = ScanSharedRecord::ReadText (r->incomingName);
    const auto request = ScanSharedRecord::ReadText (r->requestName);
    const auto reply = ScanSharedRecord::ReadText (r->replyName);
    if (incoming.isEmpty() || request.isEmpty() || reply.isEmpty())
        return;

    record = r;
    watchdog = std::make_unique<HealthTest> (record);
    watchdog->startThread (juce::Thread::Priority::highest);
    // The record and the watchdog must exist before this line, since commands can arrive as soon
    // as the events are open and their handlers use both.
    OpenEvents (request, incoming, reply);
    startTimer (timerIntervalMs);
}

PluginContainer::~PluginContainer()
{
    // Comes first so that work already posted to the message thread does nothing when it runs
    // later. The timer stops before the watchdog goes, because timerCallback uses it, and with the
    // watchdog gone a slow unload is not taken for a hang.
    alive->store (false);
    stopTimer();
    watchdog.reset();
    unload();
}

void PluginContainer::NotificationReceived()
{
    if (record == nullptr)
        return;

    // Work that the framework's hosts want on the message thread goes there; the reply follows
    // the work. The link's thread waits for nothing of it.
    const auto onMessageThread = [this] (auto work)
    {
        // The shared flag outlives this object, so the posted call can test it even after the
        // destructor has run. Test and work both happen on the message thread.
        auto token = alive;
        juce::MessageManager::callAsync ([this, token, work]
        {
            if (token->load())
                work();
        });
    };

    switch (record->command.load())
    {
        case Record::commandLoad:           loadRequested = true; break;
        case Record::commandUnload:         unloadRequested = true; break;
        case Record::commandOpenEditor:     editorRequested = true; break;
        // Runs on the link's own thread: waiting for the timer could cost up to 50 ms for each
        // block.
        case Record::commandProcessBlock:   processBlock(); break;
        case Record::commandSetState:       onMessageThread ([this] { setState (true); }); break;
        case Record::commandGetState:       onMessageThread ([this] { getState (true); }); break;
        case Record::commandSetProgramState: onMessageThread ([this] { setState (false); }); break;
        case Record::commandGetProgramState: onMessageThread ([this] { getState (false); }); break;
        case Record::commandGetDescription: onMessageThread ([this] { getDescription(); }); break;
        case Record::commandQuit:           quitRequested = true; break;
        default: break;
    }
}

// Tells whether the main program has stopped renewing its heartbeat. When lockB is busy the answer
// is no, and the next tick asks again.
bool PluginContainer::heartbeatIsStale()
{
    const auto t = now();
    if (! record->lockB.TryLock())
        return false;
    bool stale = false;
    // After a system sleep both processes have been still and the heartbeat looks old through no
    // fault of the main program. A long gap between two of our own ticks shows this, so the
    // heartbeat is set to now and the main program gets a full interval to renew it.
    if (lastTick != 0 && (int32_t) (t - lastTick) >= Record::staleHeartbeatMs)
        record->heartbeat = t; // this process was stalled, not the main program
    else
        stale = Record::HeartbeatAge (record->heartbeat.load(), t) > Record::staleHeartbeatMs;
    record->lockB.Unlock();
    lastTick = t;
    return stale;
}

// Stops the timer first so that no further tick starts work. The quit callback only posts the
// application's quit, so the container is not destroyed inside its own timer callback.
void PluginContainer::quitNow()
{
    stopTimer();
    record->closing = 1;
    if (quit)
        quit();
}

void PluginContainer::timerCallback()
{
    watchdog->SetTimeout (tickWatchdogMs);
    watchdog->Ping();

    if (heartbeatIsStale())
    {
        quitNow();
        return;
    }

    if (quitRequested.exchange (false))
    {
        watchdog->SetTimeout (longWorkWatchdogMs);
        unload();
        quitNow();
        return;
    }

    // At most one of the three runs in a tick, and the flags keep no order of arrival: with load
    // and unload both set, load runs now and unload on the next tick. Two loads that arrive before
    // a tick become one.
    if (loadRequested.exchange (false))
        load();
    else if (unloadRequested.exchange (false))
        unload();
    else if (editorRequested.exchange (false))
        openEditor();

    watchdog->SetTimeout (tickWatchdogMs);
    watchdog->Ping();

    // The timer's own work only tries the lock: a plug-in hung in its block holds it, and the
    // message thread must keep answering the watchdog and the quit.
    const juce::ScopedTryLock sl (lock);
    if (! sl.isLocked())
        return;

    // Follows a program change by one tick: the branch below sets the program, and the next tick
    // publishes the new names and values. The flag is raised after publishing, so whoever sees it
    // finds the new texts in place.
    if (programInfoPending.exchange (false))
    {
        publishInformation();
        const RecordLock la (record->lockA);
        if (la.locked)
            record->requestFlags.fetch_or (Record::flagProgramsPublished);
    }
    else if (programChangePending.load())
    {
        const int program = pendingProgram.load();
        if (plugin != nullptr && program >= 0 && program < plugin->getNumPrograms())
        {
            plugin->setCurrentProgram (program);
            programInfoPending = true;
        }
        // Cleared only after the program is set, because publishProgramChange stays quiet while
        // this is true. A number outside the plug-in's programs is dropped here too.
        programChangePending = false;
    }

    publishParameterTexts();
}

// Replies whether or not a plug-in came up. Missing or unreadable XML leaves the description
// empty, which fails the path test below, so nothing is created. With a plug-in already loaded no
// second one is made; the present one is prepared again and its data republished.
void PluginContainer::load()
{
    const juce::ScopedLock sl (lock);
    watchdog->SetTimeout (longWorkWatchdogMs);

    juce::PluginDescription description;
    if (auto xml = ParseWholeXmlText (ScanSharedRecord::ReadText (record->descriptionXml)))
        description.loadFromXml (*xml);

    const double rate = boundedRate (record->sampleRate);
    const int block = boundedBlock (record->blockSize);
    const juce::File file (description.fileOrIdentifier);

    if (plugin == nullptr && juce::File::isAbsolutePath (description.fileOrIdentifier) && file.exists())
    {
        juce::String error;
        plugin = CreatePluginInstanceInProcess (description, rate, block, error);
        if (plugin == nullptr)
            LogLine ("container: " + description.name + " did not load: " + error);
    }

    if (plugin != nullptr)
    {
        // Comes before prepareToPlay, as the bus layout must be settled when the plug-in prepares,
        // and before the channel counts are read, so that they include the buses enabled here.
        plugin->enableAllBuses();
        plugin->prepareToPlay (rate, block);
        plugin->setPlayHead (playHead.get());

        {
            const RecordLock la (record->lockA);
            ScanSharedRecord::WriteText (record->pluginName, plugin->getName());
            record->numInputChannels = plugin->getTotalNumInputChannels();
            record->numOutputChannels = plugin->getTotalNumOutputChannels();
            record->acceptsMidi = plugin->acceptsMidi() ? 1 : 0;
            record->producesMidi = plugin->producesMidi() ? 1 : 0;
            record->hasEditor = plugin->hasEditor() ? 1 : 0;
            record->latencySamples = plugin->getLatencySamples();
        }
        publishInformation();
        // From here on the plug-in's own parameter and latency changes reach the record. What it
        // did while preparing is already covered by the values just published.
        plugin->addListener (this);
        record->containerProcessId = (uint32_t) ::getpid();
    }

    watchdog->SetTimeout (tickWatchdogMs);
    watchdog->Ping();
    SignalReply();
}

// The window owns the editor and so goes first: an editor must be deleted before its processor.
// The lock makes this wait for a block that is still running. record is null when the constructor
// gave up early, and then there is nobody to answer.
void PluginContainer::unload()
{
    const juce::ScopedLock sl (lock);
    editorWindow.reset();
    if (plugin != nullptr)
    {
        plugin->removeListener (this);
        plugin->releaseResources();
        plugin.reset();
    }
    if (record != nullptr)
        SignalReply();
}

void PluginContainer::openEditor()
{
    const juce::ScopedLock sl (lock);
    watchdog->SetTimeout (longWorkWatchdogMs);

    // Without a display there is nowhere to show it.
    const bool hasDisplay = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    // A repeated command keeps the open window and goes on to publish its handle below. The reply
    // is sent even when no editor could be shown.
    if (hasDisplay && plugin != nullptr && plugin->hasEditor() && editorWindow == nullptr)
    {
        if (auto* editor = plugin->createEditorIfNeeded())
        {
            editorWindow = std::make_unique<EditorWindow>();
            editorWindow->setContentOwned (editor, true);
            editorWindow->addToDesktop (0);
            editorWindow->setVisible (true);
        }
    }
    // Also for a window opened before the main program had one to adopt it into.
    if (editorWindow != nullptr && record->mainWindowHandle != 0)
        if (auto* peer = editorWindow->getPeer())
            record->editorWindowHandle = (uint32_t) (juce::pointer_sized_uint) peer->getNativeHandle();

    watchdog->SetTimeout (tickWatchdogMs);
    watchdog->Ping();
    SignalReply();
}

// Takes over what the main program flagged since the last call. Callers hold the object's lock. If
// lockA cannot be had, the flags stay set and the next call finds them.
void PluginContainer::applyPendingChanges()
{
    int32_t flags = 0;
    {
        const RecordLock la (record->lockA);
        if (! la.locked)
            return;
        flags = record->requestFlags.load();
        const int32_t handled = flags & (Record::flagParametersSet | Record::flagProgramSetByHost | Record::flagPlayingA
                                         | Record::flagPlayingB | Record::flagPrepareAgain);
        // Clears only the bits handled here. Bits that travel the other way, such as
        // flagProgramsPublished, must stay for the main program to read.
        record->requestFlags.fetch_and (~handled);

        if ((flags & Record::flagProgramSetByHost) != 0)
        {
            // Only noted here, since this usually runs on the link's thread; the timer or setState
            // makes the change on the message thread.
            pendingProgram = record->currentProgram;
            programChangePending = true;
        }
        if ((flags & Record::flagPlayingA) != 0)
        {
            // A stop through this flag also moves the position back to beat 0, while a stop
            // through flagPlayingB below leaves the position where it is.
            const bool playing = record->playingA != 0;
            playHead->Update ([playing] (auto& p)
            {
                p.setIsPlaying (playing);
                if (! playing)
                    p.setPpqPosition (0.0);
            });
        }
        if ((flags & Record::flagPlayingB) != 0)
        {
            const bool playing = record->playingB != 0;
            playHead->Update ([playing] (auto& p) { p.setIsPlaying (playing); });
        }
    }

    // Done after lockA is released, so that lockA and lockC are not held together.
    if ((flags & Record::flagParametersSet) != 0)
        applySetParameters();

    if ((flags & Record::flagPrepareAgain) != 0)
    {
        auto token = alive;
        // prepareToPlay goes to the message thread and takes the object's lock there, so it waits
        // for the current block to finish. Rate and size are read at that time, which gives the
        // latest values if several requests came in.
        juce::MessageManager::callAsync ([this, token]
        {
            if (! token->load())
                return;
            const juce::ScopedLock sl (lock);
            if (plugin != nullptr)
                plugin->prepareToPlay (boundedRate (record->sampleRate), boundedBlock (record->blockSize));
        });
    }
}

void PluginContainer::applySetParameters()
{
    if (plugin == nullptr)
        return;
    const auto& params = plugin->getParameters();
    const RecordLock lc (record->lockC);
    if (! lc.locked)
        return;

    int32_t indices[Record::maxQueuedIndices];
    const int count = record->ReadSetIndices (params.size(), indices);
    for (int i = 0; i < count; ++i)
    {
        const int32_t index = indices[i];
        auto& entry = record->parameters[index];
        // An infinite or NaN value becomes 0 and 1.7 becomes 1, so the plug-in only gets values
        // from 0 to 1.
        const float value = std::isfinite (entry.value) ? juce::jlimit (0.0f, 1.0f, entry.value) : 0.0f;
        auto* p = params.getUnchecked (index);
        // setValue does not notify listeners by itself, unlike setValueNotifyingHost, so the main
        // program's own change is not queued back to it. Reading the value again records what the
        // plug-in made of it, such as a stepped parameter that rounds.
        p->setValue (value);
        entry.value = p->getValue();
    }
    // Emptied under the same lock that covered the reading, so an index added by the main program
    // cannot get lost in between.
    record->setCount = 0;
}

// The counts written are the plug-in's own and may be larger than the tables, which are filled
// only up to maxPrograms and maxParameters; a reader must bound them. If lockA is busy, the
// parameters are skipped as well.
void PluginContainer::publishInformation()
{
    if (plugin == nullptr)
        return;

    {
        const RecordLock la (record->lockA);
        if (! la.locked)
            return;
        record->currentProgram = plugin->getCurrentProgram();
        record->programCount = plugin->getNumPrograms();
        record->latencySamples = plugin->getLatencySamples();
        const int programs = juce::jmin (plugin->getNumPrograms(), Record::maxPrograms);
        // Writes the unused slots too, so that names from a longer, earlier list do not remain.
        for (int i = 0; i < Record::maxPrograms; ++i)
            ScanSharedRecord::WriteText (record->programNames[i], i < programs ? plugin->getProgramName (i) : juce::String());
    }

    const auto& params = plugin->getParameters();
    const RecordLock lc (record->lockC);
    if (! lc.locked)
        return;
    record->parameterCount = params.size();
    for (int i = 0; i < juce::jmin (params.size(), Record::maxParameters); ++i)
    {
        auto* p = params.getUnchecked (i);
        auto& entry = record->parameters[i];
        ScanSharedRecord::WriteText (entry.name, p->getName (64));
        ScanSharedRecord::WriteText (entry.text, p->getCurrentValueAsText());
        entry.value = p->getValue();
        entry.automatable = p->isAutomatable() ? 1 : 0;
    }
}

void PluginContainer::publishParameterTexts()
{
    // Texts need the message thread in the framework's hosts; the blocks leave them to the timer.
    if (plugin == nullptr)
        return;
    const auto& params = plugin->getParameters();
    const RecordLock lc (record->lockC);
    if (! lc.locked)
        return;
    for (int i = 0; i < juce::jmin (params.size(), Record::maxParameters); ++i)
        ScanSharedRecord::WriteText (record->parameters[i].text, params.getUnchecked (i)->getCurrentValueAsText());
}

// Reports a program the plug-in switched to by itself. While a change from the main program is
// pending, the two numbers differ for another reason: with 5 requested and the plug-in still on 2,
// comparing would write 2 back and report it as the plug-in's choice.
void PluginContainer::publishProgramChange()
{
    if (programChangePending.load())
        return;
    const int program = plugin->getCurrentProgram();
    const RecordLock la (record->lockA);
    if (la.locked && program != record->currentProgram)
    {
        record->currentProgram = program;
        record->requestFlags.fetch_or (Record::flagProgramChangedByPlugin);
    }
}

// Takes the input from the record, runs the plug-in on the record's audio in place, and writes its
// MIDI back. Without a plug-in, with more than maxChannels on either side, or with lockA busy, the
// audio stays as it came.
void PluginContainer::processBlock()
{
    const juce::ScopedLock sl (lock);

    if (plugin != nullptr)
    {
        applyPendingChanges();
        record->blockDone = 0;

        const int ins = plugin->getTotalNumInputChannels();
        const int outs = plugin->getTotalNumOutputChannels();
        // Locked by hand because lockA is released before the plug-in runs and taken again for the
        // MIDI output. publishProgramChange and audioProcessorChanged take lockA themselves, and
        // the latter can be called from inside the plug-in's block.
        if (ins <= Record::maxChannels && outs <= Record::maxChannels && lockRecord (record->lockA))
        {
            const int n = Record::Bounded (record->numSamples, Record::maxSamples);
            const int channels = juce::jmax (1, Record::Bounded (record->numChannels, Record::maxChannels));
            const double rate = boundedRate (record->sampleRate);
            const double bpm = std::isfinite (record->bpm) && record->bpm > 0.0 ? record->bpm : 120.0;
            const double samples = std::isfinite (record->timeInSamples) ? record->timeInSamples : 0.0;
            const double ppq = std::isfinite (record->ppqPosition) ? record->ppqPosition : 0.0;
            const double lastBar = std::isfinite (record->ppqPositionOfLastBarStart) ? record->ppqPositionOfLastBarStart : 0.0;
            playHead->Update ([&] (auto& p)
            {
                p.setBpm (bpm);
                p.setTimeInSamples ((juce::int64) samples);
                // For example, 88200 samples at a rate of 44100 give 2.0 seconds.
                p.setTimeInSeconds (samples / rate);
                p.setPpqPosition (ppq);
                p.setPpqPositionOfLastBarStart (lastBar);
            });

            midi.clear();
            record->ReadMidiEvents (midi, 0, n);
            record->lockA.Unlock();

            // The plug-in may want more channels than the block carries: the record has room
            // for them, silent.
            const int width = juce::jmin (Record::maxChannels, juce::jmax (channels, ins, outs));
            float* pointers[Record::maxChannels];
            // With 2 channels sent and a plug-in of 2 inputs and 6 outputs, width is 6 and
            // channels 2 to 5 are cleared, so they do not carry sound from an earlier block.
            for (int c = 0; c < width; ++c)
            {
                pointers[c] = record->audio[c];
                if (c >= channels)
                    juce::FloatVectorOperations::clear (pointers[c], n);
            }
            juce::AudioBuffer<float> buffer (pointers, width, n);
            plugin->processBlock (buffer, midi);
            publishProgramChange();

            if (lockRecord (record->lockA))
            {
                int count = 0;
                for (const auto meta : midi)
                {
                    if (count >= Record::maxMidiEvents)
                        break;
                    // An event in the record has three data bytes, so longer messages such as
                    // SysEx are left out and take no slot.
                    if (meta.numBytes < 1 || meta.numBytes > 3)
                        continue;
                    auto& e = record->midiEvents[count++];
                    // A two-byte message must not keep the third byte of whatever used this slot
                    // before.
                    e.data[0] = e.data[1] = e.data[2] = 0;
                    std::memcpy (e.data, meta.data, (size_t) meta.numBytes);
                    e.samplePosition = meta.samplePosition;
                }
                record->midiCount = count;
                record->lockA.Unlock();
            }
        }
    }

    // Set on the skipped paths as well, so that a main program waiting for the block is always
    // answered.
    record->blockDone = 1;
    SignalReply();
}

void PluginContainer::setState (bool wholeState)
{
    // A plug-in may take any length of time over its state, so the hang test is off until the work
    // is done.
    watchdog->SetEnabled (false);
    juce::MemoryBlock blob;
    {
        const RecordLock ls (state->lock);
        if (ls.locked)
        {
            // A length that is negative or above maxLength counts as 0; the plug-in then keeps its
            // state and the reply still follows. The data is copied out so that the state lock is
            // free while the plug-in works.
            const int length = PluginStateRecord::maxLength < state->length ? 0 : juce::jmax (0, state->length);
            blob.append (state->data, (size_t) length);
        }
    }

    {
        const juce::ScopedLock sl (lock);
        if (plugin != nullptr)
        {
            // Parameter values queued before this state must go in before it. Left for the next
            // block, they would overwrite what the state has just set.
            applyPendingChanges();
            if (programChangePending.exchange (false))
            {
                // The program the main program chose comes first, so the state lands on it.
                const int program = pendingProgram.load();
                if (program >= 0 && program < plugin->getNumPrograms())
                    plugin->setCurrentProgram (program);
            }
            if (blob.getSize() > 0)
            {
                if (wholeState)
                    plugin->setStateInformation (blob.getData(), (int) blob.getSize());
                else
                    plugin->setCurrentProgramStateInformation (blob.getData(), (int) blob.getSize());
            }
            publishInformation();
        }
    }

    watchdog->SetEnabled (true);
    SignalReply();
}

void PluginContainer::getState (bool wholeState)
{
    watchdog->SetEnabled (false);
    juce::MemoryBlock blob;
    {
        const juce::ScopedLock sl (lock);
        if (plugin != nullptr)
        {
            if (wholeState)
                plugin->getStateInformation (blob);
            else
                plugin->getCurrentProgramStateInformation (blob);
        }
    }

    {
        const RecordLock ls (state->lock);
        if (ls.locked)
        {
            // A state that does not fit is reported as length 0 rather than cut, since part of a
            // blob could not be restored.
            if (blob.getSize() <= (size_t) PluginStateRecord::maxLength)
            {
                std::memcpy (state->data, blob.getData(), blob.getSize());
                state->length = (int32_t) blob.getSize();
            }
            else
                state->length = 0;
        }
    }

    watchdog->SetEnabled (true);
    SignalReply();
}

// Without a plug-in the text is empty and the length written is 0.
void PluginContainer::getDescription()
{
    juce::String xmlText;
    {
        const juce::ScopedLock sl (lock);
        if (plugin != nullptr)
        {
            juce::PluginDescription d;
            plugin->fillInPluginDescription (d);
            // The XML header is added by hand below, which keeps the whole text on one line.
            if (auto xml = d.createXml())
                xmlText = xml->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine());
            xmlText = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + xmlText;
        }
    }

    {
        const RecordLock ls (state->lock);
        if (ls.locked)
        {
            // The count leaves out the terminating zero, so a reader must go by length. Text
            // beyond maxLength is cut.
            const auto bytes = juce::jmin (xmlText.getNumBytesAsUTF8(), (size_t) PluginStateRecord::maxLength);
            std::memcpy (state->data, xmlText.toRawUTF8(), bytes);
            state->length = (int32_t) bytes;
        }
    }
    SignalReply();
}

// Can be called on whichever thread the plug-in makes the change, so it takes lockC but not the
// object's lock. Parameters that cannot be automated are not reported.
void PluginContainer::audioProcessorParameterChanged (juce::AudioProcessor* processor, int index, float value)
{
    if (index < 0 || index >= Record::maxParameters || processor == nullptr)
        return;
    const auto& params = processor->getParameters();
    if (index >= params.size() || ! params.getUnchecked (index)->isAutomatable())
        return;

    const RecordLock lc (record->lockC);
    if (! lc.locked)
        return;
    const int count = Record::Bounded (record->changedCount, Record::maxQueuedIndices);
    if (count >= Record::maxQueuedIndices)
        return; // the queue is full: this change is dropped
    // The queue holds indices only and the value sits in the parameter's entry, so a parameter
    // queued twice shows its latest value both times. With a count of 3, the index goes into slot
    // 3 and the count becomes 4.
    record->parameters[index].value = value;
    record->changedIndices[count] = index;
    record->changedCount = count + 1;
}

// Only the latency is copied, whatever the details say. Program changes are found by
// publishProgramChange after a block, and parameter texts are refreshed by the timer.
void PluginContainer::audioProcessorChanged (juce::AudioProcessor* processor, const ChangeDetails&)
{
    if (processor == nullptr)
        return;
    const RecordLock la (record->lockA);
    if (la.locked)
        record->latencySamples = processor->getLatencySamples();
}
