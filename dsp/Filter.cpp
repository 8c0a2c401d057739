/*
 * Keeps a filter's parameter set and passes changes on to the concrete design. The setters here
 * all end in setParams, which stores the set and then calls doSetParams.
 */
#include "dsp/Filter.h"

namespace Dsp
{

Params Filter::getDefaultParams() const noexcept
{
    Params p;
    for (int i = 0; i < getNumParams(); ++i)
        p[i] = getParamInfo (i).getDefault();
    return p;
}

double Filter::getParam (int index) const noexcept
{
    return index >= 0 && index < getNumParams() ? params[index] : 0.0;
}

int Filter::findParamId (int paramId) const noexcept
{
    for (int i = 0; i < getNumParams(); ++i)
        if (getParamInfo (i).getId() == paramId)
            return i;
    return -1;
}

void Filter::setParam (int index, double value) noexcept
{
    if (index < 0 || index >= getNumParams())
        return;

    // Edits a copy so that the change is applied as a whole set through setParams.
    Params p = params;
    p[index] = value;
    setParams (p);
}

void Filter::setParamById (int paramId, double value) noexcept
{
    // An unknown id gives index -1, which setParam ignores.
    setParam (findParamId (paramId), value);
}

void Filter::setParams (const Params& parameters) noexcept
{
    // The values are stored as passed, without limiting; copyParamsFrom does its own clamping
    // before it gets here.
    params = parameters;
    doSetParams (params);
}

void Filter::copyParamsFrom (const Filter& other) noexcept
{
    Params p = getDefaultParams();

    for (int i = 0; i < getNumParams(); ++i)
    {
        const ParamInfo info = getParamInfo (i);
        const int j = other.findParamId (info.getId());
        if (j >= 0)
            p[i] = info.clamp (other.getParam (j));
    }

    setParams (p);
}

} // namespace Dsp
