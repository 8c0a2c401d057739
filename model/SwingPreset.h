#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** A groove: within a repeating length (in quarter notes), grid positions and the time offset
    that notes on each position get. The song owns one of its own; a set's `SwingPresetList`
    holds those found as ".swing" files in the library's swing preset folder. Patterns read the
    preset they are given while the command server's lock is held. No lock of its own. */
class SwingPreset : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SwingPreset>;

    struct Point
    {
        double position = 0.0, offset = 0.0;
    };

    SwingPreset();
    ~SwingPreset() override;

    const juce::String& GetName() const noexcept { return name; }
    void SetName (const juce::String& newName) { name = newName; }

    double GetLength() const noexcept { return length; }
    void SetLength (double x) noexcept { length = x; }
    double GetGridSize() const noexcept { return gridSize; }
    void SetGridSize (double x) noexcept { gridSize = x; }
    double GetStrength() const noexcept { return strength; }
    void SetStrength (double x) noexcept { strength = x; }

    int GetNumPoints() const noexcept { return (int) points.size(); }
    const Point* GetPoint (int i) const noexcept;
    bool HasPoints() const noexcept { return ! points.empty(); }

    /** Appends the point unless its offset is 0 (within 1e-16); the point, or null. */
    const Point* AddPoint (double position, double offset);
    /** The point at x modulo the length (within 1e-16), scanning up to the first point beyond
        it; null when the length is 0 or less. */
    const Point* FindPoint (double x) const noexcept;
    void AddPointIfMissing (double position, double offset);
    void ClearPoints();

    /** Name, grid size, length, strength and the points; the version stays. */
    void CopyFrom (const SwingPreset& other);

    /** Reads a "swing_preset" element, appending its points. A non-empty fileName is the name. */
    void ReadXml (const juce::XmlElement& element, const juce::String& fileName = {});
    void WriteXml (juce::XmlElement& element) const;

    /** Reads a ".swing" file; one that does not parse or has another root changes nothing. */
    bool LoadFromFile (const juce::File& file);
    /** Saves to name + ".swing" in the swing preset folder; false without a name or folder. */
    bool SaveToFolder() const;
    static void DeleteFile (const juce::String& presetName);

    /** The library's swing preset folder. */
    static juce::File GetFolder();
    /** The preset's file in the folder; characters a file name cannot hold are dropped. */
    static juce::File GetFileFor (const juce::File& folder, const juce::String& presetName);

private:
    juce::String name;
    int version = 2;
    std::vector<Point> points;
    double length = 0.0, gridSize = 0.0, strength = 1.0;

    JUCE_DECLARE_NON_COPYABLE (SwingPreset)
};
