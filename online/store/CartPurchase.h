#pragma once

#include "online/store/CartOrder.h"

#include <juce_core/juce_core.h>

#include <functional>

/** The "Store Cart Purchase Thread": redeems the order's credit uses, then records the purchase
    with the web service. It reads only the order it was given. A refused or unanswered
    redemption ends the purchase before anything is bought; after any failure the service's
    pending credit uses are reset (the same request the store sends when it closes). Every wait
    ends on the thread's exit request, so the thread is joined, never killed. */
class CartPurchase : public juce::Thread
{
public:
    struct Environment
    {
        /** The service's base address, ending in "/". */
        std::function<juce::String()> serviceBase;
        /** One redemption, blocking: the service's code (0 accepted), -1 without an answer. */
        std::function<int (int storeCreditId, double amount)> redeem;
        /** Queues one client request (the pending-credit reset). */
        std::function<void (int number)> queueRequest;
        /** The outcome, 1 purchased, else failed; called once, on this thread. */
        std::function<void (int result)> finished;
    };

    /** The client's defaults for whatever the environment leaves empty. */
    explicit CartPurchase (Environment environment);
    ~CartPurchase() override;

    /** Starts the purchase of the order; false while one runs. */
    bool Start (CartOrder order);

    /** Ends a running purchase and joins the thread. */
    void Stop();

    void run() override;

    static constexpr int resetPendingCreditsRequest = 21;

private:
    int Purchase();

    Environment env;
    CartOrder order;
};
