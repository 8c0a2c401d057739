/*
 * Loads and saves the one set and keeps the list of recent songs. Loading checks the document
 * before the set reads it and takes over the path only on success; Save depends on that path.
 * Saving builds the XML under the server lock and does the file work outside it, so slow writes
 * don't hold up the server. Once a set and a path are given, a failure leaves its text in
 * lastError. The collecting methods walk songs, racks and chains to gather plug-in instances.
 */
#include "model/SetManager.h"
#include "model/ControllerMap.h"
#include "model/SongXmlNames.h"
#include "home/lessons/LessonData.h"

#include "app/FileHelpers.h"
#include "app/FileNames.h"
#include "app/XmlFileHelpers.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

namespace
{
constexpr int maxRecent = 10;
constexpr const char* recentFileName = "recently_opened.xml";

juce::File recentFile()
{
    // Without a user directory the result is an empty File, which both list methods test for
    // before they touch the disk.
    const auto user = GetUserDirectory();
    return user.isNotEmpty() ? juce::File (user).getChildFile (recentFileName) : juce::File();
}
} // namespace

SetManager::SetManager() = default;
SetManager::~SetManager() = default;

void SetManager::CreateSet()
{
    set = new SetData();
}

void SetManager::ClearSet()
{
    // With the path empty, Save returns false until LoadSet or SaveAs has succeeded again.
    setFile = {};
    if (set != nullptr)
    {
        // The set object is emptied and not replaced, so pointers handed out by GetSetPointer stay
        // valid.
        set->ClearChildren();
        set->SetName ({}, false);
    }
}

bool SetManager::LoadSet (const juce::String& path)
{
    if (set == nullptr)
        return false;

    juce::File file (path);
    // For example the folder "Sets/Live" becomes the file "Sets/Live/Live.set".
    if (file.isDirectory())
        file = file.getChildFile (file.getFileName() + FileNames::setExtension);

    // Only failures are announced to the GUI from this method; success is just the return value.
    auto fail = [this, &file] (const juce::String& reason)
    {
        lastError = file.getFileName() + ": " + reason;
        NotifyGui (DT_SET, DF_LOAD_COMPLETE, ServerValue::FromBool (false), ServerValue::FromString (lastError));
        return false;
    };

    if (! file.existsAsFile())
        return fail ("the file does not exist");

    juce::String reason;
    auto root = ParseWholeXmlFile (file, &reason);
    if (root == nullptr)
        return fail (reason);
    if (! IsXmlTag (*root, SongXml::set))
        return fail ("the root element is \"" + root->getTagName() + "\", not \"set\"");

    if (! set->ReadXml (root.get(), file))
    {
        // The set's own text is used unchanged, so this path doesn't go through fail, which would
        // put the file name in front.
        lastError = set->GetLastError();
        NotifyGui (DT_SET, DF_LOAD_COMPLETE, ServerValue::FromBool (false), ServerValue::FromString (lastError));
        return false;
    }

    setFile = file.getFullPathName();
    set->UpdateNames();
    // The clean-ups wait until all songs are read, because each song is handed the files that the
    // set collects as used elsewhere.
    for (int i = 0; i < set->GetCount(); ++i)
        if (auto* song = set->GetSong (i))
            song->RunLoadCleanUps (set->CollectFilesUsedElsewhere (song));
    return true;
}

bool SetManager::Save()
{
    // Only rewrites a file that still exists. If it was deleted or moved away, the result is false
    // and no new file is made.
    return setFile.isNotEmpty() && juce::File (setFile).existsAsFile() && SaveAs (setFile);
}

bool SetManager::SaveAs (const juce::String& path)
{
    if (set == nullptr || path.isEmpty())
        return false;

    const juce::File file (ResolveDocumentSaveFile (path, FileNames::setExtension));
    juce::XmlElement element (SongXml::set);
    MovedFilesMap moved;
    bool built = false;
    {
        const ScopedServerLock sl;
        built = set->WriteXml (element, file.getFullPathName(), moved);
    }
    // Written outside the lock: the songs' shared controller map file and lessons, the songs'
    // audio files, then the set.
    ControllerMap::WritePreparedGlobalFile();
    LessonData::WritePreparedSaves();
    // Tested after the two prepared writes, so these are carried out even when building the set
    // was cancelled.
    if (! built)
    {
        lastError = file.getFileName() + ": saving was cancelled";
        return false;
    }
    // The audio files are dealt with before the set that refers to them is written. A failure here
    // returns before the set file is touched.
    if (! moved.CarryOut (SongData::onGatherFile))
    {
        lastError = file.getFileName() + ": " + moved.GetError();
        return false;
    }
    if (! SaveXmlFileSafely (element, file, false))
    {
        lastError = file.getFileName() + ": the file could not be written";
        return false;
    }
    {
        // Reached only once the set file is written; the lock is needed again because the model's
        // players change here.
        const ScopedServerLock sl;
        moved.RepointPlayers();
    }
    setFile = file.getFullPathName();
    return true;
}

