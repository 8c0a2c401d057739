#pragma once

// Stand-in for the lessons' lesson and step, replaced when lessons land.

#include <juce_core/juce_core.h>

class LessonStepData : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<LessonStepData>;
};

class LessonData
{
public:
    /** Step index, null when absent. */
    LessonStepData* GetStep (int index) const { return steps.getObjectPointer (index); }

    juce::ReferenceCountedArray<LessonStepData> steps;
};
