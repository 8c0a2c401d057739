#pragma once

class Server;

/** DF_SELECT, DF_IS_SELECTED, DF_SELECT_ALL, DF_DESELECT_ALL, DF_ANY_CHILDREN_SELECTED and
    DF_SELECTED_PATTERNS_ON_SAME_TRACK: the selected child of each list and the selected flags of
    the multi-selections that copy, cut, remove and drag act on. No undo points. */
void RegisterSelectionHandlers (Server& server);
