#include "server/GuiCallback.h"

#include "platform/Threading.h"
#include "server/Server.h"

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
    masterReference.clear();
}

void RegisterGuiCallback (GuiCallback* callback)
{
    if (auto* server = ServerInstance.load())
        server->GetGuiBroadcaster().AddCallback (callback);
}

void UnregisterGuiCallback (GuiCallback* callback)
{
    auto* server = ServerInstance.load();
    if (server == nullptr || callback == nullptr)
        return;

    if (callback->IsHeardUnderServerLock())
    {
        const ServerLock::ScopedLockType sl (server->GetServerLock());
        server->GetGuiBroadcaster().RemoveCallback (callback);
        return;
    }

    server->GetGuiBroadcaster().RemoveCallback (callback);
}
