#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The plain attributes of an element, each bound to the field that holds it, so that one list
    serves both the reader and the writer of an object (the song and the pattern elements keep
    most of their state this way). Any thread, on elements and objects the caller owns. */
namespace XmlAttributes
{
/** One attribute and its field. A read keeps the field when the attribute is missing or
    unreadable: ints are checked against overflow, doubles taken only when finite, bools by the
    framework's rule ("1", "true", "yes"), flags when their integer is above 0 and positives
    when their number is above 0. Bools, flags and positives are written as 1 or 0. A
    write-only field holds its place in the element and is read by its owner, because setting
    it has effects the plain field does not. */
struct Field
{
    Field (const char* attributeName, int& target) noexcept : name (attributeName), kind (integer), i (&target) {}
    Field (const char* attributeName, double& target) noexcept : name (attributeName), kind (real), d (&target) {}
    Field (const char* attributeName, bool& target) noexcept : name (attributeName), kind (boolean), b (&target) {}

    /** A bool whose reader takes any integer above 0 as true. */
    static Field Flag (const char* attributeName, bool& target) noexcept
    {
        Field f (attributeName, target);
        f.kind = flag;
        return f;
    }

    /** A bool whose reader takes any number above 0 as true. */
    static Field Positive (const char* attributeName, bool& target) noexcept
    {
        Field f (attributeName, target);
        f.kind = positive;
        return f;
    }

    template <typename Value>
    static Field WriteOnly (const char* attributeName, Value& target) noexcept
    {
        Field f (attributeName, target);
        f.readable = false;
        return f;
    }

    const char* name;
    enum Kind { integer, real, boolean, flag, positive } kind;
    bool readable = true;
    int* i = nullptr;
    double* d = nullptr;
    bool* b = nullptr;
};

using Fields = std::vector<Field>;

/** Sets every field's attribute, in the list's order. */
void Write (juce::XmlElement& element, const Fields& fields);

/** Reads each field whose attribute is present. */
void Read (const juce::XmlElement& element, const Fields& fields);
} // namespace XmlAttributes
