#pragma once

#include "model/RackData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/StreamProcessorData.h"
#include "model/TrackData.h"
#include "plugins/InternalPluginFactory.h"
#include "plugins/InternalPluginType.h"
#include "plugins/PluginInstanceHolder.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "tests/common/ServerHarness.h"
#include "tests/ui/UiHarness.h"

#include <functional>
#include <initializer_list>
#include <utility>

/** The song views' goldens, in golden/ beside these tests. */
inline juce::String SongViewGolden (const juce::String& name) { return "../../views/song/golden/" + name; }

/** A song of the named tracks in the harness's set, made on the message thread; the function then
    runs there under the server lock to furnish it. */
template <typename Furnish>
SongData* AddSongWithTracks (UiHarness& ui, std::initializer_list<const char*> tracks, Furnish&& furnish)
{
    SongData* song = nullptr;
    ui.Run ([&] {
        auto& h = ui.GetServer();
        song = h.AddSong ("Song");
        const ServerLock::ScopedLockType sl (h.GetServer().GetServerLock());
        for (const char* name : tracks)
            h.AddTrack (song, name);
        furnish (*song);
    });
    return song;
}

/** A slot of the kind on the song's first track (selected, as is the slot in its chain), holding
    the instance, or without one the built-in of the type as the plug-in browser makes it. Call
    under the server lock. */
inline StreamProcessorData::Ptr AddSelectedSlot (SongData& song, int kind, int type,
                                                 std::unique_ptr<juce::AudioPluginInstance> instance)
{
    song.SetSelectedChild (0);
    auto* rack = song.GetTrack (0)->GetOutputRack();
    if (rack->GetSignalChain (0) == nullptr)
        rack->AddSignalChain (new SignalChainData (1), -1);
    auto* chain = rack->GetSignalChain (0);
    StreamProcessorData::Ptr slot = new StreamProcessorData (kind);
    chain->AddProcessor (slot.get(), -1);
    if (instance == nullptr)
    {
        juce::PluginDescription d;
        d.pluginFormatName = kInternalPluginFormatName;
        d.name = GetInternalPluginName (type);
        EXPECT_TRUE (slot->CreatePlugin (d, DT_STREAM_PROCESSOR, kind, false, false)) << d.name;
    }
    else
        slot->AttachPlugin (new PluginInstanceHolder (std::move (instance), {}));
    slot->SetReady (true);
    for (int i = 0; i < chain->GetCount(); ++i)
        if (chain->GetChild (i) == slot.get())
            chain->SetSelectedChild (i);
    return slot;
}

/** A line for each call that enters the server, made by the format (an empty line is left
    out), taken in order. */
class RecordedCalls : public ServerCallObserver
{
public:
    using Format = std::function<juce::String (bool undoable, int target, int function, const ServerValue& a1,
                                               const ServerValue& a2, const ServerValue& a3)>;

    explicit RecordedCalls (Format lineFormat) : format (std::move (lineFormat)) { SetServerCallObserver (this); }
    ~RecordedCalls() override { SetServerCallObserver (nullptr); }

    void ServerCalled (bool undoable, int target, int function, const ServerValue& a1, const ServerValue& a2,
                       const ServerValue& a3) override
    {
        const auto line = format (undoable, target, function, a1, a2, a3);
        if (line.isEmpty())
            return;
        const juce::ScopedLock sl (lock);
        lines.add (line);
    }

    juce::StringArray Take()
    {
        const juce::ScopedLock sl (lock);
        auto taken = lines;
        lines.clear();
        return taken;
    }

private:
    const Format format;
    juce::CriticalSection lock;
    juce::StringArray lines;
};

/** The undoable calls a view makes (those through CallServer), in the harness's line form. */
class UndoableCalls : public RecordedCalls
{
public:
    UndoableCalls()
        : RecordedCalls ([] (bool undoable, int target, int function, const ServerValue& a1, const ServerValue& a2,
                             const ServerValue& a3) {
              return undoable ? FormatNotification (ServerNotification (target, function, a1, a2, a3)) : juce::String();
          })
    {
    }
};

/** Only the lines of the named functions, so a table names the calls it is about. */
inline juce::StringArray Only (const juce::StringArray& lines, std::initializer_list<const char*> functions)
{
    juce::StringArray kept;
    for (const auto& line : lines)
        for (const char* f : functions)
            if (line.containsWholeWord (f))
            {
                kept.add (line);
                break;
            }
    return kept;
}

inline juce::StringArray Lines (std::initializer_list<juce::String> lines)
{
    juce::StringArray all;
    for (const auto& line : lines)
        all.add (line);
    return all;
}
