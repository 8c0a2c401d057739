#pragma once

#include "ui/FloatingWindow.h"

// Stands in for the tempo window until its own class lands.
class BpmWindow : public FloatingWindow
{
public:
    BpmWindow() : FloatingWindow ("BpmWindow") {}
};
