#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

/** Writes a ZIP with Python's zipfile: each entry a name and its text; a text beginning with
    "link:" makes a symbolic-link entry pointing at the rest. Returns the file. */
juce::File MakeZip (const juce::File& zip, const std::vector<std::pair<juce::String, juce::String>>& entries);

/** A digest of every path below the folder with its type and bytes, links not followed. */
juce::String TreeHash (const juce::File& folder);
