#pragma once

// Stand-in for the plug-in layer's interface of out-of-process instances, replaced when the
// plug-in layer lands. Called on the audio thread once per block.

class BroadcastParameterChangesCallback
{
public:
    virtual ~BroadcastParameterChangesCallback() = default;

    /** Passes the parameter changes reported since the last block to their listeners. */
    virtual void BroadcastParameterChanges() = 0;
};
