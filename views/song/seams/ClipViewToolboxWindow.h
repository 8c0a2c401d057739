#pragma once

#include "ui/FloatingWindow.h"

// Stands in for the clip view's tool window until its own class lands.
class ClipViewToolboxWindow : public FloatingWindow
{
public:
    ClipViewToolboxWindow() : FloatingWindow ("ClipViewToolboxWindow") {}
};
