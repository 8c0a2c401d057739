#pragma once

#include "online/account/StoreCredit.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

/** The cart's sums and its automatic use of store credit. Every amount is held in whole cents,
    so that sums and deductions are exact; prices and credits arrive in dollars and are rounded
    to the cent once, on the way in. Reward credit is spent only on reward packages; cash credit
    pays for the other packages first and only then for reward packages. Nothing here talks to
    the web service: the pending uses it sets are redeemed by the purchase. Message thread. */
class CartTotals
{
public:
    /** One cart row as the sums see it. Rows of a bundle's members do not count. */
    struct Line
    {
        double price = 0.0;
        bool reward = false;
        bool inBundle = false;
    };

    using CreditPointer = std::shared_ptr<StoreCredit>;

    static juce::int64 ToCents (double dollars) noexcept;
    /** " $12.50": a blank, a dollar sign and two decimals. */
    static juce::String FormatAmount (juce::int64 cents);

    /** Sums the lines, clears every credit's pending use, then applies the reward credits and
        after them the cash credits in list order; the cash totals (when given) take the sum of
        the cash credits' uses. */
    void Recalculate (const std::vector<Line>& lines, const std::vector<CreditPointer>& credits,
                      StoreCredit* cashTotals);

    /** Applies one credit: 0 when some of it now pays for the cart, -1 when nothing could be
        applied (nothing due of its kind, or nothing left on it). */
    int ApplyCredit (StoreCredit& credit);

    void DeductRewardCredit (juce::int64 cents) noexcept;
    void DeductCredit (juce::int64 cents) noexcept;

    juce::int64 GetCartTotal() const noexcept { return cartTotal; }
    juce::int64 GetAmountDue() const noexcept { return amountDue; }
    juce::int64 GetRewardTotal() const noexcept { return rewardTotal; }
    juce::int64 GetRewardAmountDue() const noexcept { return rewardDue; }
    juce::int64 GetCreditApplied() const noexcept { return cartTotal - amountDue; }

    /** "Check Out: $6.00", or "Check Out" when nothing is due. */
    juce::String GetCheckOutText() const;
    juce::String GetPurchaseText() const;
    juce::String GetCreditAppliedText() const;

private:
    juce::int64 cartTotal = 0, amountDue = 0, rewardTotal = 0, rewardDue = 0;
};
