/*
 * Holds the one set of skin values that the companions' drawing code reads, and fills it from the
 * skin file in the library. LoadSkinSettings resets the shared object and lets ReadSkinFile write
 * over it, so whatever the file does not give stays built-in. There is no lock, so loading and
 * drawing belong on the same thread.
 */
#include "companions/common/SkinSettings.h"

#include "app/FileNames.h"
#include "app/LibraryFolder.h"

namespace Companions
{
SkinSettings& GetSkinSettings()
{
    static SkinSettings settings;
    return settings;
}

juce::Colour ParseSkinColour (const juce::String& text)
{
    // Each digit shifts the value by four bits, so only the last eight count. "#ff0e1520" gives
    // ff0e1520; six digits such as "0e1520" leave the alpha at 0, which is fully transparent.
    juce::uint32 value = 0;
    for (auto c : text)
    {
        const auto digit = juce::CharacterFunctions::getHexDigitValue (c);
        if (digit >= 0)
            value = (value << 4) | (juce::uint32) digit;
    }
    return juce::Colour (value);
}

namespace
{
float number (const juce::XmlElement& e, const char* name)
{
    return (float) e.getStringAttribute (name).getDoubleValue();
}

// Like the C library's atol: optional blanks and sign, then leading digits.
long leadingInteger (const juce::String& text)
{
    return std::strtol (text.toRawUTF8(), nullptr, 10);
}
} // namespace

void ReadSkinFile (const juce::File& file, SkinSettings& into)
{
    if (file == juce::File() || ! file.existsAsFile())
        return;

    const auto xml = juce::parseXML (file);
    if (xml == nullptr || ! xml->hasTagName ("skin"))
        return;
    // Only the leading integer counts: "1.9" reads as 1 and is accepted, "2" is refused, and a
    // file with no version is accepted.
    if (xml->hasAttribute ("version") && leadingInteger (xml->getStringAttribute ("version")) > 1)
        return;

    for (auto* e : xml->getChildIterator())
    {
        if (e->hasTagName ("style"))
        {
            into.cornerSize = number (*e, "corner_size");
        }
        else if (e->hasTagName ("button"))
        {
            into.buttonBackground = ParseSkinColour (e->getStringAttribute ("background"));
            into.outlineBrightness = number (*e, "outline_brightness");
            into.selectedOutlineBrightness = number (*e, "selected_outline_brightness");
            into.outlineWidth = number (*e, "outline_width");
            into.selectedOutlineWidth = number (*e, "selected_outline_width");
            into.waveSize = number (*e, "wave_size");
        }
        else if (e->hasTagName ("dialog"))
        {
            into.dialogBackground = ParseSkinColour (e->getStringAttribute ("background"));
            into.dialogTitleBar = ParseSkinColour (e->getStringAttribute ("titlebar"));
        }
    }
}

juce::File GetLibraryFolder()
{
    return LookUpLibraryRoot();
}

juce::File GetSkinFile()
{
    return GetLibraryFolder().getChildFile (FileNames::userFolder).getChildFile ("skin.xml");
}

void LoadSkinSettings()
{
    auto& settings = GetSkinSettings();
    // ReadSkinFile leaves values alone when it finds nothing for them, so without this reset a
    // second load would keep parts of the previous skin.
    settings = SkinSettings {};
    ReadSkinFile (GetSkinFile(), settings);
}
} // namespace Companions
