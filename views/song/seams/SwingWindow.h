#pragma once

#include "ui/FloatingWindow.h"

// Stands in for the swing window until its own class lands.
class SwingWindow : public FloatingWindow
{
public:
    SwingWindow() : FloatingWindow ("SwingWindow") {}
};
