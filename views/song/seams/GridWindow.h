#pragma once

#include "ui/FloatingWindow.h"

// Stands in for the grid window until its own class lands.
class GridWindow : public FloatingWindow
{
public:
    GridWindow() : FloatingWindow ("GridWindow") {}
};
