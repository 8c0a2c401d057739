/*
 * Turns ids into attribute text and back through the name tables, with the plain number as the
 * fallback in both directions.
 */
#include "model/ModelXmlIds.h"

#include "app/XmlFileHelpers.h"
#include "server/ServerNames.h"

namespace
{
// Id 0 without a name gives empty text, not "0", and readId takes empty text back as 0.
juce::String idText (int id, const juce::String& name) { return name.isNotEmpty() || id == 0 ? name : juce::String (id); }

int readId (const juce::XmlElement& element, const char* attribute, int (*lookup) (const juce::String&))
{
    const auto text = element.getStringAttribute (attribute);
    if (text.isEmpty())
        return 0;   // how no kind and no function are written
    const int id = lookup (text);
    // The name is tried first; text such as "57" that no name matches is then read as a number,
    // with 0 as the default.
    return id != 0 ? id : GetIntAttributeSafely (element, attribute, 0);
}
} // namespace

juce::String DataTypeAttributeText (int id) { return idText (id, GetDataTypeName (id)); }
juce::String DataFunctionAttributeText (int id) { return idText (id, GetDataFunctionName (id)); }

int ReadDataTypeAttribute (const juce::XmlElement& element, const char* attribute)
{
    return readId (element, attribute, &FindDataTypeByName);
}

int ReadDataFunctionAttribute (const juce::XmlElement& element, const char* attribute)
{
    return readId (element, attribute, &FindDataFunctionByName);
}
