#pragma once

#include "ui/FloatingWindow.h"

// Stands in for the metronome window until its own class lands.
class MetronomeWindow : public FloatingWindow
{
public:
    MetronomeWindow() : FloatingWindow ("MetronomeWindow") {}
};
