#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

/** Adds many children to one element in constant time each. The framework's own append walks the
    whole child list, so writing n tracks, patterns or notes that way costs n squared. Children
    made here are held in order and linked behind the element's existing children when Finish is
    called or the appender goes out of scope; until then the element does not list them. Use one
    appender per element, and add nothing to that element in another way while it lives. */
class XmlChildAppender
{
public:
    explicit XmlChildAppender (juce::XmlElement& parent);
    ~XmlChildAppender();

    XmlChildAppender (const XmlChildAppender&) = delete;
    XmlChildAppender& operator= (const XmlChildAppender&) = delete;

    /** A new child with the tag, which becomes the element's next child. */
    juce::XmlElement* Create (juce::StringRef tag);

    /** Takes the child (null is ignored) as the element's next child. */
    void Add (std::unique_ptr<juce::XmlElement> child);

    /** Links the children made so far behind the element's existing ones. */
    void Finish();

private:
    juce::XmlElement& parent;
    std::vector<std::unique_ptr<juce::XmlElement>> pending;
};
