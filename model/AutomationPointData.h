#pragma once

#include "model/ChildListData.h"

/** One point of an automation curve: a node the user placed, or a handle that shapes the
    curve between two nodes. The value is always stored within 0..1.

    Changed under the command server's lock; the audio thread reads points under the same lock
    (and recorded points under their curve's recording lock). */
class AutomationPointData : public ChildListData
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<AutomationPointData>;

    /** A node at 0 with value 0. */
    explicit AutomationPointData (int dataType);
    AutomationPointData (int dataType, double position, double value, bool node);
    ~AutomationPointData() override;

    int GetDataType() const override { return dataType; }

    double GetPosition() const noexcept { return position; }
    void SetPosition (double x) noexcept { position = x; }
    double GetValue() const noexcept { return value; }
    /** Clamps to 0..1 (NaN reads as 0) and returns the stored value. */
    double SetValue (double v) noexcept;

    bool IsNode() const noexcept { return node != 0; }
    bool IsHandle() const noexcept { return node == 0; }
    void SetNode (bool isNode) noexcept { node = isNode ? 1 : 0; }

    /** The common attributes, the selected flag, value, position and node flag. */
    void CopyFrom (const ServerObject* other) override;

private:
    int dataType = 0;
    juce::uint8 node = 1;
    double position = 0.0;
    double value = 0.0;
};
