#pragma once

#include "server/ServerValue.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The receiver of a menu's chosen id. A pending menu holds it only by weak reference, so a
    receiver deleted while its menu is open gets nothing. */
class MenuResultCallback : public juce::ModalComponentManager::Callback
{
public:
    ~MenuResultCallback() override { masterReference.clear(); }

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (MenuResultCallback)
};

/** Carries a menu's result to a MenuResultCallback held by weak reference, or to a function. */
class MenuResultHandler : public juce::ModalComponentManager::Callback
{
public:
    explicit MenuResultHandler (MenuResultCallback* target) : callback (target) {}
    explicit MenuResultHandler (std::function<void (int)> f) : function (std::move (f)) {}
    /** The result with copies of the two values. */
    using ValuesFunction = std::function<void (int, ServerValue, ServerValue)>;
    MenuResultHandler (ValuesFunction f, const ServerValue& first, const ServerValue& second)
        : valuesFunction (std::move (f)), firstValue (first), secondValue (second) {}

    void modalStateFinished (int result) override
    {
        if (valuesFunction)
            valuesFunction (result, firstValue, secondValue);
        else if (function)
            function (result);
        else if (auto* target = callback.get())
            target->modalStateFinished (result);
    }

    MenuResultCallback* GetCallback() const { return callback.get(); }

private:
    juce::WeakReference<MenuResultCallback> callback;
    std::function<void (int)> function;
    ValuesFunction valuesFunction;
    ServerValue firstValue, secondValue;
};
