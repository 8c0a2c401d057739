/*
 * Keeps a callback on the broadcaster's list for as long as it lives; both ends look the instance
 * up afresh, so no pointer is kept.
 */
#include "views/song/PlayMarkerCallback.h"

#include "platform/Threading.h"
#include "views/song/PlayMarkerBroadcaster.h"

PlayMarkerCallback::PlayMarkerCallback()
{
    TB_ASSERT_MESSAGE_THREAD;
    if (auto* broadcaster = PlayMarkerBroadcaster::GetInstance())
        broadcaster->AddCallback (this);
}

PlayMarkerCallback::~PlayMarkerCallback()
{
    TB_ASSERT_MESSAGE_THREAD;
    if (auto* broadcaster = PlayMarkerBroadcaster::GetInstance())
        broadcaster->RemoveCallback (this);
}
