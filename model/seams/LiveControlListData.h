#pragma once

// Stand-in for the song model's live-control list, replaced when the live-controls model
// lands. It remembers the last value offered for a target, and keeps the "live_control_list"
// element it read so that a song writes it back unchanged.

#include "model/ChildListData.h"

class LiveControlListData : public ChildListData
{
public:
    LiveControlListData() { ownerKind = 30; }
    int GetDataType() const override { return 30; }

    void SetValueForTarget (ServerObject* object, int dataType, int function, int parameter, double value)
    {
        lastTarget = object;
        lastDataType = dataType;
        lastFunction = function;
        lastParameter = parameter;
        lastValue = value;
        ++offers;
    }

    bool ReadXml (const juce::XmlElement* element) override
    {
        if (element == nullptr)
            return false;
        stored = std::make_unique<juce::XmlElement> (*element);
        return ChildListData::ReadXml (element);
    }

    void WriteXml (juce::XmlElement* element) const override
    {
        if (stored != nullptr)
        {
            for (int i = 0; i < stored->getNumAttributes(); ++i)
                element->setAttribute (stored->getAttributeName (i), stored->getAttributeValue (i));
            for (auto* child : stored->getChildIterator())
                element->addChildElement (new juce::XmlElement (*child));
        }
        else
            ChildListData::WriteXml (element);
    }

    void SetSendOscillatorsOut (bool on) noexcept { sendOscillatorsOut = on; }
    bool GetSendOscillatorsOut() const noexcept { return sendOscillatorsOut; }

    ServerObject* lastTarget = nullptr;
    int lastDataType = 0, lastFunction = 0, lastParameter = 0, offers = 0;
    double lastValue = 0.0;

private:
    bool sendOscillatorsOut = false;
    std::unique_ptr<juce::XmlElement> stored;
};
