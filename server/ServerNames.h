#pragma once

#include "server/DataTypes.h"

#include <juce_core/juce_core.h>

/** The name tables of the DT_ and DF_ vocabulary (DataTypes.h): lookups between ids and the
    names that files store, and the readable text of a (data type, function) pair.
    The tables are constant data, so every function here may be called from any thread. */

/** Makes sure the tables exist; they are built at compile time, so this only documents the
    start-up step. */
void InitServerNameTables() noexcept;

/** The name in the slot; empty for an id outside 0..97 or a slot without a name. */
juce::String GetDataTypeName (int id);

/** The name in the slot; empty for an id outside 0..434 or a slot without a name. */
juce::String GetDataFunctionName (int id);

/** The first id whose name equals the text exactly (case-sensitive); 0 when none, and also for
    an empty text (slot 0 is empty). */
int FindDataTypeByName (const juce::String& name);
int FindDataFunctionByName (const juce::String& name);

/** Both names without their prefix, underscores as blanks, each through the interface's
    translation, joined by a blank: (DT_SONG, DF_PLAY) gives "SONG PLAY". */
juce::String DescribeCall (int dataType, int dataFunction);
