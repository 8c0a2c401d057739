#pragma once

#include "plugins/InternalPlugin.h"

#include <functional>
#include <memory>

/** Creates the processor class of a built-in type. The effects (RegisterEffectPlugins) and the
    instruments (RegisterInstrumentPlugins) register their classes from above before processors
    are made (and tests their own small ones); the utility processors (27, 28) are always there. */
using InternalPluginCreator = std::function<std::unique_ptr<InternalPlugin> (int type)>;

/** Registers the class of a type; false for an index without a factory entry (26, 29, 30, or
    outside 0..30). Not while processors are being created on other threads. */
bool RegisterInternalPluginClass (int type, InternalPluginCreator creator);

/** Registers the class of a type unless it has one already, so that a class a program or test
    registered first stays; false when it had one or the index has no factory entry. */
bool RegisterInternalPluginClassIfAbsent (int type, InternalPluginCreator creator);
void UnregisterInternalPluginClass (int type);

/** A prepared processor of the type (engine rate and block size), with the play head, its
    type's preset list, numbered parameters and, on request, the preset "Default" selected.
    Null (and a log line) for a type without a class. Not on the audio thread. */
std::unique_ptr<InternalPlugin> CreateInternalPlugin (int type, juce::AudioPlayHead* playHead, bool selectDefault);

/** The processor whose type name is the description's name. */
std::unique_ptr<InternalPlugin> CreateInternalPluginByDescription (const juce::PluginDescription& description,
                                                                   juce::AudioPlayHead* playHead, bool selectDefault);
