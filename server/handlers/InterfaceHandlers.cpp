/*
 * Answers the interface's calls for help texts, on/off switches, the block-CCs flag and the
 * copying of automation. Most of the functions read and write through one call: an empty value
 * argument asks, a set one stores first and then answers with what is held. The switches live in
 * an object shared by their three handlers, while the other data belongs to the server, its
 * plug-in list or the model. Plug-in entries are reached only through WithPluginEntry, which keeps
 * the list locked while its callback works on the entry.
 */
#include "server/handlers/InterfaceHandlers.h"

#include "model/AutomationSetData.h"
#include "model/PatternData.h"
#include "model/RackData.h"
#include "model/StreamProcessorData.h"
#include "model/TrackData.h"
#include "plugins/PluginInfo.h"
#include "plugins/PluginList.h"
#include "server/DataTypes.h"
#include "server/handlers/HandlerArguments.h"
#include "server/Server.h"
#include "plugins/SoundManager.h"

#include <atomic>
#include <memory>

namespace
{
using namespace HandlerArguments;

/** The program-wide interface switches, in memory only. */
struct InterfaceSwitches
{
    // These are the values at each start, since nothing here saves them. Being atomic, each can be
    // read and set from different threads without a lock.
    std::atomic<bool> tooltips { false }, onscreenQwerty { false }, soundBrowserOnStartup { true };
};

// Lets the short and the long description share one function, as both texts sit in the same
// record.
enum class TextPart { shortText, longText };

// The function number in a1 and the target together name the record, so an empty a1 answers an
// empty text and stores nothing. A set a2 replaces the text, while an empty one only reads.
ServerValue InterfaceText (Server& server, int target, const ServerValue& a1, const ServerValue& a2, TextPart part)
{
    auto result = ServerValue::MakeEmptyText();
    if (a1.IsEmpty())
        return result;
    const int function = a1.GetInt();
    // Returns a reference into the record, so the same choice of text serves both for reading and
    // for assigning.
    auto pick = [part] (InterfaceDescription& record) -> juce::String& {
        return part == TextPart::shortText ? record.shortText : record.longText;
    };

    if (auto* record = server.FindInterfaceDescription (target, function))
    {
        if (! a2.IsEmpty())
            pick (*record) = a2.GetString();
        // Read after the assignment above, so a call that sets a text on an existing record
        // answers with the new one.
        return ServerValue::FromString (pick (*record));
    }
    // A new pair answers empty this time and its text from the next call on.
    if (! a2.IsEmpty())
        pick (*server.AddInterfaceDescription (target, function)) = a2.GetString();
    return result;
}

// An empty a1 leaves the switch alone and just reports it. The store and the load are separate
// steps, so with several callers the answer may already be another caller's value.
ServerValue Switch (std::atomic<bool>& value, const ServerValue& a1)
{
    if (! a1.IsEmpty())
        value.store (a1.GetBool());
    return ServerValue::FromBool (value.load());
}

/** The plug-in list entry of the file; the entry is used under the list's lock. */
template <typename Use>
bool WithPluginEntry (Server& server, const juce::String& file, Use&& use)
{
    // False covers three cases alike: no sound manager, an empty file name, and no entry that
    // matches.
    auto* sounds = server.GetSoundManager();
    if (sounds == nullptr || file.isEmpty())
        return false;
    auto& list = sounds->GetPluginList();
    const juce::ScopedLock sl (list.GetLock());
    const juce::File wanted (file);
    // Only the first match is used. The short filename counts only when it is an absolute path,
    // since juce::File expects one. The callback runs with the list locked, and must not keep the
    // entry's address for use after that.
    for (int i = 0; i < list.GetCount(); ++i)
        if (auto* entry = list.GetEntry (i))
            if ((entry->full_filename.isNotEmpty() && juce::File (entry->full_filename) == wanted)
                || (juce::File::isAbsolutePath (entry->filename) && juce::File (entry->filename) == wanted))
            {
                use (*entry);
                return true;
            }
    return false;
}

// For a slot, a1 picks the slot and the flag is kept both there and in the entry of its plug-in;
// for a plug-in, a1 is the file and only the entry counts. Other targets answer empty.
ServerValue BlockCcs (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    if (target == DT_STREAM_PROCESSOR)
    {
        auto* slot = server.GetStreamProcessor (a1);
        // With no slot to ask, the answer is that CCs are blocked.
        if (slot == nullptr)
            return ServerValue::FromBool (true);
        if (! a2.IsEmpty())
        {
            slot->SetBlockCcs (a2.GetBool());
            // WithPluginEntry returns true only if there is a sound manager, which is why the
            // block below uses it without a test. Its lock is already released by then, so saving
            // and loading don't run inside it.
            if (slot->GetPluginHolder() != nullptr
                && WithPluginEntry (server, slot->GetPluginFile(), [&] (PluginInfo& entry) { entry.block_ccs = a2.GetBool(); }))
            {
                // The flag lives in the plug-in list, which a rebuild reads back from its file.
                server.GetSoundManager()->SavePluginLists();
                // Must stay after the save: loading first would bring the old flag back from the
                // file.
                server.GetSoundManager()->Load();
            }
        }
        return ServerValue::FromBool (slot->GetBlockCcs());
    }
    if (target == DT_PLUGIN || target == DT_DRUM_SOUND_PLUGIN)
    {
        const auto file = a1.GetString();
        if (file.isEmpty())
            return {};
        // Stays true when no entry matches the file, the same answer a missing slot gives.
        bool flag = true;
        WithPluginEntry (server, file, [&] (PluginInfo& entry) {
            if (! a2.IsEmpty())
                entry.block_ccs = a2.GetBool();
            flag = entry.block_ccs;
        });
        return ServerValue::FromBool (flag);
    }
    return {};
}

// The target gives the direction: the pattern curve target fills patterns from their track, the
// rack curve target goes from pattern to rack. In both an empty a1 means all curves and a set one
// a single curve, and the result is empty.
ServerValue PrintAutomation (Server& server, int target, const ServerValue& a1)
{
    auto* track = server.GetTrack (-1);
    if (track == nullptr)
        return {};
    if (target == DT_PATTERN_AUTOMATION_CURVE)
    {
        // Works on every selected timeline pattern of the track, not just the current one; null
        // entries are passed over.
        for (int i = 0; i < track->GetCount(); ++i)
            if (auto* pattern = track->GetTimelinePattern (i); pattern != nullptr && pattern->IsSelected())
            {
                if (a1.IsEmpty())
                    pattern->UpdateAllAutomationFromTrack();
                else
                {
                    // After copying a single curve, that curve also becomes the selected one of
                    // the pattern's set. Copying all of them leaves the selection alone.
                    pattern->UpdateAutomationFromTrack (a1.GetInt());
                    if (auto* automation = pattern->GetAutomationSet())
                        automation->SetSelectedChild (a1.GetInt());
                }
            }
    }
    else if (target == DT_RACK_AUTOMATION_CURVE && server.GetTimelinePattern (-1) != nullptr)
    {
        if (a1.IsEmpty())
            track->PrintAllPatternAutomation();
        else
            track->PrintPatternAutomation (a1.GetInt());
        // Here the selected child is set to -1 after either form of the call, unlike the pattern
        // case, which selects the copied curve.
        if (auto* rack = track->GetOutputRack())
            if (auto* automation = rack->GetAutomationSet())
                automation->SetSelectedChild (-1);
    }
    return {};
}
} // namespace

