/*
 * Hosts a whole server inside a test process, with a thread acting as JUCE's message thread, the
 * fake MIDI backend and an offline audio device. The constructor puts options, backend and
 * environment in place before it makes the server on that thread; the destructor undoes them once
 * the server has gone. Work for the message thread goes through RunOnMessageThread, which blocks
 * until it is done, while audio blocks are run by the test or by a pump thread. Other functions
 * turn values, notifications and the set into comparable text, or build songs, tracks and patterns
 * under the server lock.
 */
#include "tests/common/ServerHarness.h"

#include "app/EngineGlobals.h"
#include "app/OptionsData.h"
#include "app/WorkerThreadPool.h"
#include "engine/AudioInterfaceProcessor.h"
#include "engine/OfflineAudioIODeviceType.h"
#include "server/ServerNames.h"
#include "server/UndoHistory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

//==================================================================================================

void RecordingView::UpdateGui (const ServerNotification& notification)
{
    {
        // Turned into text at once, so later changes to an object it names do not alter the
        // record. The lock is released before onUpdate runs, so the hook may wait for a thread
        // that calls Take.
        const juce::ScopedLock sl (lock);
        received.add (FormatNotification (notification));
    }
    if (onUpdate)
        onUpdate (notification);
}

juce::StringArray RecordingView::Take()
{
    const juce::ScopedLock sl (lock);
    auto result = received;
    received.clear();
    return result;
}

int RecordingView::GetCount() const
{
    const juce::ScopedLock sl (lock);
    return received.size();
}

//==================================================================================================

ServerValue ParseValueLiteral (const juce::String& literal)
{
    const auto text = literal.trim();
    if (text.isEmpty() || text == "-")
        return {};

    // Splits at the first colon only, so "str:a:b" gives the text "a:b".
    const auto kind = text.upToFirstOccurrenceOf (":", false, false);
    const auto body = text.fromFirstOccurrenceOf (":", false, false);

    if (kind == "int")    return ServerValue::FromInt (body.getIntValue());
    if (kind == "real" && (body == "nan" || body == "inf" || body == "-inf"))
        return ServerValue::FromDouble (body == "nan" ? std::numeric_limits<double>::quiet_NaN()
                                                      : (body == "inf" ? 1.0 : -1.0) * std::numeric_limits<double>::infinity());
    if (kind == "real")   return ServerValue::FromDouble (body.getDoubleValue());
    if (kind == "bool")   return ServerValue::FromBool (body == "true");
    if (kind == "str")    return ServerValue::FromString (body);
    // Hex digits in alpha, red, green, blue order: "colour:ff0000ff" is opaque blue.
    if (kind == "colour") return ServerValue().SetColour (juce::Colour ((juce::uint32) body.getHexValue32()));

    ADD_FAILURE() << "no such value literal: " << text;
    return {};
}

juce::String FormatValue (const ServerValue& value)
{
    switch (value.GetKind())
    {
        case ServerValue::kindEmpty:  return "-";
        case ServerValue::kindInt:    return "int:" + juce::String (value.GetInt());
        case ServerValue::kindReal:   return "real:" + value.ToText().trimEnd();
        case ServerValue::kindBool:   return value.GetBool() ? "bool:true" : "bool:false";
        case ServerValue::kindString: return "str:" + value.GetString();
        case ServerValue::kindMidiText: return "midi:" + value.GetString();
        // No leading zeros are written: a fully transparent white comes out as "colour:ffffff",
        // which parses back to the same value.
        case ServerValue::kindColour: return "colour:" + juce::String::toHexString (value.GetColour().getARGB());
        case ServerValue::kindServerObject:
        {
            auto* object = value.GetServerObject();
            return "object:" + (object != nullptr ? object->GetName() : juce::String());
        }
        default: return "kind" + juce::String (value.GetKind());
    }
}

namespace
{
juce::String NameOrNumber (const juce::String& name, int id)
{
    return name.isNotEmpty() ? name : juce::String (id);
}
}

juce::String FormatNotification (const ServerNotification& n)
{
    return NameOrNumber (GetDataTypeName (n.target), n.target) + " " + NameOrNumber (GetDataFunctionName (n.function), n.function)
           + " " + FormatValue (n.a1) + " " + FormatValue (n.a2) + " " + FormatValue (n.a3);
}

int ParseDataType (const juce::String& word)
{
    // Digits and minus signs are read as the id itself, "-1" as -1; an empty word also passes this
    // test and gives 0.
    return word.containsOnly ("-0123456789") ? word.getIntValue() : FindDataTypeByName (word);
}

int ParseDataFunction (const juce::String& word)
{
    return word.containsOnly ("-0123456789") ? word.getIntValue() : FindDataFunctionByName (word);
}

namespace
{
void ClearMidiDeviceNames()
{
    auto& options = GetOptions();
    for (auto* names : { &options.midi_input_device_names, &options.midi_output_device_names })
        for (int i = 0; i < names->Size(); ++i)
            names->Set (i, {});
}
}

