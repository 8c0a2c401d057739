/*
 * Sums the cart in cents and spreads the store credits over it. Recalculate() starts from fresh
 * totals, then ApplyCredit() takes each credit in turn, records its pending use and lowers the
 * dues that the next credit sees. The reward due is the part of the amount due that reward credit
 * may pay, so both have to move together.
 */
#include "online/store/CartTotals.h"

#include "online/store/CartOrder.h"

#include <algorithm>
#include <cmath>

juce::int64 CartTotals::ToCents (double dollars) noexcept
{
    // NaN and infinity have no cent value and count as 0. Rounding matters too: 0.29 * 100 falls
    // just below 29, and truncation would lose a cent.
    if (! std::isfinite (dollars))
        return 0;
    return (juce::int64) std::llround (dollars * 100.0);
}

juce::String CartTotals::FormatAmount (juce::int64 cents)
{
    return " $" + CartOrder::FormatCents (cents);
}

void CartTotals::Recalculate (const std::vector<Line>& lines, const std::vector<CreditPointer>& credits,
                              StoreCredit* cashTotals)
{
    cartTotal = rewardTotal = 0;
    for (const auto& line : lines)
    {
        if (line.inBundle)
            continue;
        const auto cents = ToCents (line.price);
        cartTotal += cents;
        if (line.reward)
            rewardTotal += cents;
    }
    amountDue = cartTotal;
    rewardDue = rewardTotal;

    // ApplyCredit() writes only to credits it uses, so old uses must be cleared first.
    for (const auto& credit : credits)
        if (credit != nullptr && credit->GetPendingCreditUse() > 0.0)
            credit->SetPendingCreditUse (0.0);
    if (cashTotals != nullptr && cashTotals->GetPendingCreditUse() > 0.0)
        cashTotals->SetPendingCreditUse (0.0);

    // Reward credit goes first, while the reward due is still untouched by cash.
    if (rewardDue > 0)
        for (const auto& credit : credits)
        {
            if (rewardDue <= 0)
                break;
            if (credit != nullptr && ! credit->IsCash())
                ApplyCredit (*credit);
        }

    const auto dueBeforeCash = amountDue;
    if (amountDue > 0)
        for (const auto& credit : credits)
        {
            if (amountDue <= 0)
                break;
            if (credit != nullptr && credit->IsCash())
                ApplyCredit (*credit);
        }
    if (cashTotals != nullptr)
        cashTotals->SetPendingCreditUse ((double) (dueBeforeCash - amountDue) / 100.0);
}

int CartTotals::ApplyCredit (StoreCredit& credit)
{
    const auto reward = ! credit.IsCash();
    const auto limit = reward ? rewardDue : amountDue;
    if (limit <= 0)
        return -1;
    // Capping at the due keeps it from going below zero.
    const auto amount = std::min (limit, ToCents (credit.creditRemaining));
    if (amount <= 0)
        return -1;
    credit.SetPendingCreditUse ((double) amount / 100.0);
    if (reward)
        DeductRewardCredit (amount);
    else
        DeductCredit (amount);
    return 0;
}

void CartTotals::DeductRewardCredit (juce::int64 cents) noexcept
{
    amountDue -= cents;
    rewardDue -= cents;
}

// With 1000 due, 400 of it reward, a cash credit of 800 covers the 600 of other packages first and
// takes 200 off the reward due, leaving 200 in both.
void CartTotals::DeductCredit (juce::int64 cents) noexcept
{
    const auto free = amountDue - rewardDue;
    if (cents > free)
        rewardDue -= cents - free;
    amountDue -= cents;
}

juce::String CartTotals::GetCheckOutText() const
{
    return amountDue > 0 ? "Check Out:" + FormatAmount (amountDue) : juce::String ("Check Out");
}

juce::String CartTotals::GetPurchaseText() const { return "Purchase:" + FormatAmount (std::max<juce::int64> (amountDue, 0)); }

juce::String CartTotals::GetCreditAppliedText() const { return "Credit Applied:" + FormatAmount (GetCreditApplied()); }
