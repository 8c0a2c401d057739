/*
 * Answers each request for the name with an empty string.
 */
#include "game/seams/UserDisplayName.h"

juce::String GetUserDisplayName()
{
    return {};
}