//==================================================================================================

ServerHarness::ServerHarness (bool initialize, const std::function<void (FakeMidiBackend&)>& midiSetUp)
{
    library = temp / "Library";
    GetOptions().SetDefaults();
    ClearMidiDeviceNames();
    midi.AddOutput (harnessMidiOutput);
    GetOptions().midi_output_device_names.Set (0, harnessMidiOutput);
    // Runs before the backend is installed and the server exists, so a test can add devices or
    // make them fail in time for the first opens.
    if (midiSetUp)
        midiSetUp (midi);
    SetMidiDeviceBackend (&midi);

    // Only the offline device type: the machine's ALSA and JACK set-up stay out of the suites.
    if (const auto* types = std::getenv (AudioInterfaceProcessor::deviceTypesVariable))
    {
        // Remembers that there was a value and copies it before setenv may overwrite it, so that
        // the destructor can either restore or unset the variable.
        hadDeviceTypes = true;
        savedDeviceTypes = types;
    }
    ::setenv (AudioInterfaceProcessor::deviceTypesVariable, OfflineAudioIODeviceType::defaultTypeName, 1);
    GetOptions().CreateLibraryFolders (library.getFullPathName());

    messageThread = std::thread ([this] { MessageLoop(); });
    // Waits until the new thread has claimed the message-thread role. Before that,
    // RunOnMessageThread might take the calling thread for the message thread and run the work in
    // the wrong place.
    while (! loopRunning.load())
        std::this_thread::yield();

    RunOnMessageThread ([this]
    {
        server = std::make_unique<Server>();
        server->CreateControlInputManager();
        view = std::make_unique<RecordingView>();
    });

    if (initialize)
        Initialize();
}

ServerHarness::~ServerHarness()
{
    // The pump goes first, so that it runs no block while the server is being deleted.
    StopPump();
    RunOnMessageThread ([this]
    {
        view.reset();
        server.reset();
    });

    // Only now may the loop end: deleting the server above needed it.
    stopLoop.store (true);
    messageThread.join();

    // The joined thread held the role, so this thread takes it over for whatever follows.
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    GetOptions().SetDefaults();
    ClearMidiDeviceNames();
    SetMidiDeviceBackend (nullptr);

    if (hadDeviceTypes)
        ::setenv (AudioInterfaceProcessor::deviceTypesVariable, savedDeviceTypes.toRawUTF8(), 1);
    else
        ::unsetenv (AudioInterfaceProcessor::deviceTypesVariable);
    // An opened device published its rate and size; the next suite starts from the defaults.
    SetEngineSampleRate (44100.0);
    SetEngineBlockSize (512);
}

void ServerHarness::Initialize()
{
    server->Initialize(); // the start-up thread's step, here on the test's thread
}

