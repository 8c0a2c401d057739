// The program's entry: the framework runs the application object's start-up and message loop.

#include "app/HostApplication.h"

START_JUCE_APPLICATION (HostApplication)
