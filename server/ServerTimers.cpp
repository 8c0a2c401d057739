/*
 * Does the server's periodic work and keeps the list of interface descriptions. One timer drives
 * autosave, recording takes and delay compensation, the other the kiosk reset; autosave and kiosk
 * each count their own ticks and treat a tick as one second. Both look at the song under
 * serverLock, but save it or send calls only after releasing that lock. The descriptions have a
 * lock of their own and are written as XML by name rather than by id.
 */
#include "server/Server.h"

#include "app/FileHelpers.h"
#include "app/OptionsData.h"
#include "app/XmlFileHelpers.h"
#include "model/SetManager.h"
#include "server/ServerNames.h"

void Server::timerCallback (int timerId)
{
    if (timerId == kAutoSaveTimer)
    {
        TickAutoSave();
        TickRecordingTakes();
        PrepareDelayCompensation();   // a latency the audio thread reported
    }
    else if (timerId == kKioskTimer)
        TickKiosk();
}

void Server::TickAutoSave()
{
    auto& options = GetOptions();
    if (! options.autosave_song.load())
        return;

    // Keeps the song alive after the lock is released, even if it is removed from the set before
    // AutoSave runs.
    SongData::Ptr due;
    {
        const ServerLock::ScopedLockType sl (serverLock);
        auto* song = GetSong (-1);
        if (song == nullptr)
            return;

        // A song that plays through the interval is saved at the first tick after it stops.
        const int seconds = ++autoSaveCounter;
        // Integer division counts full minutes: with an interval of 5, tick 299 gives 4 and tick
        // 300 gives 5.
        if (seconds / 60 >= options.autosave_interval_time.load() && ! song->IsPlaying())
        {
            due = song;
            autoSaveCounter.store (0);
        }
    }

    // The song builds its file under the lock and writes it after, so no block waits for the disk.
    if (due != nullptr)
        due->AutoSave();
}

void Server::TickRecordingTakes()
{
    // Takes that loop passes start in the block step use patterns made here.
    const ServerLock::ScopedLockType sl (serverLock);
    if (auto* song = GetSong (-1))
        song->PrepareRecordingTakes();
}

void Server::TickKiosk()
{
    auto& options = GetOptions();
    if (! options.kiosk_mode.load())
        return;

    {
        const ServerLock::ScopedLockType sl (serverLock);
        if (GetSong (-1) == nullptr)
            return;

        // Ticks count only in kiosk mode with a song present. With a reset time of 2, the calls
        // below are first reached at tick 120.
        const int seconds = ++kioskCounter;
        if (seconds / 60 < options.kiosk_reset_time.load())
            return;
    }

    Call (DT_SONG, DF_REMOVE, {}, {}, {});
    Call (DT_GLOBAL, DF_SHOW_HOME_SCREEN, ServerValue::FromBool (true), {}, {});
    // Without this the count would stay past the limit, and the next tick that finds a song would
    // reset again.
    kioskCounter.store (0);
}

// Gives null when no description has this pair. The lock covers the search only; the caller uses
// the returned object after it is released.
InterfaceDescription* Server::FindInterfaceDescription (int dataType, int dataFunction) const
{
    const juce::ScopedLock sl (descriptionLock);
    for (auto* description : interfaceDescriptions)
        if (description->dtarget == dataType && description->dfunction == dataFunction)
            return description;
    return nullptr;
}

InterfaceDescription* Server::AddInterfaceDescription (int dataType, int dataFunction)
{
    // Held across search and insertion, so two threads cannot both add the same pair.
    // FindInterfaceDescription takes the lock a second time, which works because a
    // juce::CriticalSection is re-entrant.
    const juce::ScopedLock sl (descriptionLock);
    if (auto* existing = FindInterfaceDescription (dataType, dataFunction))
        return existing;

    auto* description = new InterfaceDescription();
    description->dtarget = dataType;
    description->dfunction = dataFunction;
    return interfaceDescriptions.add (description);
}

juce::File Server::GetInterfaceDescriptionsFile() const
{
    return juce::File (GetUserDirectory()).getChildFile (InterfaceDescriptionXml::fileName);
}

void Server::WriteInterfaceDescriptions() const
{
    juce::XmlElement root (InterfaceDescriptionXml::root);
    {
        // The lock ends with the filled tree, before the save, so lookups on other threads do not
        // wait for the disk.
        const juce::ScopedLock sl (descriptionLock);
        for (auto* description : interfaceDescriptions)
        {
            auto* element = root.createNewChildElement (InterfaceDescriptionXml::description);
            element->setAttribute (InterfaceDescriptionXml::dtarget, GetDataTypeName (description->dtarget));
            element->setAttribute (InterfaceDescriptionXml::dfunction, GetDataFunctionName (description->dfunction));
            AddXmlChildWithText (element, InterfaceDescriptionXml::shortText, description->shortText);
            AddXmlChildWithText (element, InterfaceDescriptionXml::longText, description->longText);
        }
    }

    SaveXmlFileSafely (root, GetInterfaceDescriptionsFile(), false);
}