void RegisterInterfaceHandlers (Server& server)
{
    server.RegisterHandler (DF_INTERFACE_SHORT_DESCRIPTION, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return InterfaceText (server, target, a1, a2, TextPart::shortText);
    });
    server.RegisterHandler (DF_INTERFACE_LONG_DESCRIPTION, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return InterfaceText (server, target, a1, a2, TextPart::longText);
    });

    // Each of the three handlers captures its own share of this object, so it lives on after this
    // function returns, for as long as one of them exists.
    auto switches = std::make_shared<InterfaceSwitches>();
    server.RegisterHandler (DF_TOOLTIP_MODE, [&server, switches] (int, int, const ServerValue& a1, const ServerValue&, const ServerValue&) {
        // The old state is kept to tell a real change from a read or a repeated set. Only a change
        // empties the status message.
        const bool before = switches->tooltips.load();
        auto result = Switch (switches->tooltips, a1);
        if (switches->tooltips.load() != before)
            server.SetStatusMessage ({}, {});
        return result;
    });
    server.RegisterHandler (DF_ONSCREEN_QWERTY_MODE, [switches] (int, int, const ServerValue& a1, const ServerValue&, const ServerValue&) {
        return Switch (switches->onscreenQwerty, a1);
    });
    server.RegisterHandler (DF_SOUND_BROWSER_ON_STARTUP, [switches] (int, int, const ServerValue& a1, const ServerValue&, const ServerValue&) {
        return Switch (switches->soundBrowserOnStartup, a1);
    });

    server.RegisterHandler (DF_BLOCK_CCS, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return BlockCcs (server, target, a1, a2);
    });
    server.RegisterHandler (DF_PRINT_AUTOMATION, [&server] (int target, int, const ServerValue& a1, const ServerValue&, const ServerValue&) {
        return PrintAutomation (server, target, a1);
    });
}