void SetManager::AddRecentlyOpened (const juce::String& path)
{
    if (path.isEmpty())
        return;
    // One kind of slash makes both spellings of a path the same entry: "a\b.xml" is found as
    // "a/b.xml".
    const auto entry = path.replaceCharacter ('\\', '/');
    const int at = recentlyOpened.indexOf (entry);
    if (at >= 0)
        recentlyOpened.move (at, 0);
    else
    {
        // New entries go to the front, so the one dropped is the one opened longest ago: an
        // eleventh path pushes out the last.
        recentlyOpened.insert (0, entry);
        while (recentlyOpened.size() > maxRecent)
            recentlyOpened.remove (recentlyOpened.size() - 1);
    }
    SaveRecentlyOpened();
}

void SetManager::SaveRecentlyOpened()
{
    const auto file = recentFile();
    if (file == juce::File())
        return;
    juce::XmlElement root (SongXml::recentlyOpenedList);
    for (const auto& entry : recentlyOpened)
        if (entry.isNotEmpty())
            root.createNewChildElement (SongXml::song)->setAttribute ("name", entry);
    SaveXmlFileSafely (root, file, false);
}

void SetManager::LoadRecentlyOpened()
{
    ++recentListLoads;
    const auto file = recentFile();
    if (file == juce::File() || ! file.existsAsFile())
        return;
    auto root = ParseWholeXmlFile (file);
    if (root == nullptr || ! IsXmlTag (*root, SongXml::recentlyOpenedList))
        return;
    // Entries are appended in file order, newest first as saved. Empty, missing and repeated paths
    // are skipped, and so is anything beyond ten.
    for (auto* child : root->getChildWithTagNameIterator (SongXml::song))
    {
        const auto entry = child->getStringAttribute ("name").replaceCharacter ('\\', '/');
        if (entry.isNotEmpty() && FileExists (entry) && ! recentlyOpened.contains (entry) && recentlyOpened.size() < maxRecent)
            recentlyOpened.add (entry);
    }
}

//==================================================================================================
// The set's shared instruments.

void SetManager::CollectProcessors (juce::ReferenceCountedArray<PluginInstanceHolder>& list,
                                    juce::Array<StreamProcessorData*>* slots) const
{
    if (set == nullptr)
        return;
    for (int s = 0; s < set->GetCount(); ++s)
    {
        auto* song = set->GetSong (s);
        auto* bank = song != nullptr ? song->GetRackBank() : nullptr;
        for (int r = 0; bank != nullptr && r < bank->GetCount(); ++r)
        {
            auto* rack = bank->GetRack (r);
            for (int c = 0; rack != nullptr && c < rack->GetCount(); ++c)
            {
                auto* chain = rack->GetSignalChain (c);
                if (chain == nullptr || ! chain->IsChainTypeFlag1())
                    continue;
                if (auto* slot = chain->GetInstrument())
                    if (auto* holder = slot->GetPluginHolder(); holder != nullptr && ! list.contains (holder))
                    {
                        // Slot and holder are added together, so with lists that start empty an
                        // index means the same instance in both.
                        list.add (holder);
                        if (slots != nullptr)
                            slots->add (slot);
                    }
            }
        }
    }
}

int SetManager::GetNumCollectedProcessors() const
{
    // An index taken from this count holds only while the songs, racks and chains stay as they
    // are, since the other two methods gather again.
    juce::ReferenceCountedArray<PluginInstanceHolder> list;
    CollectProcessors (list);
    return list.size();
}

PluginInstanceHolder::Ptr SetManager::GetCollectedProcessor (int index) const
{
    juce::ReferenceCountedArray<PluginInstanceHolder> list;
    CollectProcessors (list);
    return list[index];
}

StreamProcessorData* SetManager::GetCollectedProcessorSlot (int index) const
{
    juce::ReferenceCountedArray<PluginInstanceHolder> list;
    juce::Array<StreamProcessorData*> slots;
    CollectProcessors (list, &slots);
    return slots[index];
}
