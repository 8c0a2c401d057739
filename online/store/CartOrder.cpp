/*
 * Turns a cart snapshot into the name and value pairs of the purchase request. Amounts stay whole
 * cents until they are written as text, and the credit used is the cart total less the amount due.
 */
#include "online/store/CartOrder.h"

// The sign is split off first because the remainder of a negative number is negative: -5 gives
// "-0.05", and 1205 gives "12.05".
juce::String CartOrder::FormatCents (juce::int64 cents)
{
    const auto sign = cents < 0 ? juce::String ("-") : juce::String();
    const auto magnitude = cents < 0 ? -cents : cents;
    return sign + juce::String (magnitude / 100) + "." + juce::String (magnitude % 100).paddedLeft ('0', 2);
}

FormPairs CartOrder::BuildPurchaseFields() const
{
    FormPairs pairs;
    pairs.Add ("LanguageCode", languageCode)
        .Add ("SessionID", sessionId)
        .Add ("UserID", userId)
        .Add ("TotalCost", FormatCents (amountDueCents))
        .Add ("TotalCreditUsed", FormatCents (cartTotalCents - amountDueCents))
        .Add ("TotalCartAmount", FormatCents (cartTotalCents));
    // Field names carry the row's own position, so rows at 1 and 4 send PackageID1 and PackageID4
    // with PacksPurchased 2.
    for (const auto& row : rows)
    {
        const auto n = juce::String (row.position);
        pairs.Add ("PackageID" + n, row.packageId)
            .Add ("PackagePrice" + n, FormatCents (row.priceCents))
            .Add ("PackageBundleID" + n, row.bundleId);
    }
    pairs.Add ("PacksPurchased", (int) rows.size());

    // With nothing due the payer and card fields are still sent, but empty.
    const auto due = amountDueCents > 0;
    auto value = [due] (const juce::String& text) { return due ? text : juce::String(); };
    const auto month = form.GetMonthNumber();
    pairs.Add ("email", value (form.email))
        .Add ("first_name", value (form.firstName))
        .Add ("last_name", value (form.lastName))
        .Add ("cc_number", value (form.cardNumber))
        .Add ("cardtype", value (form.cardType))
        .Add ("exp_month", value (month > 0 ? juce::String (month) : juce::String()))
        .Add ("exp_year", value (form.year))
        .Add ("cvv", value (form.cvv))
        .Add ("address_1", value (form.address))
        .Add ("address_2", value (form.apt))
        .Add ("city", value (form.city))
        .Add ("State", value (form.GetStateToSend()))
        .Add ("zip", value (form.zip))
        .Add ("Country", value (form.country));
    return pairs;
}
