// Calls a family's ids on every target with objects that do not exist and amounts that are not
// finite, and fails each id and target whose calls change the set as its file would hold it.
#pragma once

#include "model/SetData.h"
#include "model/SongXmlNames.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "server/ServerLock.h"
#include "server/ServerNames.h"
#include "tests/common/ServerHarness.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>

/** The whole set as its file would hold it. */
inline juce::String SetFileXml (ServerHarness& harness)
{
    const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
    juce::XmlElement element (SongXml::set);
    MovedFilesMap moved;
    if (auto* set = harness.GetServer().GetCurrentSet())
        set->WriteXml (element, {}, moved);
    return element.toString();
}

/** Indices -2, past every fixture list, the largest int and 3e9, text and a colour for an index;
    NaN and both infinities for the amount. */
inline void SweepBadArguments (ServerHarness& harness, std::initializer_list<int> functions)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    ServerValue colour;
    colour.SetColour (juce::Colours::red);
    const ServerValue badObjects[] = { ServerValue::FromInt (-2),
                                       ServerValue::FromInt (1000),
                                       ServerValue::FromInt (std::numeric_limits<int>::max()),
                                       ServerValue::FromDouble (3e9),
                                       ServerValue::FromString ("1"),
                                       colour };
    const ServerValue badAmounts[] = { ServerValue::FromDouble (nan), ServerValue::FromDouble (inf), ServerValue::FromDouble (-inf) };
    auto before = SetFileXml (harness);
    for (const int function : functions)
        for (int target = 0; target < kNumDataTypeSlots; ++target)
        {
            for (const auto& a1 : badObjects)
                for (const auto& a2 : badAmounts)
                    CallServer (target, function, a1, a2, {});
            if (auto now = SetFileXml (harness); now != before)
            {
                ADD_FAILURE() << GetDataTypeName (target) << " " << GetDataFunctionName (function) << " changed the set";
                before = std::move (now);
            }
        }
}
