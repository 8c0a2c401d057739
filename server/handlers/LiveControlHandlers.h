#pragma once

class Server;

/** The live-control surface's values and ranges, removing a control's link, the learn switches
    outside the controller actions, and one parameter of a hosted or built-in plug-in:
    DF_VALUE_X, DF_VALUE_Y, DF_RANGE_HIGH_X, DF_RANGE_LOW_X, DF_RANGE_HIGH_Y, DF_RANGE_LOW_Y,
    DF_UNLEARN_LIVE_CONTROL_LINK, DF_LEARN_HARDWARE, DF_LEARN_UI and DF_PLUGIN_PARAMETER. None
    takes an undo point. */
void RegisterLiveControlHandlers (Server& server);
