#pragma once

class Server;

/** DF_ADD: every "new" action of the views makes its object here (songs, tracks, patterns,
    notes, racks, chains, slots, live controls, automation, drum sounds, clips, scenes, lesson
    steps and presets), after asking the undo history for a snapshot of the target's list. */
void RegisterAddingHandlers (Server& server);
