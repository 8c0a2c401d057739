#pragma once

/** The solo, mute and mute-by-solo flags that racks and signal chains share, with their rules:
    soloing clears both mutes; a silenced owner ends its held notes, which each change reports so
    that the owner can flush them. Changed under the command server's lock; no lock of its own. */
struct SoloMuteFlags
{
    bool solo = false, mute = false, muteBySolo = false;

    void SetSolo (bool on) noexcept
    {
        if (solo == on)
            return;
        solo = on;
        if (on)
            mute = muteBySolo = false;
    }

    /** True when the held notes are to be ended: the value changed and the owner is silent. */
    bool SetMute (bool on) noexcept
    {
        if (mute == on)
            return false;
        mute = on;
        return mute || muteBySolo;
    }

    /** Stored also when unchanged; true when the owner is silent now. */
    bool SetMuteBySolo (bool on) noexcept
    {
        muteBySolo = on;
        return mute || on;
    }
};
