#pragma once

#include "ui/FloatingWindow.h"

// Stands in for the scale lock window until its own class lands.
class ScaleLockWindow : public FloatingWindow
{
public:
    ScaleLockWindow() : FloatingWindow ("ScaleLockWindow") {}
};
