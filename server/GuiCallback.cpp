/*
 * Ties a callback's registration with the server to its lifetime: views register and unregister in
 * the base constructor and destructor, while callbacks heard under the server lock call the two
 * free functions themselves.
 */
#include "server/GuiCallback.h"

#include "platform/Threading.h"
#include "server/ServerHost.h"

GuiCallback::GuiCallback()
{
    TB_ASSERT_MESSAGE_THREAD;
    RegisterGuiCallback (this);
}

GuiCallback::GuiCallback (UnderServerLock) noexcept : heardUnderServerLock (true)
{
}

GuiCallback::~GuiCallback()
{
    if (! heardUnderServerLock)
    {
        TB_ASSERT_MESSAGE_THREAD;
    }

    UnregisterGuiCallback (this); // the derived destructor did so already for the other kind
    // From here on weak references to this object read null, so the broadcaster no longer counts
    // it as registered.
    masterReference.clear();
}

void RegisterGuiCallback (GuiCallback* callback)
{
    if (auto* server = GetServerHost())
        server->AddGuiCallback (callback);
}

void UnregisterGuiCallback (GuiCallback* callback)
{
    auto* server = GetServerHost();
    if (server == nullptr || callback == nullptr)
        return;

    if (callback->IsHeardUnderServerLock())
    {
        const ServerLock::ScopedLockType sl (server->GetServerLock());
        server->RemoveGuiCallback (callback);
        return;
    }

    server->RemoveGuiCallback (callback);
}
