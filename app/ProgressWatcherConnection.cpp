#include "app/ProgressWatcherConnection.h"

#include "app/AppState.h"
#include "app/BuildInfo.h"
#include "app/OptionsData.h"
#include "platform/SystemQueries.h"

#include <cstring>

namespace
{
// Copies UTF-8 text into a fixed field with its NUL, never cutting a character in two.
void copyUtf8 (char* destination, size_t size, const juce::String& text)
{
    const auto utf8 = text.toUTF8();
    size_t length = std::strlen (utf8.getAddress());

    if (length > size - 1)
    {
        length = size - 1;
        while (length > 0 && (((unsigned char) utf8.getAddress()[length]) & 0xC0) == 0x80)
            --length; // the byte after the cut continues a character: cut before that character
    }

    std::memcpy (destination, utf8.getAddress(), length);
    destination[length] = 0;
}

// The watcher holds the record's lock only for a fixed-size copy; this is far above that.
constexpr juce::uint32 quitLockWaitMs = 250;

juce::String eventName (const char* direction)
{
    return juce::String (BuildInfo::applicationName) + direction + "event" + ProcessNotification::MakeEventId();
}
} // namespace

juce::File ProgressWatcherConnection::GetDefaultWatcherProgram()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getSiblingFile (juce::String (BuildInfo::applicationName) + " Watcher");
}

ProgressWatcherConnection::ProgressWatcherConnection()
    : ProgressWatcherConnection (ProgressWatcherRecord::blockName, GetDefaultWatcherProgram())
{
}

ProgressWatcherConnection::ProgressWatcherConnection (const juce::String& blockName, const juce::File& watcherProgram)
{
    block = SharedMemoryBlock::Create (blockName.toStdString(), sizeof (ProgressWatcherRecord));
    if (block == nullptr || block->GetSize() < sizeof (ProgressWatcherRecord))
    {
        block.reset();
        return; // inert: no events, no watcher, no timer
    }

    std::memset (block->GetData(), 0, sizeof (ProgressWatcherRecord));
    record = static_cast<ProgressWatcherRecord*> (block->GetData());

    const auto incoming = eventName (" <- progress watcher ");
    const auto request = eventName (" -> progress watcher ");
    const auto reply = eventName (" progress watcher return ");
    OpenEvents (incoming, request, reply);

    copyUtf8 (record->incomingEventName, sizeof (record->incomingEventName), incoming);
    copyUtf8 (record->requestEventName, sizeof (record->requestEventName), request);
    copyUtf8 (record->returnEventName, sizeof (record->returnEventName), reply);

    writeHeartbeat();

    // As one argument: the program's name holds a blank, which a command-line text would split.
    if (watcherProgram.existsAsFile())
        watcher.start (juce::StringArray { watcherProgram.getFullPathName() }, 0); // a failed start is not reported

    startTimer (1000);
}

ProgressWatcherConnection::~ProgressWatcherConnection()
{
    SendProgress (WatcherCommand::quit, 0, {});
    stopTimer();
    CloseLink();

    {
        const juce::ScopedLock sl (sendLock);
        record = nullptr;
    }
    block.reset();
}

void ProgressWatcherConnection::writeHeartbeat() noexcept
{
    if (record != nullptr)
        record->StoreHeartbeat (juce::Time::getMillisecondCounter());
}

void ProgressWatcherConnection::timerCallback()
{
    writeHeartbeat();
}

void ProgressWatcherConnection::SendProgress (int command, int argument, const juce::String& text)
{
    const juce::ScopedLock sl (sendLock);
    if (record == nullptr)
        return;

    if (command == WatcherCommand::show)
        stepCounter = 0;

    int stepNumber = 0;
    if (command == WatcherCommand::step && argument == 2)
        stepNumber = ++stepCounter;

    juce::Rectangle<int> bounds = GetDisplayFigures().userArea.withPosition (0, 0);
    const auto window = QueryMainWindowState();
    if (window.exists)
        bounds = window.bounds;

    // A busy lock (the watcher is copying) drops this message; the next carries the whole state.
    // The quit has no next message, so it waits a short bounded time for the watcher's copy.
    bool locked = record->lock.TryLock();
    if (! locked && command == WatcherCommand::quit)
    {
        const auto start = juce::Time::getMillisecondCounter();
        while (! locked && juce::Time::getMillisecondCounter() - start < quitLockWaitMs)
        {
            juce::Thread::yield();
            locked = record->lock.TryLock();
        }
    }

    if (locked)
    {
        record->command = command;
        record->argument = argument;
        copyUtf8 (record->text, sizeof (record->text), text);
        record->stepNumber = stepNumber;
        record->interfaceScale = GetInterfaceScale();
        record->x = bounds.getX();
        record->y = bounds.getY();
        record->width = bounds.getWidth();
        record->height = bounds.getHeight();
        record->boundsAreMainWindow = window.exists ? 1 : 0;
        record->lock.Unlock();
    }

    if (! SystemQueries::IsDebuggerAttached())
        SignalRequest();
}
