#pragma once

#include <juce_core/juce_core.h>

/** Names of the interface descriptions file. */
namespace InterfaceDescriptionXml
{
inline constexpr const char* fileName = "interface_descriptions.xml";
inline constexpr const char* root = "interface_descriptions";
inline constexpr const char* description = "description";
inline constexpr const char* dtarget = "dtarget";
inline constexpr const char* dfunction = "dfunction";
inline constexpr const char* shortText = "short";
inline constexpr const char* longText = "long";
}

/** The short and long help texts of one (data type, function) pair. */
struct InterfaceDescription
{
    int dtarget = 0;
    int dfunction = 0;
    juce::String shortText;
    juce::String longText;
};
