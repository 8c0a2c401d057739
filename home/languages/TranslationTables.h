#pragma once

#include "home/languages/LanguageInfo.h"
#include "home/languages/TranslationRow.h"

#include <juce_core/juce_core.h>

#include <vector>

/** The web service's replies to the language editors as tables: only the root's direct children
    are read; a field is all the text inside its element, trimmed; a missing one is empty (0 as an
    integer). Translation and store texts come form-encoded. Pure functions on a parsed reply
    (the client parses it through the guarded XML entry); any thread. */

/** "+" becomes a blank, then every "%" with two hexadecimal digits becomes that byte; the bytes
    are read as UTF-8 (8-bit text where they are not). A "%" without two digits stays. */
juce::String FormDecode (const juce::String& text);

/** The reply's "LanguageAdmin" is 1: the user may administer languages; any other reply counts
    as refused. */
bool IsLanguageAdminReply (const juce::XmlElement* root);

/** The reply's field as text or as an integer. */
juce::String GetReplyField (const juce::XmlElement* parent, const char* name);
int GetReplyInt (const juce::XmlElement* parent, const char* name);

/** One record per row of "TinderBolt_Languages", in the reply's order; empty without the table. */
std::vector<LanguageInfo> ReadLanguageTable (const juce::XmlElement* root);
/** One row per row of "TinderBolt_Translations", saved and edited copies alike. */
std::vector<TranslationRow> ReadTranslationTable (const juce::XmlElement* root);
std::vector<StoreTranslationRow> ReadStoreTranslationTable (const juce::XmlElement* root);
