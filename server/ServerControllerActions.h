#pragma once

#include "server/ServerValue.h"

class Server;

/** Whether the dispatcher's controller-action handlers answer this function on
    DT_CONTROLLER_ACTION: DF_LEARN_HARDWARE, DF_LEARN_UI, DF_REMOVE and DF_DESCRIPTION. They are
    routed by target before the function table, whose DF_REMOVE and DF_DESCRIPTION serve every
    other kind. */
bool IsControllerActionFunction (int function) noexcept;

/** Those handlers on the current song's controller map, under the server lock: DF_LEARN_HARDWARE
    with a false a2 stops learning (answers whether it learns); DF_LEARN_UI with a bool or int a2
    enters (true) or leaves (false) the learn mode of the interface, notifies (DT_CONTROLLER_ACTION,
    DF_LEARN_UI) and answers the mode; DF_REMOVE with three ints removes the action of (target,
    function, index) without notification, with one int the action at that index, notifying
    (DT_CONTROLLER_ACTION, DF_REMOVE); DF_DESCRIPTION with an int index answers the text of the
    controller map's row. Empty without a current song. */
ServerValue DispatchControllerAction (Server& server, int function, const ServerValue& a1, const ServerValue& a2,
                                      const ServerValue& a3);
