#pragma once

namespace juce { class AudioProcessorEditor; }
class InternalPlugin;

/** Creates a built-in processor's editor. The editors live in GUI libraries above the processors
    and register their creators at start-up; a type without one has no editor. */
using EditorCreator = juce::AudioProcessorEditor* (*) (InternalPlugin& plugin);

/** The creators, keyed by plug-in type (kept beside InternalPlugin, which asks them). Any thread:
    slots are atomics. A type outside the table is ignored. */
namespace EditorCreatorTable
{
constexpr int numTypes = 64;

void Set (int type, EditorCreator creator) noexcept;
EditorCreator Get (int type) noexcept;
} // namespace EditorCreatorTable