void ServerHarness::MessageLoop()
{
    juce::Thread::setCurrentThreadName ("Harness Message Thread");
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    loopRunning.store (true);

    // The argument true makes the call return when nothing is queued, so that stopLoop is looked
    // at again; the short sleep keeps an idle loop from spinning.
    while (! stopLoop.load())
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

void ServerHarness::WaitForJobs() const
{
    // After 20 s the wait ends without a failure, so a caller that must have the results has to
    // check them.
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    while (GetWorkerThreadPool() != nullptr && GetWorkerThreadPool()->IsBusy() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (2);
    // Called from another thread, this queues empty work behind the calls that finished jobs have
    // posted: when it returns, those have run.
    RunOnMessageThread ([] {});
}

void ServerHarness::RunOnMessageThread (const std::function<void()>& function) const
{
    // On the message thread itself the wait below would time out, as the queued call needs this
    // very thread.
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        function();
        return;
    }

    juce::WaitableEvent done;
    juce::MessageManager::callAsync ([&]
    {
        function();
        done.signal();
    });

    if (! done.wait (20000))
    {
        ADD_FAILURE() << "the message thread did not run the work within 20 s";
        std::abort(); // the work still refers to this frame
    }
}

juce::StringArray ServerHarness::TakeNotifications() const
{
    RunOnMessageThread ([this] { server->GetGuiBroadcaster().DrainQueue(); });
    return view->Take();
}

OfflineDeviceSettings ServerHarness::SteppedDevice()
{
    OfflineDeviceSettings s;
    s.sampleRate = 44100.0;
    s.bufferSize = 512;
    s.pacing = OfflineDeviceSettings::Pacing::stepped;
    return s;
}

OfflineDeviceSettings ServerHarness::CapturingDevice (double seconds)
{
    auto s = SteppedDevice();
    s.capture = OfflineDeviceSettings::Capture::memory;
    s.captureSeconds = seconds;
    return s;
}

bool ServerHarness::OpenOfflineDevice (const OfflineDeviceSettings& s)
{
    // Must not be called on the message thread: the polling below would hold up the timer that
    // opens the device, and the result would be false after 10 s.
    auto* engine = server->GetAudioEngine();
    if (engine == nullptr)
        return false;

    // Cleared first, so that new calls to RunBlocks, perhaps from the pump thread, do nothing
    // while the devices change.
    offlineDevice.store (nullptr);
    RunOnMessageThread ([&]
    {
        engine->GetOfflineDeviceType()->SetSettings (s);
        server->SetAudioDevice (s.name, 0, juce::jmax (0, s.numInputChannels - 1), 0,
                                juce::jmax (0, s.numOutputChannels - 1), s.bufferSize);
    });

    // The engine opens the device from its timer on the message thread, half a second later.
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    for (;;)
    {
        OfflineAudioIODevice* running = nullptr;
        RunOnMessageThread ([&]
        {
            // While an opening is pending, the device running now may still be the earlier one, so
            // it does not count yet.
            if (engine->IsDeviceRunning() && ! engine->IsOpeningPending() && ! engine->IsSuspended())
                running = dynamic_cast<OfflineAudioIODevice*> (engine->GetCurrentDevice());
        });
        if (running != nullptr)
        {
            offlineDevice.store (running);
            return true;
        }
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
}

int ServerHarness::RunBlocks (int count)
{
    auto* device = offlineDevice.load();
    return device != nullptr ? device->RunBlocks (count) : 0;
}

void ServerHarness::StartPump (int intervalMs)
{
    // A std::thread that is still joinable must not be assigned over, as that ends the program.
    StopPump();
    if (offlineDevice.load() == nullptr && ! OpenOfflineDevice (SteppedDevice()))
        ADD_FAILURE() << "the server did not open the offline device";

    pumping.store (true);
    pumpThread = std::thread ([this, intervalMs]
    {
        juce::Thread::setCurrentThreadName ("Harness Block Pump");
        while (pumping.load())
        {
            // The interval is slept after each block. With SteppedDevice a block is 512 / 44100 s,
            // about 11.6 ms of sound, so a 5 ms interval runs at up to about twice real time.
            RunBlocks (1);
            std::this_thread::sleep_for (std::chrono::milliseconds (intervalMs));
        }
    });
}

void ServerHarness::StopPump()
{
    pumping.store (false);
    if (pumpThread.joinable())
        pumpThread.join();
}

SongData* ServerHarness::AddSong (const juce::String& name)
{
    const ServerLock::ScopedLockType sl (server->GetServerLock());
    auto* song = new SongData();
    song->SetName (name, true);
    // The server suites were written against the timeline view; a new song opens in the clip
    // grid. The switch's own notifications are not the suites' concern.
    song->ShowTimelineView();
    ClearGuiNotifications();
    GetSet().InsertSong (song, -1);
    return song;
}

TrackData* ServerHarness::AddTrack (SongData* song, const juce::String& name)
{
    const ServerLock::ScopedLockType sl (server->GetServerLock());
    auto* rack = new RackData (1);
    rack->SetName (name + " Rack", false);
    // The rack joins the song's bank before the track points to it, and the track has its name and
    // output before it joins the song.
    song->GetRackBank()->InsertRack (rack, -1);

    auto* track = new TrackData();
    track->SetName (name, true);
    track->SetOutputRack (rack);
    song->InsertTrack (track, -1); // after the other normal tracks, before the master track
    return track;
}

PatternData* ServerHarness::AddPattern (TrackData* track, double start, double end)
{
    const ServerLock::ScopedLockType sl (server->GetServerLock());
    auto* pattern = new PatternData (PatternData::midiPattern);
    pattern->SetName ("Pattern", false);
    pattern->SetStartBeat (start);
    pattern->SetEndBeat (end);
    track->AppendChild (pattern);
    return pattern;
}

namespace
{
void Describe (const ServerObject& object, juce::XmlElement& into)
{
    // The tag is the type's name without its first three characters, in lower case; type 0 becomes
    // "object".
    auto* element = into.createNewChildElement (object.GetDataType() != 0 ? GetDataTypeName (object.GetDataType()).substring (3).toLowerCase()
                                                                           : juce::String ("object"));
    object.WriteXml (element);
    // Left in, the uid would make two sets with the same content differ in text.
    element->removeAttribute ("uid");
    // Children become nested elements in list order; empty slots are skipped.
    if (auto* list = dynamic_cast<const ChildListData*> (&object))
        for (int i = 0; i < list->GetCount(); ++i)
            if (auto* child = list->GetChild (i))
                Describe (*child, *element);
}
}

juce::String ServerHarness::DescribeSet() const
{
    const ServerLock::ScopedLockType sl (server->GetServerLock());
    juce::XmlElement root ("harness");
    // Without a current set the result is a bare harness element.
    if (auto* set = server->GetCurrentSet())
        Describe (*set, root);
    return root.toString (juce::XmlElement::TextFormat().withoutHeader());
}
