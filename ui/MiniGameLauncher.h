#pragma once

#include <functional>

class CommonDialog;

/** The mini-game's dialog lives above the toolkit; the program registers its maker at start-up,
    and the about dialog and the transport open it through here. Message thread. */
using MiniGameMaker = std::function<CommonDialog*()>;
void SetMiniGameMaker (MiniGameMaker maker);
bool HasMiniGameMaker();

/** Shows a new mini-game dialog through ShowDialog; nothing without a registered maker. */
void OpenMiniGame();
