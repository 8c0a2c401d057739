#pragma once

// Stand-in for the lessons' lesson and step, replaced when lessons land. It holds what a song
// needs of its lesson file: the "lesson" element (version 2) with its "step" children, read and
// written as they stand, and the current step a finished load starts from. Steps keep their
// element unread; the lesson player and editor, its thread and the thumbnail are not here.

#include <juce_core/juce_core.h>

#include <memory>

class LessonStepData : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<LessonStepData>;

    LessonStepData() = default;
    explicit LessonStepData (const juce::XmlElement& stepElement) : element (std::make_unique<juce::XmlElement> (stepElement)) {}

    /** The "step" element as the file held it; null for a step made here. */
    const juce::XmlElement* GetElement() const noexcept { return element.get(); }

private:
    std::unique_ptr<juce::XmlElement> element;
};

class LessonData
{
public:
    static constexpr int version = 2;

    /** Step index, null when absent. */
    LessonStepData* GetStep (int index) const { return steps.getObjectPointer (index); }
    int GetNumSteps() const noexcept { return steps.size(); }

    /** Refuses anything but a "lesson" of version 2; otherwise its "step" children replace the
        steps, in order. The current step is not changed. */
    bool ReadXml (const juce::XmlElement& element)
    {
        if (! element.hasTagName ("lesson") || element.getIntAttribute ("version", 0) != version)
            return false;
        steps.clear();
        for (auto* child : element.getChildWithTagNameIterator ("step"))
            steps.add (new LessonStepData (*child));
        return true;
    }

    void WriteXml (juce::XmlElement& element) const
    {
        element.setAttribute ("version", version);
        for (auto* step : steps)
            if (auto* stepElement = step->GetElement())
                element.addChildElement (new juce::XmlElement (*stepElement));
            else
                element.createNewChildElement ("step");
    }

    /** Unreadable files change nothing. */
    bool Load (const juce::String& path)
    {
        const auto document = juce::parseXML (juce::File (path));
        return document != nullptr && ReadXml (*document);
    }

    /** A lesson of fewer than two steps is not written. The framework's writer replaces the
        file only once the new one is complete. */
    bool Save (const juce::String& path) const
    {
        if (steps.size() < 2)
            return false;
        juce::XmlElement element ("lesson");
        WriteXml (element);
        return element.writeTo (juce::File (path));
    }

    void GoToStep (int index) noexcept
    {
        currentStep = index;
        active = true;
    }
    int GetCurrentStep() const noexcept { return currentStep; }
    bool IsActive() const noexcept { return active; }
    void SetActive (bool on) noexcept { active = on; }

    juce::ReferenceCountedArray<LessonStepData> steps;

private:
    int currentStep = -1;
    bool active = false;
};
