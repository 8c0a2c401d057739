#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** One credit of the user in the store. A credit without an expiry date is cash credit, one
    with a date is reward credit. The list's credits are replaced whole by every reply that
    carries the table, so holders keep the shared pointer they were given; the pending use is
    written by the cart and the store while others read it. Any thread. */
class StoreCredit
{
public:
    StoreCredit() = default;

    /** The six fields from the children of the same names (trimmed; non-numbers give 0). */
    static StoreCredit FromXml (const juce::XmlElement& row);

    int storeCreditId = 0;
    double creditAmount = 0.0;
    double creditRemaining = 0.0;
    juce::String dateObtained, dateExpires;

    double GetPendingCreditUse() const noexcept { return pending.load(); }
    void SetPendingCreditUse (double amount) noexcept { pending.store (amount); }

    bool IsCash() const noexcept { return dateExpires.isEmpty(); }

    /** The date part of the text (up to its first blank). */
    juce::String GetDateObtainedText() const;
    juce::String GetDateExpiresText() const;

    /** Redeems the amount with the service on the calling thread (which it blocks): the
        service's code, 0 accepted, 1 expired, 2 already pending, 3 not enough, -1 no answer. */
    int Redeem (double amount) const;

    StoreCredit (const StoreCredit& other);
    StoreCredit& operator= (const StoreCredit& other);

private:
    std::atomic<double> pending { 0.0 };
};
