#pragma once

#include <juce_core/juce_core.h>

/** Stand-in for the user record's display name (the first name, else the e-mail address before
    its "@"), which the online services provide; until they land it is empty. */
juce::String GetUserDisplayName();
