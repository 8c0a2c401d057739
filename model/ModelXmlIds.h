#pragma once

#include <juce_core/juce_core.h>

/** How model files store DT_ and DF_ ids: by name, so that files survive renumbering; an id
    without a name is written as its number, which the readers take back. Any thread. */

juce::String DataTypeAttributeText (int id);
juce::String DataFunctionAttributeText (int id);

/** The id whose name the attribute holds, else the attribute as an integer; 0 when missing. */
int ReadDataTypeAttribute (const juce::XmlElement& element, const char* attribute);
int ReadDataFunctionAttribute (const juce::XmlElement& element, const char* attribute);
