/*
 * Turns whatever the play head offers into one State kept between calls. The playing flag is
 * cleared first, so a return for want of data reports stopped, while tempo, meter and positions
 * keep their last values. The flag is set again only as the last step of a path that supplied a
 * position.
 */
#include "effects/TransportReader.h"

#include "plugins/PluginPlayHead.h"

#include <cmath>

namespace
{
bool IsValidTempo (double bpm) noexcept
{
    return std::isfinite (bpm) && bpm > 0.0;
}
} // namespace

const TransportReader::State& TransportReader::Read (juce::AudioPlayHead* playHead) noexcept
{
    last.isPlaying = false;

    if (playHead == nullptr)
        return last;

    if (auto* own = dynamic_cast<PluginPlayHead*> (playHead))
    {
        // One snapshot serves the whole branch. Tempo and meter are checked; the positions are
        // copied as they come.
        const auto info = own->GetInfo();
        if (IsValidTempo (info.bpm))
            last.bpm = info.bpm;
        if (info.timeSigNumerator > 0 && info.timeSigDenominator > 0)
        {
            last.numerator = info.timeSigNumerator;
            last.denominator = info.timeSigDenominator;
        }
        last.ppqPosition = info.ppqPosition;
        last.ppqPositionOfLastBarStart = info.ppqPositionOfLastBarStart;
        last.isPlaying = info.isPlaying;
        return last;
    }

    const auto position = playHead->getPosition();
    if (! position.hasValue())
        return last;

    if (auto bpm = position->getBpm(); bpm.hasValue() && IsValidTempo (*bpm))
        last.bpm = *bpm;

    if (auto meter = position->getTimeSignature(); meter.hasValue() && meter->numerator > 0 && meter->denominator > 0)
    {
        last.numerator = meter->numerator;
        last.denominator = meter->denominator;
    }

    const auto ppq = position->getPpqPosition();
    if (! ppq.hasValue() || ! std::isfinite (*ppq))
        return last;   // nothing to lock to: stopped

    last.ppqPosition = *ppq;
    if (auto barStart = position->getPpqPositionOfLastBarStart(); barStart.hasValue() && std::isfinite (*barStart))
    {
        last.ppqPositionOfLastBarStart = *barStart;
    }
    else
    {
        // Bar length in quarter notes: 6/8 gives 3, so position 7.5 lies in the bar starting at 6.
        // The floor also holds before zero: -1 in 4/4 gives -4.
        const double barLength = last.numerator * 4.0 / last.denominator;
        last.ppqPositionOfLastBarStart = std::floor (*ppq / barLength) * barLength;
    }

    last.isPlaying = position->getIsPlaying();
    return last;
}
