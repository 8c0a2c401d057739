#pragma once

/** What a long operation offers to be given up: a plug-in scan or an out-of-process instance.
    The server keeps a list of them; both calls may come from any thread. */
class CancelListener
{
public:
    virtual ~CancelListener() = default;

    /** Give up the whole operation. */
    virtual void CancelAll() = 0;

    /** Give up the current item and go on with the next. */
    virtual void CancelCurrent() = 0;
};
