#pragma once

#include "server/UndoAction.h"

/** The last ten undo actions in a ring. Every handler that changes the model first calls
    SetUndoPoint; the history decides whether the change gets a new action, merges into the
    current one (same target within 1500 ms of its creation) or is not undoable. Undo and redo
    restore an action and leave its inverse in its slot, so each slot alternates between an
    undo form and a redo form. Changes of the two flags are announced as (DT_GLOBAL, DF_UNDO).

    Runs on the thread that calls the command server, inside the server lock; no lock of its
    own. While an action restores (through the server), no new undo points are taken. */
class UndoHistory
{
public:
    static constexpr int kCapacity = 10;

    UndoHistory();
    ~UndoHistory();

    /** Both flags off (each announced when it changes), every action released. */
    void Clear();

    /** Records an undo point before a change: DF_UNDO asks for a snapshot of the list the data
        type names, any other function for a property point of the undoable pairs. a1 selects
        the object (an int index, anything else the selected one); a2 selects a sub-item for
        functions whose value travels in a3. Nothing on the audio thread: what the block
        changes is not an edit. */
    void SetUndoPoint (int kind, int function, const ServerValue& a1, const ServerValue& a2);

    /** The snapshot point a cut or a paste takes before it acts. Beside the lists
        SetUndoPoint snapshots, it covers the set's songs, the current rack's chains and the
        song's live controls (a rack's takes the track list's snapshot, which holds the rack
        bank). Only these edits take them: adding or loading a song stays out of the history, so
        an undo cannot take the first song away. */
    void SetWholeObjectUndoPoint (int kind);

    void Add (UndoAction::Ptr action);
    UndoAction* GetCurrent() const;
    void Undo();
    void Redo();

    bool CanUndo() const noexcept { return canUndo; }
    bool CanRedo() const noexcept { return canRedo; }
    bool IsRestoring() const noexcept { return restoring; }

    /** The (data type, function) pairs whose single-property changes can be undone. */
    static bool IsUndoableChange (int kind, int function) noexcept;

private:
    void SetCanUndo (bool flag);
    void SetCanRedo (bool flag);
    void RestoreCurrent();
    UndoAction::Ptr CreateSnapshot (int kind) const;
    UndoAction::Ptr CreateWholeObjectSnapshot (int kind) const;

    juce::ReferenceCountedArray<UndoAction> actions;
    int current = -1, oldest = 0, newest = 0;
    bool canUndo = false, canRedo = false, restoring = false;

    JUCE_DECLARE_NON_COPYABLE (UndoHistory)
};
