#pragma once

#include "ui/CommonDialog.h"

/** The built-in mini-game's dialog. The game itself comes with its own assets' player; until
    then this is an empty dialog that closes like any other. */
class TinderInvaders : public CommonDialog
{
public:
    TinderInvaders();
};
