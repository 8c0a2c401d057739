/*
 * Serves the audio device, MIDI device, plug-in folder and library folder settings, and the MIDI
 * input slot of a track. The settings live in the shared options object, and each handler answers
 * from there or from the track. Changes that open a device are not carried out inside the call:
 * AfterCall queues them for the message thread, where the server is looked up again before use.
 * Folder and track changes take effect within the call itself.
 */
#include "server/handlers/DeviceFolderHandlers.h"

#include "app/OptionsData.h"
#include "model/SetData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "plugins/SoundManager.h"
#include "server/ServerFacade.h"
#include "server/handlers/HandlerSupport.h"
#include "server/ControlInputManager.h"

#include <juce_events/juce_events.h>

// Named, not anonymous: the unity build joins the families into one file.
namespace DeviceFolderSteps
{
using namespace HandlerSupport;

inline bool IsText (const ServerValue& v) noexcept { return v.GetKind() == ServerValue::kindString; }

/** Runs the step on the message thread after the current call, while this server still runs;
    by then the caller has left the server lock. */
void AfterCall (Server& server, std::function<void (Server&)> step)
{
    // The pointer is only compared until the check inside the callback has passed. If the server
    // has gone or been replaced by the time the message runs, the step is dropped without touching
    // it.
    ServerHost* host = &server;
    juce::MessageManager::callAsync ([host, step = std::move (step)]
    {
        if (GetServerHost() == host)
            step (static_cast<Server&> (*host));
    });
}

ServerValue AudioDeviceName (Server& server, const ServerValue& a1)
{
    auto& options = GetOptions();
    if (IsText (a1) && a1.GetString().isNotEmpty())
    {
        // The name is stored at once, so the answer below already holds it, while the device opens
        // later.
        options.audio_device_name = a1.GetString();
        AfterCall (server, [] (Server& s)
        {
            // The options are read afresh here, not captured. When two names are set in quick
            // succession, each queued step opens whatever name is stored when it runs.
            auto& o = GetOptions();
            s.SetAudioDevice (o.audio_device_name.Get(), o.input_channel_low.load(), o.input_channel_high.load(),
                              o.output_channel_low.load(), o.output_channel_high.load(), o.audio_device_buffer_size.load());
            // The lock is taken only after SetAudioDevice has returned. Holding it across that
            // call could deadlock, since stopping the device waits for an audio block that itself
            // wants the lock.
            const ServerLock::ScopedLockType sl (s.GetServerLock());
            if (auto* set = s.GetCurrentSet())
                set->SetAudioInterface (s.GetAudioEngine());
        });
    }
    return ServerValue::FromString (options.audio_device_name.Get());
}

ServerValue LibraryDirectory (const ServerValue& a1)
{
    auto& options = GetOptions();
    // Only a whole path: a relative one would land wherever the program was started.
    if (IsText (a1) && juce::File::isAbsolutePath (a1.GetString()))
        options.CreateLibraryFolders (a1.GetString());
    return ServerValue::FromString (options.library_root.Get());
}

/** An index into a list of n: an int from 0 to n - 1, else none. */
bool ReadEntry (const ServerValue& v, int n, int& index)
{
    // With n = 4, index 3 passes while 4 and -1 fail; with n = 0 nothing passes. The out parameter
    // is written even for an int out of range, so callers use it only after true.
    if (! ArgIsInt (v))
        return false;
    index = v.GetInt();
    return index >= 0 && index < n;
}

ServerValue MidiDeviceName (Server& server, bool output, const ServerValue& a1, const ServerValue& a2)
{
    auto& names = output ? GetOptions().midi_output_device_names : GetOptions().midi_input_device_names;
    int slot = 0;
    // The two refusals differ: no index at all answers an empty value, while an index that names
    // no entry answers an empty text.
    if (! ArgIsSet (a1))
        return {};
    if (! ReadEntry (a1, names.Size(), slot))
        return ServerValue::FromString ({});

    // An empty name would close the slot's device and open nothing: it is not sent.
    if (IsText (a2) && a2.GetString().isNotEmpty() && server.GetControlInputManager() != nullptr)
    {
        const auto name = a2.GetString();
        // The direction, name and slot are captured by value, because this function's locals are
        // gone when the step runs. The manager is fetched again there for the same reason: the one
        // checked above may no longer exist.
        AfterCall (server, [output, name, slot] (Server& s)
        {
            if (auto* inputs = s.GetControlInputManager())
            {
                if (output)
                    inputs->OpenOutput (name, slot);
                else
                    inputs->OpenInput (name, slot, false);
            }
        });
    }
    // Read from the options without waiting for the queued open, so this can still be the slot's
    // earlier name.
    return ServerValue::FromString (names.Get (slot));
}

ServerValue VstScanDirectory (Server& server, const ServerValue& a1, const ServerValue& a2)
{
    auto& folders = GetOptions().vst_scan_directories;
    int entry = 0;
    if (! ArgIsSet (a1))
        return {};
    if (! ReadEntry (a1, folders.Size(), entry))
        return ServerValue::FromString ({});
    if (ArgIsSet (a2))
    {
        folders.Set (entry, a2.GetString());
        if (auto* sounds = server.GetSoundManager())
        {
            // The sound manager takes the folders as one list, so the list is rebuilt in entry
            // order after the change, not just the edited entry passed on.
            juce::StringArray list;
            for (int i = 0; i < folders.Size(); ++i)
                list.add (folders.Get (i));
            sounds->SetVstScanDirectories (list);
        }
    }
    return ServerValue::FromString (folders.Get (entry));
}

ServerValue InputDeviceSlot (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    auto* track = target == DT_TRACK ? server.GetTrack (a1) : nullptr;
    if (track == nullptr)
        return {};
    // Sending the slot the track already has does nothing, which keeps empty steps out of the undo
    // history and spares the views a notice.
    if (ArgIsInt (a2) && a2.GetInt() != track->GetInputDeviceSlot())
    {
        // The undo point comes before the write so that it can still record the old slot.
        TakeUndoPointOf (server, DT_TRACK, DF_MIDI_INPUT_DEVICE_SLOT, a1);
        track->SetInputDeviceSlot (a2.GetInt());
        server.NotifyGui (DT_TRACK, DF_MIDI_INPUT_DEVICE_SLOT, {}, a2, {});
    }
    return ServerValue::FromInt (track->GetInputDeviceSlot());
}
} // namespace DeviceFolderSteps

void RegisterDeviceFolderHandlers (Server& server)
{
    using namespace DeviceFolderSteps;

    server.RegisterHandler (DF_AUDIO_DEVICE_NAME, [&server] (int, int, const ServerValue& a1, const ServerValue&, const ServerValue&) {
        return AudioDeviceName (server, a1);
    });
    server.RegisterHandler (DF_LIBRARY_DIRECTORY, [] (int, int, const ServerValue& a1, const ServerValue&, const ServerValue&) {
        return LibraryDirectory (a1);
    });
    // Both ids share one lambda, which tells input from output by the id it is called with.
    for (int function : { (int) DF_MIDI_INPUT_DEVICE_NAME, (int) DF_MIDI_OUTPUT_DEVICE_NAME })
        server.RegisterHandler (function, [&server] (int, int id, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
            return MidiDeviceName (server, id == DF_MIDI_OUTPUT_DEVICE_NAME, a1, a2);
        });
    server.RegisterHandler (DF_VST_SCAN_DIRECTORY, [&server] (int, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return VstScanDirectory (server, a1, a2);
    });
    server.RegisterHandler (DF_MIDI_INPUT_DEVICE_SLOT, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return InputDeviceSlot (server, target, a1, a2);
    });
}
