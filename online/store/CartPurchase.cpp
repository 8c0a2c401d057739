/*
 * Runs one purchase on its own thread: Start() stores the order, run() calls Purchase() and
 * reports the outcome. Purchase() redeems the credits one by one, posts the order's fields and
 * reads the reply, giving 1 for success and 0 for everything else, an exit request included. The
 * environment's functions stand between this sequence and the rest of the program, so each can be
 * replaced separately.
 */
#include "online/store/CartPurchase.h"

#include "online/account/StoreCredit.h"
#include "online/client/ClientServer.h"
#include "online/client/HttpExchange.h"
#include "platform/Log.h"

CartPurchase::CartPurchase (Environment environment)
    : juce::Thread ("Store Cart Purchase Thread"), env (std::move (environment))
{
    if (! env.serviceBase)
        env.serviceBase = [] {
            auto* client = ClientServer::GetInstance();
            return client != nullptr ? client->GetServerUrl() : juce::String();
        };
    if (! env.redeem)
        env.redeem = [] (int id, double amount) {
            StoreCredit credit;
            credit.storeCreditId = id;
            return credit.Redeem (amount);
        };
    if (! env.queueRequest)
        env.queueRequest = [] (int number) {
            if (auto* client = ClientServer::GetInstance())
                client->QueueRequest (number);
        };
}

// The thread uses env and order, so it has to be joined before they are destroyed.
CartPurchase::~CartPurchase() { Stop(); }

bool CartPurchase::Start (CartOrder newOrder)
{
    // The order is replaced only while no thread runs, which lets Purchase() read it without a
    // lock.
    if (isThreadRunning())
        return false;
    order = std::move (newOrder);
    return startThread();
}

void CartPurchase::Stop()
{
    signalThreadShouldExit();
    // Every wait of the purchase ends on the exit request, so this join is short.
    stopThread (-1);
}

void CartPurchase::run()
{
    const auto result = Purchase();
    // Credits redeemed before a later step failed would otherwise stay pending, so the reset goes
    // out before the outcome is reported.
    if (result != 1)
        env.queueRequest (resetPendingCreditsRequest);
    if (env.finished)
        env.finished (result);
}

int CartPurchase::Purchase()
{
    for (const auto& use : order.redemptions)
    {
        if (threadShouldExit())
            return 0;
        // Credits that pay nothing are skipped without a call.
        if (use.cents <= 0)
            continue;
        const auto code = env.redeem (use.storeCreditId, (double) use.cents / 100.0);
        if (code != 0)
        {
            LogLineWithPrefix ("CartPurchase: ", "credit " + juce::String (use.storeCreditId) + " was not redeemed ("
                                                     + juce::String (code) + ")");
            return 0;
        }
    }
    if (threadShouldExit())
        return 0;

    const auto base = env.serviceBase();
    // Card fields travel only over https; the exchange refuses anything else as well.
    if (! base.startsWithIgnoreCase ("https://"))
        return 0;

    HttpExchange::Options options;
    // Polled during the transfer, this lets Stop() end a request in progress.
    options.shouldAbort = [this] { return threadShouldExit(); };
    const auto fields = order.BuildPurchaseFields();
    // The key names only: the values hold the card.
    LogLineWithPrefix ("CartPurchase: ", "store/RecordPackagePurchases (" + fields.KeyList() + ")");
    const auto reply = HttpExchange::PostForm (base + "store/RecordPackagePurchases", fields, options);
    if (! reply.transferred)
        LogLineWithPrefix ("CartPurchase: ", "no reply: " + reply.error);
    const auto xml = HttpExchange::ParseXmlReply (reply);
    if (xml == nullptr)
        return 0;
    auto* child = xml->getChildByName ("Result");
    // Success needs a Result element whose trimmed text is exactly "1".
    return child != nullptr && child->getAllSubText().trim() == "1" ? 1 : 0;
}
