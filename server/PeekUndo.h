#pragma once

#include "server/UndoAction.h"

/** The undo action of one property: the value the server answered for (kind, function, a1,
    a2) just before the change. Restoring first finds the target by its uid and selects it, so
    that an a1 meaning "the selected object" addresses it again, then sets the old value back
    through the server, so the restore reaches the same handlers and notifications as an edit.
    When the target can no longer be addressed that way it restores nothing, rather than put
    the old value on whatever else is selected. */
class PeekUndo : public UndoAction
{
public:
    PeekUndo (ServerObject* target, int kind, int function, const ServerValue& a1, const ServerValue& a2);

    void Restore() override;
    Ptr CreateInverse() override;

    const ServerValue& GetOldValue() const noexcept { return oldValue; }

private:
    /** Selects the target by its uid; true when (kind, a1) then addresses it. */
    bool AddressTarget() const;

    ServerValue oldValue, a1, a2;
    // A name comes back as it was kept: the stored text and whether the user gave it (the
    // server's read answers a track's instrument name, and its rename is always the user's).
    juce::String storedName;
    bool nameSetByUser = false;
};
