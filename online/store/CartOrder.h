#pragma once

#include "online/client/FormPairs.h"
#include "online/store/CheckoutForm.h"

#include <vector>

/** Everything a purchase sends, copied on the message thread when the purchase starts, so the
    purchase thread reads no editor, row or credit the page may change meanwhile. */
struct CartOrder
{
    struct Row
    {
        int position = 0;        // 1-based place in the cart list; member rows leave gaps
        int packageId = 0;
        juce::int64 priceCents = 0;
        int bundleId = 0;
    };

    struct Redemption
    {
        int storeCreditId = 0;
        juce::int64 cents = 0;
    };

    juce::String languageCode;
    int sessionId = 0, userId = 0;
    juce::int64 cartTotalCents = 0, amountDueCents = 0;
    std::vector<Row> rows;                  // the rows that count (no bundle members)
    std::vector<Redemption> redemptions;    // the credits' pending uses, in list order
    CheckoutForm form;                      // empty when nothing is due

    /** "%.2f" of an amount in cents. */
    static juce::String FormatCents (juce::int64 cents);

    /** The fields of "store/RecordPackagePurchases", in the service's order. */
    FormPairs BuildPurchaseFields() const;
};
