/*
 * Keeps a groove's points and moves them between memory, XML and files in the swing preset folder.
 * Points are appended and not sorted, while FindPoint stops at the first position beyond the one
 * sought, so whoever adds points has to do so in ascending order. Saving and deleting both get
 * their path from GetFileFor, so a name leads to the same file in either case.
 */
#include "model/SwingPreset.h"

#include "app/FileNames.h"
#include "app/NumericHelpers.h"
#include "app/OptionsData.h"
#include "app/XmlFileHelpers.h"
#include "model/ContentXmlNames.h"
#include "model/ModelXmlNames.h"

#include <cmath>

SwingPreset::SwingPreset() = default;
SwingPreset::~SwingPreset() = default;

const SwingPreset::Point* SwingPreset::GetPoint (int i) const noexcept
{
    return juce::isPositiveAndBelow (i, (int) points.size()) ? &points[(size_t) i] : nullptr;
}

// The pointer goes into the vector, so it holds only until the points next change.
const SwingPreset::Point* SwingPreset::AddPoint (double position, double offset)
{
    if (IsNearlyEqual (offset, 0.0) || ! std::isfinite (offset) || ! std::isfinite (position))
        return nullptr;

    points.push_back ({ position, offset });
    return &points.back();
}

const SwingPreset::Point* SwingPreset::FindPoint (double x) const noexcept
{
    if (! (length > 0.0) || ! std::isfinite (x))
        return nullptr;

    // Wraps x into the groove: with a length of 4, 5.5 finds the point at 1.5. A negative x stays
    // negative, so -0.5 does not become 3.5.
    x = std::fmod (x, length);
    for (const auto& point : points)
    {
        if (IsNearlyEqual (point.position, x))
            return &point;
        if (point.position > x)
            break;
    }
    return nullptr;
}

// Needs the length set first: while it is 0, FindPoint finds nothing and the point is added every
// time.
void SwingPreset::AddPointIfMissing (double position, double offset)
{
    if (FindPoint (position) == nullptr)
        AddPoint (position, offset);
}

void SwingPreset::ClearPoints()
{
    points.clear();
    points.shrink_to_fit();
}

void SwingPreset::CopyFrom (const SwingPreset& other)
{
    // Copying onto itself would lose the points, as they are cleared before the copy.
    if (&other == this)
        return;

    ClearPoints();
    name = other.name;
    gridSize = other.gridSize;
    length = other.length;
    strength = other.strength;
    points = other.points;
}

void SwingPreset::ReadXml (const juce::XmlElement& element, const juce::String& fileName)
{
    name = fileName.isNotEmpty() ? fileName : element.getStringAttribute (ModelXml::name, name);

    // Each value goes by two attribute names, and what the first gives is the fallback for the
    // second. So loopEndPpq 8 with length 4 gives 4, and loopEndPpq 8 alone gives 8.
    length = GetFiniteDoubleAttribute (element, ContentXml::loopEndPpq, length);
    length = GetFiniteDoubleAttribute (element, ContentXml::length, length);
    gridSize = GetFiniteDoubleAttribute (element, ContentXml::gridSizePpq, gridSize);
    gridSize = GetFiniteDoubleAttribute (element, ContentXml::gridSize, gridSize);
    strength = GetFiniteDoubleAttribute (element, ContentXml::strength, strength);

    for (auto* child : element.getChildIterator())
    {
        if (! IsXmlTag (*child, ContentXml::swingBeat) && ! IsXmlTag (*child, ContentXml::swingBeatOffset))
            continue;

        double position = GetFiniteDoubleAttribute (*child, ContentXml::gridPositionPpq, 0.0);
        position = GetFiniteDoubleAttribute (*child, ContentXml::position, position);
        double offset = GetFiniteDoubleAttribute (*child, ContentXml::swingOffsetPpq, 0.0);
        offset = GetFiniteDoubleAttribute (*child, ContentXml::offset, offset);

        // Every child adds a point, as files of the older format relied on.
        points.push_back ({ position, offset });
    }
}

void SwingPreset::WriteXml (juce::XmlElement& element) const
{
    element.setAttribute (ModelXml::name, name);
    element.setAttribute (ModelXml::version, version);
    element.setAttribute (ContentXml::length, length);
    element.setAttribute (ContentXml::gridSize, gridSize);
    element.setAttribute (ContentXml::strength, strength);

    for (const auto& point : points)
    {
        auto* child = element.createNewChildElement (ContentXml::swingBeat);
        child->setAttribute (ContentXml::position, point.position);
        child->setAttribute (ContentXml::offset, point.offset);
    }
}

bool SwingPreset::LoadFromFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return false;

    auto root = ParseWholeXmlFile (file);
    if (root == nullptr || ! IsXmlTag (*root, ContentXml::swingPreset))
        return false;

    // The file's name wins over the one stored inside, so renaming the file renames the preset.
    // Points already held stay, as ReadXml only appends.
    ReadXml (*root, file.getFileNameWithoutExtension());
    return true;
}

// Different names can lead to one file: "a/b" and "ab" both give "ab" plus the extension. A result
// outside the folder becomes an empty File, which callers take as a refusal.
juce::File SwingPreset::GetFileFor (const juce::File& folder, const juce::String& presetName)
{
    // The name is typed by the user: it may not leave the folder.
    const auto file = folder.getChildFile (juce::File::createLegalFileName (presetName) + FileNames::swingExtension);
    return file.getParentDirectory() == folder ? file : juce::File();
}

juce::File SwingPreset::GetFolder()
{
    const auto path = GetOptions().GetLibraryFolderPath (LibraryFolder::SwingPresets);
    // A relative or empty path gives an empty File, which stops both saving and deleting.
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

bool SwingPreset::SaveToFolder() const
{
    const auto folder = GetFolder();
    if (name.isEmpty() || folder == juce::File())
        return false;

    const auto file = GetFileFor (folder, name);
    if (file == juce::File())
        return false;

    juce::XmlElement root (ContentXml::swingPreset);
    WriteXml (root);
    return SaveXmlFileSafely (root, file, true);
}

void SwingPreset::DeleteFile (const juce::String& presetName)
{
    const auto folder = GetFolder();
    if (presetName.isEmpty() || folder == juce::File())
        return;
    if (const auto file = GetFileFor (folder, presetName); file != juce::File())
        file.deleteFile();
}
