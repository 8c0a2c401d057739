#pragma once

/** How a home-screen panel asks its owner to show another panel. Message thread. */
class HomeScreenCallback
{
public:
    virtual ~HomeScreenCallback() = default;
    virtual void ShowPanel (int panel) = 0;
};
