#pragma once

#include "ui/FloatingWindow.h"

// Stands in for the timeline's tool window until its own class lands.
class TimelineToolboxWindow : public FloatingWindow
{
public:
    TimelineToolboxWindow() : FloatingWindow ("TimelineToolboxWindow") {}
};
