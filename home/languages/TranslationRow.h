#pragma once

#include <juce_core/juce_core.h>

class TranslationItem;
class StoreTranslationItem;

/** One interface text of the translation editor's table, as the service holds it ("saved") and
    as edited. Message thread (an import changes rows under the message-manager lock). */
struct TranslationRow
{
    int id = 0;   // the service's TranslationID; 0 for a row that exists only in the editor
    juce::String englishSaved, english, translationSaved, translation, notesSaved, notes;
    TranslationItem* item = nullptr;   // the row's list item while displayed; not owned

    bool IsChanged() const { return id == 0 || english != englishSaved || translation != translationSaved || notes != notesSaved; }
    bool IsMissing() const { return translation.isEmpty(); }
};

/** One store package of the store-translation editor's table. */
struct StoreTranslationRow
{
    int packageId = 0;
    bool enabledSaved = false, enabled = false;
    juce::String packageName;
    juce::String englishNameSaved, englishName, englishDescriptionSaved, englishDescription;
    juce::String translatedNameSaved, translatedName, translatedDescriptionSaved, translatedDescription;
    StoreTranslationItem* item = nullptr;

    bool IsChanged() const
    {
        return enabled != enabledSaved || englishName != englishNameSaved || englishDescription != englishDescriptionSaved
               || translatedName != translatedNameSaved || translatedDescription != translatedDescriptionSaved;
    }
    bool IsMissing() const { return translatedName.isEmpty() || translatedDescription.isEmpty(); }
};
