/*
 * Moves plain values between an object's fields and an element's attributes by walking one list of
 * bindings in both directions, so Write and Read have to agree on how each kind is stored.
 */
#include "app/XmlAttributes.h"

#include "app/XmlFileHelpers.h"

namespace XmlAttributes
{
void Write (juce::XmlElement& element, const Fields& fields)
{
    for (const auto& f : fields)
    {
        switch (f.kind)
        {
            case Field::integer: element.setAttribute (f.name, *f.i); break;
            case Field::real:    element.setAttribute (f.name, *f.d); break;
            case Field::boolean:
            case Field::flag:
            case Field::positive: element.setAttribute (f.name, *f.b ? 1 : 0); break;
        }
    }
}

void Read (const juce::XmlElement& element, const Fields& fields)
{
    for (const auto& f : fields)
    {
        if (! f.readable)
            continue;

        switch (f.kind)
        {
            case Field::integer: *f.i = GetIntAttributeSafely (element, f.name, *f.i); break;
            case Field::real:    *f.d = GetFiniteDoubleAttribute (element, f.name, *f.d); break;
            case Field::boolean: *f.b = element.getBoolAttribute (f.name, *f.b); break;
            // The current value goes in as the default, so a missing attribute changes nothing.
            // "0.5" gives false here, as the integer 0, but true for a positive.
            case Field::flag:    *f.b = GetIntAttributeSafely (element, f.name, *f.b ? 1 : 0) > 0; break;
            case Field::positive: *f.b = GetFiniteDoubleAttribute (element, f.name, *f.b ? 1.0 : 0.0) > 0.0; break;
        }
    }
}
} // namespace XmlAttributes
