#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <vector>

/** One reader of outside data fed with one input. Every target registers itself by name: the
    replay suite runs each on its seeds, on mutations of those and on its crash corpus, and with
    libFuzzer (TINDERBOLT_FUZZ) FuzzMain.cpp makes a program of each. An input may fail to read; it must never crash, hang or allocate without bound. */
using FuzzEntry = void (*) (const uint8_t* data, size_t size);

struct FuzzTarget
{
    const char* name;
    FuzzEntry entry;
    const char* seeds; // seed files below the source tree ("folder/*.song"), separated by ';'
};

std::vector<FuzzTarget>& GetFuzzTargets();

struct FuzzTargetRegistration
{
    FuzzTargetRegistration (const char* name, FuzzEntry entry, const char* seeds);
};

/** A scratch folder with the library's folders in it, made once per process. */
juce::File GetFuzzWorkFolder();

/** The input as a file in the scratch folder, under the given name. */
juce::File WriteFuzzInput (const uint8_t* data, size_t size, const juce::String& name);

/** The input as text, as a file read would give it. */
juce::String FuzzInputText (const uint8_t* data, size_t size);

#define TINDERBOLT_FUZZ_TARGET(name, seeds)                                                          \
    static void fuzz_##name (const uint8_t*, size_t);                                                \
    static const FuzzTargetRegistration registration_##name (#name, fuzz_##name, seeds);             \
    static void fuzz_##name (const uint8_t* data, size_t size)
