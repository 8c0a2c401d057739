#pragma once

#include "dsp/Params.h"

namespace Dsp
{

/** What a design parameter is: its id, short label and name, its range and default, and the
    mapping between its native value and a 0..1 control value that knobs and displays use.
    Frequencies, widths and slopes map exponentially across their range, gains and the
    others linearly, the order in whole steps. A plain value; any thread. */
class ParamInfo
{
public:
    enum class Scale
    {
        linear,
        exponential,
        integer
    };

    /** An invalid info (id −1), as for a parameter index a design does not have. */
    ParamInfo() = default;

    ParamInfo (int id, const char* label, const char* name,
               double minimum, double maximum, double defaultValue, Scale scale) noexcept;

    /** The info of a parameter id; an order's range ends at the design's maximum order. */
    static ParamInfo forId (ParamID id, int maxOrder = 50) noexcept;

    bool isValid() const noexcept            { return id >= 0; }
    int getId() const noexcept               { return id; }
    const char* getLabel() const noexcept    { return label; }
    const char* getName() const noexcept     { return name; }
    double getMin() const noexcept           { return minimum; }
    double getMax() const noexcept           { return maximum; }
    double getDefault() const noexcept       { return defaultValue; }
    Scale getScale() const noexcept          { return scale; }

    double clamp (double nativeValue) const noexcept;

    /** 0..1 across the range; values outside it give 0 or 1. */
    double toControlValue (double nativeValue) const noexcept;

    /** The native value at control value c, c limited to 0..1. */
    double toNativeValue (double controlValue) const noexcept;

private:
    int id = -1;
    const char* label = "";
    const char* name = "";
    double minimum = 0.0, maximum = 1.0, defaultValue = 0.0;
    Scale scale = Scale::linear;
};

} // namespace Dsp
