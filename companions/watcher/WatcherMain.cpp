/*
 * Generates the program's entry point, which creates and runs WatcherApplication.
 */
#include "companions/watcher/WatcherApplication.h"

START_JUCE_APPLICATION (Companions::WatcherApplication)
