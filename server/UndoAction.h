#pragma once

#include "model/ServerObject.h"

class PatternData;

/** A counted record of the state one edit is about to change, taken just before the change.
    It can put that state back (Restore) and build its own opposite (CreateInverse: a fresh
    action on the same objects capturing the state as it is now). Snapshot actions hold the
    model objects themselves, not copies, so restoring puts the very same objects back and
    objects an edit removed stay alive while an action references them.

    Built, restored and inverted on the thread that calls the command server, under its lock. */
class UndoAction : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<UndoAction>;

    /** A property change merges into an action within this many milliseconds of its creation. */
    static constexpr juce::uint32 kMergeWindowMs = 1500;

    UndoAction (ServerObject* target, int kind, int function);
    ~UndoAction() override;

    virtual void Restore() = 0;
    virtual Ptr CreateInverse() = 0;

    /** Whether a change of (kind, function) addressed by a1 merges into this action: same
        property (or this is a snapshot), the very object the change addresses, and inside the
        merge window measured from this action's creation. */
    bool IsSameTarget (int changeKind, int changeFunction, const ServerValue& a1) const;

    /** A snapshot (no property action) whose target is the pattern, inside the merge window. */
    bool IsSamePattern (const PatternData* pattern) const;

    ServerObject* GetTarget() const noexcept { return target.get(); }
    int GetKind() const noexcept { return kind; }
    int GetFunction() const noexcept { return function; }
    juce::uint32 GetCreatedMs() const noexcept { return createdMs; }
    void SetCreatedMs (juce::uint32 ms) noexcept { createdMs = ms; }

protected:
    bool IsWithinMergeWindow() const noexcept;

    ServerObject::Ptr target;
    int kind, function;
    juce::uint32 createdMs;
};

/** The object a property change addresses, through the server's lookups: a1 selects by index
    when it is an int, otherwise the selected object. Songs, tracks, patterns (of the kind the
    song shows, except a colour, which only timeline patterns take), processor slots, drum
    sounds, clip patterns and clip scenes; null for any other kind or without a server. */
ServerObject* FindUndoTarget (int kind, int function, const ServerValue& a1);

/** A PeekUndo of the addressed object, or null when FindUndoTarget finds nothing. */
UndoAction::Ptr CreatePropertyUndo (int kind, int function, const ServerValue& a1, const ServerValue& a2);
