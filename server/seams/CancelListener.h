#pragma once

// Stand-in for the plug-in layer's cancel interface, replaced when the plug-in layer lands:
// what a plug-in scan or an out-of-process instance offers to be given up.

class CancelListener
{
public:
    virtual ~CancelListener() = default;
    virtual void CancelAll() = 0;
    virtual void CancelCurrent() = 0;
};
