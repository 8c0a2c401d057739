/*
 * Builds store credits from the XML rows of a service reply, copies them despite their atomic
 * pending amount, shortens their dates for display and passes redemptions on to the client.
 */
#include "online/account/StoreCredit.h"

#include "online/client/ClientServer.h"

namespace
{
juce::String DatePart (const juce::String& text)
{
    // "2031-05-09 12:30:00" has its first blank at index 10 and gives "2031-05-09"; text without a
    // blank, empty text included, comes back unchanged.
    const int blank = text.indexOfChar (' ');
    return blank < 0 ? text : text.substring (0, blank);
}

juce::String Child (const juce::XmlElement& row, const char* name)
{
    if (auto* child = row.getChildByName (name))
        return child->getAllSubText().trim();
    // A missing child reads as empty text, so its number becomes 0, and a row without
    // "DateExpires" counts as cash credit.
    return {};
}
} // namespace

// Written out because std::atomic can't be copied; a new field must be added here and in
// operator=.
StoreCredit::StoreCredit (const StoreCredit& other)
    : storeCreditId (other.storeCreditId), creditAmount (other.creditAmount), creditRemaining (other.creditRemaining),
      dateObtained (other.dateObtained), dateExpires (other.dateExpires), pending (other.pending.load())
{
}

StoreCredit& StoreCredit::operator= (const StoreCredit& other)
{
    storeCreditId = other.storeCreditId;
    creditAmount = other.creditAmount;
    creditRemaining = other.creditRemaining;
    dateObtained = other.dateObtained;
    dateExpires = other.dateExpires;
    pending.store (other.pending.load());
    return *this;
}

StoreCredit StoreCredit::FromXml (const juce::XmlElement& row)
{
    StoreCredit c;
    c.storeCreditId = Child (row, "StoreCreditID").getIntValue();
    c.creditAmount = Child (row, "CreditAmount").getDoubleValue();
    c.creditRemaining = Child (row, "CreditRemaining").getDoubleValue();
    c.pending.store (Child (row, "PendingCreditUse").getDoubleValue());
    c.dateObtained = Child (row, "DateObtained");
    c.dateExpires = Child (row, "DateExpires");
    return c;
}

juce::String StoreCredit::GetDateObtainedText() const { return DatePart (dateObtained); }
juce::String StoreCredit::GetDateExpiresText() const { return DatePart (dateExpires); }

int StoreCredit::Redeem (double amount) const
{
    auto* client = ClientServer::GetInstance();
    // Without a client nothing is sent, and the result is the same -1 as for no answer.
    return client != nullptr ? client->RedeemStoreCreditAndWait (storeCreditId, amount) : -1;
}
