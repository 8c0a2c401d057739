#pragma once

#include "model/ControllerAction.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class SongData;

/** The controller actions of one song: runs the learn sequence (a control in the interface is
    pointed at, then a hardware control is moved), turns each incoming controller value into a
    new target value, and keeps the actions in two files: object-bound actions in the song's
    "controller_map" element, relative actions in "global_midi_map.xml" in the library's User
    folder, which every song shares.

    Threads: HandleControllerInput, and with it the completion of a learn, runs on the audio
    thread during the engine block under the command server's lock, and allocates and frees
    nothing (StartLearn prepares what a learn adds; what it removes is released on the message
    thread). Everything else runs on the message thread or during song loading and saving,
    under the same lock (the operations that change the learn state take it themselves). The
    map has no lock of its own. */
class ControllerMap
{
public:
    /** Reads the global file. The owner song, when given, is bound uncounted. */
    explicit ControllerMap (SongData* ownerSong = nullptr);

    /** Deletes the song's actions and writes nothing (the saves write the global file). */
    ~ControllerMap();

    /** "controller_map", the element name of the map. */
    const juce::String& GetName() const noexcept { return name; }

    /** Audio thread: one incoming controller message; code = controller number + 128 x
        (channel - 1), channel 1..16, value = controller value / 127. While learning it
        completes the learn (the value is not applied); otherwise the action of the control
        drives its target. */
    void HandleControllerInput (int controlCode, int channel, float value) noexcept;

    /** Learning of (target, function, index); the next controller message completes it.
        Notifies (DT_GLOBAL, DF_LEARN_HARDWARE, true). */
    void StartLearn (int target, int function, int parameterIndex, bool relative);
    /** Back to idle from any state. Notifies (DT_GLOBAL, DF_LEARN_HARDWARE, false). */
    void StopLearn();
    bool IsLearning() const noexcept { return learning.load(); }
    /** The interface waits for a click on a control, which starts the learn. */
    void EnterLearnUiMode();
    bool IsLearnUiMode() const noexcept { return learnUiMode.load(); }

    /** Replaces the action of the control and the action of the target (so a control drives at
        most one target and a target is driven by at most one control) by a new default action. */
    void AddLearnedAction (int controlCode, int channel, ServerObject* object, int target, int function, int parameterIndex);

    /** An index out of range is ignored. */
    void RemoveAction (int index);

    ControllerAction* GetAction (int index) const noexcept;
    /** The relative actions (shared by every song) first, then this song's bound ones. */
    int GetNumActions() const noexcept;

    /** The first action with all three equal, -1 when none. */
    int FindAction (int target, int function, int parameterIndex) const noexcept;
    /** The first action with the code whose channel is 0 or equal, -1 when none. */
    int FindActionForControl (int controlCode, int channel) const noexcept;

    /** Whether a learned modulation wheel (1), expression (11) or sustain (64) controller on
        channel 1 drives a target, so that the song keeps it from its tracks. Only learning sets
        these and only removal clears them; actions read from files do not. */
    bool IsControllerMapped (int controlCode) const noexcept;

    /** Drops the actions bound to objects no longer in the song, so that they let the objects
        go. Under the server lock, not on the audio thread (it frees). */
    void ReleaseRemovedTargets();

    /** The "controller_map" child with the object-bound actions (those whose objects are still
        in the song), when the map holds any action; then PrepareGlobalFile. Under the server lock; the save writes the global file after it. */
    void WriteSongXml (juce::XmlElement& songElement);
    /** Every action goes; the global file's relative actions, then the song element's. */
    void ReadSongXml (const juce::XmlElement& songElement, SongData* song);

    /** When the relative actions changed since the map last read or wrote the global file (a
        song whose copy is older never erases what another song learned), makes the file's new
        content and keeps it for WritePreparedGlobalFile; it replaces content that another map
        prepared and that is not written yet. Nothing is made while the progress-watcher link
        reports a status. Under the server lock. */
    void PrepareGlobalFile();
    /** Writes the content last prepared, by any map, when there is one; the saves call it in
        their write step, outside the server lock, so that a block never waits for the file.
        Nothing is written while the progress-watcher link reports a status; a failed or
        skipped write leaves the map's actions changed, so its next save tries again, and
        gives false (the old file stays as it was). Any thread; one write at a time, and never
        an older content after a newer one. */
    static bool WritePreparedGlobalFile();
    /** PrepareGlobalFile, then WritePreparedGlobalFile. */
    void SaveGlobalFile();
    /** The shared relative actions from the global file, read when no map of the library in
        use read it yet; a missing or unreadable file gives none. */
    void LoadGlobalFile();

    /** Reads the global file again in place of the shared relative actions, as at start-up. */
    static void ReloadGlobalFile();
    /** Appends the actions of a "controller_map" (or "global_midi_map") root; with a song they
        bind to its objects. */
    void ReadXml (const juce::XmlElement* root, SongData* song);

    /** "global_midi_map.xml" in the library's User folder; none when no library is set. */
    static juce::File GetGlobalFile();

    /** Test hook: called with the file just before the global file is written. */
    static std::function<void (const juce::File&)> onWriteGlobalFile;

private:
    void applyValue (ControllerAction& action, float value) noexcept;
    void setLearnedFlag (int controlCode, bool on) noexcept;
    void removeAt (int index, bool onAudioThread);
    void stopLearn();
    void releaseRetired();
    std::vector<ControllerAction::Ptr>& relativeActions() noexcept;
    const std::vector<ControllerAction::Ptr>& relativeActions() const noexcept;

    const juce::String name { "controller_map" };
    SongData* owner = nullptr;
    std::vector<ControllerAction::Ptr> actions; // bound to this song's objects
    // A learn completes on the audio thread: StartLearn makes its action and room for it, and
    // the actions it replaces wait here for the message thread.
    ControllerAction::Ptr spare;
    std::vector<ControllerAction::Ptr> retired;

    std::atomic<bool> learning { false }, learnUiMode { false };
    int pendingTarget = 0, pendingFunction = 0, pendingIndex = -1;
    bool pendingRelative = false;
    bool controller11Learned = false, controller64Learned = false, controller1Learned = false;
    // The shared relative list's flag; a prepared write sets it again when the file is not written.
    std::shared_ptr<std::atomic<bool>> globalActionsChanged;

    JUCE_DECLARE_NON_COPYABLE (ControllerMap)
};

/** The object a learn binds to, from the server's selection: the current song (DT_SONG), the
    selected track, rack, processor slot, the selected track's selected clip pattern or the
    selected clip scene; null for every other kind. */
ServerObject* FindSelectedTargetObject (int target);
