#pragma once

class StoreNavigationButton;

/** What the store window hears from its navigation buttons. */
class StoreNavigationButtonListener
{
public:
    virtual void NavigationButtonClicked (StoreNavigationButton* button) = 0;
    virtual ~StoreNavigationButtonListener() = default;
};
