/*
 * Turns scheme colours and sizes into a small XML document and saves it. Make builds the tree in
 * memory and Write owns it just for the duration of the save. The unqualified names such as style
 * and button are the string constants of this namespace, which the header declares.
 */
#include "app/SkinXml.h"

#include "app/XmlFileHelpers.h"

namespace SkinXml
{
std::unique_ptr<juce::XmlElement> Make (const SchemePalette& palette, const SchemeMetrics& m)
{
    const auto& roles = palette.GetRoles();
    auto doc = std::make_unique<juce::XmlElement> (root);
    doc->setAttribute (version, currentVersion);

    auto* s = doc->createNewChildElement (style);
    s->setAttribute (cornerSize, (double) m.cornerSize);

    auto* b = doc->createNewChildElement (button);
    b->setAttribute (background, roles.button.toString());
    b->setAttribute (outlineBrightness, (double) roles.outline.getBrightness());
    b->setAttribute (selectedOutlineBrightness, (double) roles.highlight.getBrightness());
    b->setAttribute (outlineWidth, (double) m.defaultLineThickness);
    b->setAttribute (selectedOutlineWidth, 2.0 * m.defaultLineThickness);
    b->setAttribute (waveSize, (double) m.glowStepCount);

    auto* d = doc->createNewChildElement (dialog);
    d->setAttribute (background, palette.GetColour (34).toString());
    d->setAttribute (titlebar, palette.GetColour (42).toString());
    return doc;
}

bool Write (const SchemePalette& palette, const SchemeMetrics& unscaled, const juce::File& file)
{
    // The result is not checked here; only the save's result reaches the caller.
    file.getParentDirectory().createDirectory();
    return SaveXmlFileSafely (*Make (palette, unscaled), file, false);
}
}
