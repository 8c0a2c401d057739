/*
 * Supplies the program's entry point, which creates and runs a ReporterApplication.
 */
#include "companions/reporter/ReporterApplication.h"

START_JUCE_APPLICATION (Companions::ReporterApplication)
