#include "server/GuiCallback.h"

#include "server/Server.h"

GuiCallback::GuiCallback()
{
    RegisterGuiCallback (this);
}

GuiCallback::~GuiCallback()
{
    UnregisterGuiCallback (this);
    masterReference.clear();
}

void RegisterGuiCallback (GuiCallback* callback)
{
    if (auto* server = ServerInstance.load())
        server->GetGuiBroadcaster().AddCallback (callback);
}

void UnregisterGuiCallback (GuiCallback* callback)
{
    if (auto* server = ServerInstance.load())
        server->GetGuiBroadcaster().RemoveCallback (callback);
}
