#include "support/TestEngineHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
/** A host whose calls wait until the test lets them finish. */
class HeldHost : public TestEngineHost
{
public:
    double CallServer (int, int, bool, int) override
    {
        entered.store (true);
        while (! release.load())
            std::this_thread::yield();
        finished.store (true);
        return 1.0;
    }

    std::atomic<bool> entered { false }, release { false }, finished { false };
};
}

// A background thread may be inside a call when the host goes: the withdrawal waits for it, and
// no call starts after it.
TEST (EngineHost, AWithdrawalWaitsForTheCallInProgressAndNoneStartsAfterIt)
{
    HeldHost host;
    SetEngineHost (&host);

    std::thread caller ([] {
        if (auto h = GetEngineHost())
            h->CallServer (EngineIds::DT_SONG, EngineIds::DF_PLAY);
    });
    while (! host.entered.load())
        std::this_thread::yield();

    std::atomic<bool> withdrawing { false }, withdrawn { false }, callEndedFirst { false };
    std::thread withdrawer ([&] {
        withdrawing.store (true);
        SetEngineHost (nullptr);
        callEndedFirst.store (host.finished.load());
        withdrawn.store (true);
    });
    while (! withdrawing.load())
        std::this_thread::yield();

    // The call is still held: the withdrawal has not returned (it spins until the caller leaves).
    for (int i = 0; i < 1000; ++i)
        std::this_thread::yield();
    EXPECT_FALSE (withdrawn.load());

    host.release.store (true);
    withdrawer.join();
    caller.join();
    EXPECT_TRUE (callEndedFirst.load()) << "the call ended before the withdrawal returned";
    EXPECT_FALSE (GetEngineHost());
}
