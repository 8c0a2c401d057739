#include "app/XmlChildAppender.h"

XmlChildAppender::XmlChildAppender (juce::XmlElement& p) : parent (p) {}

XmlChildAppender::~XmlChildAppender()
{
    Finish();
}

juce::XmlElement* XmlChildAppender::Create (juce::StringRef tag)
{
    pending.push_back (std::make_unique<juce::XmlElement> (tag));
    return pending.back().get();
}

void XmlChildAppender::Add (std::unique_ptr<juce::XmlElement> child)
{
    if (child != nullptr)
        pending.push_back (std::move (child));
}

void XmlChildAppender::Finish()
{
    if (pending.empty())
        return;

    // Only a prepend is constant time: the element's own children are taken off the front (each
    // the first, found at once) and everything is put back front first, last child first.
    std::vector<std::unique_ptr<juce::XmlElement>> existing;
    while (auto* first = parent.getFirstChildElement())
    {
        parent.removeChildElement (first, false);
        existing.emplace_back (first);
    }

    for (auto i = pending.rbegin(); i != pending.rend(); ++i)
        parent.prependChildElement (i->release());
    for (auto i = existing.rbegin(); i != existing.rend(); ++i)
        parent.prependChildElement (i->release());
    pending.clear();
}
