#pragma once

/** An out-of-process plug-in instance, as the audio callback sees it: once per device block the
    server lets each registered instance pass on the parameter changes its plug-in made. */
class BroadcastParameterChangesCallback
{
public:
    virtual ~BroadcastParameterChangesCallback() = default;

    /** Passes the parameter changes reported since the last block to their listeners. Audio
        thread; allocates nothing. */
    virtual void BroadcastParameterChanges() = 0;
};
