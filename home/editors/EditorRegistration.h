#pragma once

#include "online/client/ClientTargets.h"

/** An editor's place in the web-service client's registry, from Register to Unregister (or its
    end). The client reads the editor under the registry's lock, so once Unregister returns it
    reads no more. Message thread. */
class EditorRegistration
{
public:
    explicit EditorRegistration (ClientTargets::Window w) noexcept : window (w) {}
    ~EditorRegistration() { Unregister(); }

    void Register (juce::MessageListener& listener, ClientTargets::Editor& editor)
    {
        ClientTargets::SetEditor (window, &editor);
        ClientTargets::SetListener (window, &listener);
        registered = true;
    }

    void Unregister()
    {
        if (! std::exchange (registered, false))
            return;
        ClientTargets::SetListener (window, nullptr);
        ClientTargets::SetEditor (window, nullptr);
    }

private:
    const ClientTargets::Window window;
    bool registered = false;
};
