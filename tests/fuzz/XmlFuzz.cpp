// The one guarded entry of every XML reader, on any text.

#include "tests/fuzz/FuzzTarget.h"

#include "app/XmlFileHelpers.h"

TINDERBOLT_FUZZ_TARGET (xml, "tests/model/fixtures/*;tests/home/fixtures/*.lesson;tests/fixtures/instruments/*.drumkit")
{
    juce::String error;
    if (auto root = ParseWholeXmlText (FuzzInputText (data, size), &error))
        (void) root->toString();
}
