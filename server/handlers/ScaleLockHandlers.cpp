/*
 * Answers get and set calls on the scale lock and the time signature, for the song or for a
 * pattern, and tests notes against the lock. RegisterScaleLockHandlers binds each function number
 * to a lambda, which passes the target and arguments on to one of the functions here. The target
 * picks the song branch or the pattern branch, and a1 picks the object. A set value in a2 turns
 * the call into a set: the undo point comes first, then the change. The answer is read back from
 * the model, and an empty value means that there was nothing to ask.
 */
#include "server/handlers/ScaleLockHandlers.h"

#include "model/PatternData.h"
#include "model/ScaleLockSettings.h"
#include "model/SetData.h"
#include "model/SongData.h"
#include "server/DataTypes.h"
#include "server/Server.h"
#include "server/handlers/HandlerSupport.h"

// Named, not anonymous: the unity build joins the families into one file.
namespace ScaleLockSteps
{
using namespace HandlerSupport;

enum class Field { active, key, mode };

// Serves both the registration and the undo and view notices, so a field is announced under the
// same function number it was called by.
int functionOf (Field field) noexcept
{
    return field == Field::active ? DF_SCALE_LOCK_ACTIVE : field == Field::key ? DF_SCALE_LOCK_KEY : DF_SCALE_LOCK_MODE;
}

// The active flag travels as a bool, key and mode as ints.
ServerValue readLock (const ScaleLockSettings& lock, Field field)
{
    if (field == Field::active)
        return ServerValue::FromBool (lock.IsActive());
    return ServerValue::FromInt (field == Field::key ? lock.GetKey() : lock.GetMode());
}

// Gets or sets one field of the lock. Without a set a2 nothing changes and the current value is
// returned.
ServerValue scaleLock (Server& server, int target, Field field, const ServerValue& a1, const ServerValue& a2)
{
    const int function = functionOf (field);
    int value = 0;
    // The flag takes whatever is set in a2, while key and mode need a readable int. When that read
    // fails, setting is false and the 0 in value is never stored.
    const bool setting = field == Field::active ? ArgIsSet (a2) : ReadIntSetting (a2, value);
    // Taken before the object is looked up or touched, so that the undo point holds the state from
    // before the change.
    if (ArgIsSet (a2))
        TakeUndoPoint (server, target, function);

    if (target == DT_SONG)
    {
        auto* song = server.GetSong (a1);
        if (song == nullptr)
            return {};
        if (setting)
        {
            if (field == Field::active)
                song->SetScaleLockActive (a2.GetBool());
            else if (field == Field::key)
                song->SetScaleLockKey (value);
            else
                song->SetScaleLockMode (value);
            // Sent after the change, so a view that reads the lock in response finds the new
            // value.
            NotifyViews (server, DT_SONG, function);
        }
        return readLock (*song->GetScaleLock(), field);
    }
    if (IsPatternKind (target))
    {
        auto* pattern = server.GetPattern (a1);
        if (pattern == nullptr)
            return {};
        if (setting)
        {
            if (field == Field::active)
            {
                const bool on = a2.GetBool();
                // Switching on starts from the song's key and mode.
                if (auto* song = server.GetSong (-1); on && song != nullptr)
                    pattern->SetScaleLock (*song->GetScaleLock());
                // Must follow the copy above: the song's own lock may be off, and its settings
                // must not decide the flag that the caller asked for.
                pattern->SetScaleLockActive (on);
            }
            else
            {
                // The pattern takes a lock as a whole, so its present one is copied and a single
                // field replaced. With key 2 and mode 1, setting the key to 5 hands back key 5 and
                // mode 1.
                ScaleLockSettings lock;
                lock.CopyFrom (pattern->GetScaleLock());
                if (field == Field::key)
                    lock.SetKey (value);
                else
                    lock.SetMode (value);
                pattern->SetScaleLock (lock);
            }
            NotifyViews (server, target, function);
        }
        return readLock (pattern->GetScaleLock(), field);
    }
    return {};
}

// The lock stays owned by its song or pattern; the pointer is meant for use within the call. Null
// stands for a missing object or a target that has no lock.
const ScaleLockSettings* lockOf (Server& server, int target, const ServerValue& a1)
{
    if (target == DT_SONG)
    {
        auto* song = server.GetSong (a1);
        return song != nullptr ? song->GetScaleLock() : nullptr;
    }
    if (IsPatternKind (target))
    {
        auto* pattern = server.GetPattern (a1);
        return pattern != nullptr ? &pattern->GetScaleLock() : nullptr;
    }
    return nullptr;
}

// An empty answer means that the question could not be put, for want of a lock or a readable note.
// It differs from false, which means that the note is outside the scale.
ServerValue testNote (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    int note = 0;
    auto* lock = lockOf (server, target, a1);
    if (lock == nullptr || a2.IsEmpty() || ! ReadIntArg (a2, note))
        return {};
    return ServerValue::FromBool (lock->IsInScale (note));
}

ServerValue degreeCount (Server& server, int target, const ServerValue& a1)
{
    auto* lock = lockOf (server, target, a1);
    return lock != nullptr ? ServerValue::FromInt (lock->GetNoteCount()) : ServerValue();
}

/** A bar of zero beats divides the launch quantum and the bar arithmetic by zero: a value
    below 1 is refused; its undo point is still taken, as for any set. */
ServerValue timeSignature (Server& server, int target, bool numerator, const ServerValue& a1, const ServerValue& a2)
{
    const int function = numerator ? DF_TIME_SIGNATURE_NUMERATOR : DF_TIME_SIGNATURE_DENOMINATOR;
    int value = 0;
    // The range test runs only after a successful read. A 0 leaves setting false, so the signature
    // stays as it was and the answer is the present value.
    const bool setting = ReadIntSetting (a2, value) && value >= 1;
    if (ArgIsSet (a2))
        TakeUndoPoint (server, target, function);

    if (target == DT_SONG)
    {
        auto* song = server.GetSong (a1);
        if (song == nullptr)
        {
            // A song file being read: the set holds what the file gave.
            if (server.GetSong (-1) != nullptr)
                return {};
            auto* set = server.GetCurrentSet();
            if (set == nullptr)
                return {};
            return ServerValue::FromInt (numerator ? set->GetLoadingTimeSignatureNumerator() : set->GetLoadingTimeSignatureDenominator());
        }
        if (setting)
        {
            // Both halves are stored together, so the half not being set is passed back unchanged:
            // a numerator of 3 on a 4/4 song stores 3 and 4.
            if (numerator)
                song->SetTimeSignature (value, song->GetTimeSignatureDenominator());
            else
                song->SetTimeSignature (song->GetTimeSignatureNumerator(), value);
            NotifyViews (server, DT_SONG, function);
        }
        return ServerValue::FromInt (numerator ? song->GetTimeSignatureNumerator() : song->GetTimeSignatureDenominator());
    }
    if (IsPatternKind (target))
    {
        auto* pattern = server.GetPattern (a1);
        if (pattern == nullptr)
            return {};
        if (setting)
        {
            if (numerator)
                pattern->SetTimeSignature (value, pattern->GetTimeSignatureDenominator());
            else
                pattern->SetTimeSignature (pattern->GetTimeSignatureNumerator(), value);
        }
        return ServerValue::FromInt (numerator ? pattern->GetTimeSignatureNumerator() : pattern->GetTimeSignatureDenominator());
    }
    return {};
}

void registerAll (Server& server)
{
    // The field is captured by value because the loop variable is gone when the handler runs. The
    // server is captured by reference, so it must outlive its handlers.
    for (const auto field : { Field::active, Field::key, Field::mode })
        server.RegisterHandler (functionOf (field), [&server, field] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
            return scaleLock (server, target, field, a1, a2);
        });
    server.RegisterHandler (DF_SCALE_LOCK_TEST_NOTE, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return testNote (server, target, a1, a2);
    });
    server.RegisterHandler (DF_SCALE_LOCK_DEGREE_COUNT, [&server] (int target, int, const ServerValue& a1, const ServerValue&, const ServerValue&) {
        return degreeCount (server, target, a1);
    });
    for (const bool numerator : { true, false })
        server.RegisterHandler (numerator ? DF_TIME_SIGNATURE_NUMERATOR : DF_TIME_SIGNATURE_DENOMINATOR,
                                [&server, numerator] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
                                    return timeSignature (server, target, numerator, a1, a2);
                                });
}
} // namespace ScaleLockSteps

void RegisterScaleLockHandlers (Server& server)
{
    ScaleLockSteps::registerAll (server);
}
