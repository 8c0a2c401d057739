// The cart's credit arithmetic, the checkout form's rules and the purchase against the stand-in.
#include "tests/online/OnlineFixture.h"
#include "tests/online/CapturedStderr.h"

#include "online/store/CartPurchase.h"
#include "online/store/CartTotals.h"

#include <atomic>

namespace
{
// A credit counts as a reward credit when it has an expiry date; without one it is cash.
CartTotals::CreditPointer Credit (int id, double remaining, bool reward)
{
    auto credit = std::make_shared<StoreCredit>();
    credit->storeCreditId = id;
    credit->creditAmount = remaining;
    credit->creditRemaining = remaining;
    if (reward)
        credit->dateExpires = "2027-01-01 00:00:00";
    return credit;
}

// One cart with the result expected from it. Lines and credits are in dollars, the expected
// amounts in cents. due includes rewardDue, and cashPending is the sum taken from the credits that
// are not reward credits.
struct CreditCase
{
    const char* name;
    // Price, whether it is a reward package, and whether it is a member of a bundle, which leaves
    // it out of the sum.
    std::vector<CartTotals::Line> lines;
    std::vector<std::pair<double, bool>> credits;   // remaining, reward
    juce::int64 due, rewardDue, applied;
    std::vector<juce::int64> pending;               // per credit, in cents
    juce::int64 cashPending;
    const char* checkOut;
};
}

TEST (CartCredits, CreditsPayTheCartInExactCentsAndInTheirOrder)
{
    // Credits are used in list order. In the fifth case 12.34 is due for reward packages and 1.01
    // for others: the first credit takes 2.00 off the reward part, the second 1.00 off the rest,
    // the third pays the remaining 10.34 and the fourth the last cent. Cash has then paid 1.00 +
    // 0.01 = 1.01. The case with 0.1 and 0.2 needs whole cents, as their sum as doubles is not
    // equal to 0.3.
    const std::vector<CreditCase> cases {
        { "reward pays the reward package, cash the rest",
          { { 4.0, true }, { 6.0, false } }, { { 5.0, true }, { 10.0, false } },
          0, 0, 1000, { 400, 600 }, 600, "Check Out" },
        { "cash pays the other part first, then reward packages",
          { { 5.0, true }, { 2.0, false } }, { { 3.0, false } },
          400, 400, 300, { 300 }, 300, "Check Out: $4.00" },
        { "reward credit is not spent on other packages",
          { { 7.5, false } }, { { 5.0, true } },
          750, 0, 0, { 0 }, 0, "Check Out: $7.50" },
        { "bundle members do not count; cents add up exactly",
          { { 0.1, false }, { 0.2, false }, { 9.99, false, true } }, { { 0.3, false } },
          0, 0, 30, { 30 }, 30, "Check Out" },
        { "several credits in list order, the last one partly",
          { { 12.34, true }, { 1.01, false } }, { { 2.0, true }, { 1.0, false }, { 20.0, true }, { 5.0, false } },
          0, 0, 1335, { 200, 100, 1034, 1 }, 101, "Check Out" },
        { "an empty cart takes nothing", {}, { { 4.0, false } }, 0, 0, 0, { 0 }, 0, "Check Out" },
    };
    for (const auto& c : cases)
    {
        std::vector<CartTotals::CreditPointer> credits;
        for (size_t i = 0; i < c.credits.size(); ++i)
            credits.push_back (Credit ((int) i + 1, c.credits[i].first, c.credits[i].second));
        // Recalculate() has to start from zero and not add to this. The empty cart shows it most
        // plainly, as it expects 0 afterwards.
        credits.front()->SetPendingCreditUse (9.0);   // left over from an earlier cart
        // Not a credit of the user: Recalculate() uses it to collect what all cash credits pay
        // together.
        StoreCredit cashTotals;
        CartTotals totals;
        totals.Recalculate (c.lines, credits, &cashTotals);

        EXPECT_EQ (totals.GetAmountDue(), c.due) << c.name;
        EXPECT_EQ (totals.GetRewardAmountDue(), c.rewardDue) << c.name;
        EXPECT_EQ (totals.GetCreditApplied(), c.applied) << c.name;
        for (size_t i = 0; i < credits.size(); ++i)
            EXPECT_EQ (CartTotals::ToCents (credits[i]->GetPendingCreditUse()), c.pending[i]) << c.name << " credit " << i;
        EXPECT_EQ (CartTotals::ToCents (cashTotals.GetPendingCreditUse()), c.cashPending) << c.name;
        EXPECT_EQ (totals.GetCheckOutText(), juce::String (c.checkOut)) << c.name;
    }
}

TEST (CartCredits, ApplyingOneCreditChangesOnlyWhatIsDueOfItsKind)
{
    CartTotals totals;
    // The object for the cash sum is optional, so null is accepted.
    totals.Recalculate ({ { 5.0, false } }, {}, nullptr);

    auto reward = Credit (1, 5.0, true);
    // -1 means that nothing was applied. A reward credit cannot pay for a package that is not a
    // reward package, so the credit and the sum due stay as they were.
    EXPECT_EQ (totals.ApplyCredit (*reward), -1);
    EXPECT_EQ (reward->GetPendingCreditUse(), 0.0);
    EXPECT_EQ (totals.GetAmountDue(), 500);

    auto cash = Credit (2, 3.0, false);
    // 0 means applied: 500 cents due less 300 leaves 200.
    EXPECT_EQ (totals.ApplyCredit (*cash), 0);
    EXPECT_EQ (CartTotals::ToCents (cash->GetPendingCreditUse()), 300);
    EXPECT_EQ (totals.GetAmountDue(), 200);
    EXPECT_EQ (totals.GetCreditAppliedText(), "Credit Applied: $3.00");
    EXPECT_EQ (totals.GetPurchaseText(), "Purchase: $2.00");

    auto spent = Credit (3, 0.0, false);
    // A credit with nothing left is refused in the same way as one of the wrong kind.
    EXPECT_EQ (totals.ApplyCredit (*spent), -1);
    EXPECT_EQ (totals.GetAmountDue(), 200);
}

TEST (CheckoutFormRules, EachFieldPassesOnlyOnItsRule)
{
    struct EmailCase { const char* text; bool passes; };
    // There must be text before the "@", and a dot after it that neither follows it directly nor
    // ends the address. "a.b@c" fails because its only dot comes before the "@".
    for (auto c : std::vector<EmailCase> { { "a@b.c", true }, { "a+b@x.io", true }, { "@b.c", false }, { "a@.c", false },
                                           { "a@b.c.", false }, { "ab.c", false }, { "", false }, { "a.b@c", false } })
        EXPECT_EQ (CheckoutForm::IsEmailValid (c.text), c.passes) << c.text;

    // Twelve digits are too few, thirteen are enough and twenty are too many. The last number has
    // thirteen digits too but fails for its spaces.
    EXPECT_FALSE (CheckoutForm::IsCardNumberValid ("123456789012"));
    EXPECT_TRUE (CheckoutForm::IsCardNumberValid ("1234567890123"));
    EXPECT_FALSE (CheckoutForm::IsCardNumberValid ("12345678901234567890"));
    EXPECT_FALSE (CheckoutForm::IsCardNumberValid ("1234 5678 9012 3"));

    // A complete form that the cases below copy and change in one respect, so any failure comes
    // from that change. The country keeps its default.
    CheckoutForm form;
    form.firstName = "Ann";
    form.lastName = "Lee";
    form.address = "1 Road";
    form.city = "Town";
    form.state = "Ohio";
    form.zip = "12345";
    form.email = "ann@lee.com";
    form.cardNumber = "4111111111111";
    form.cardType = "VISA";
    form.month = "March";
    form.year = "2027";
    form.cvv = "123";
    EXPECT_TRUE (form.IsComplete());

    auto amex = form;
    amex.cardType = "AMEX";
    // The result is a mask with one bit for each failing field, so equality means that the code is
    // the only thing wrong. "123" is one digit short for AMEX.
    EXPECT_EQ (amex.GetFailingFields(), (int) CheckoutForm::cvvField);
    amex.cvv = "1234";
    EXPECT_TRUE (amex.IsComplete());

    auto abroad = form;
    abroad.country = "Canada";
    // Outside the United States an empty state is no failure, because stateProvince takes its
    // place.
    abroad.state = {};
    abroad.stateProvince = "Quebec";
    EXPECT_TRUE (abroad.IsComplete());
    EXPECT_EQ (abroad.GetStateToSend(), "Quebec");
    auto usNoState = form;
    usNoState.state = {};
    EXPECT_EQ (usNoState.GetFailingFields(), (int) CheckoutForm::stateField);

    auto empty = CheckoutForm();
    // Only single bits are tested, since an empty form fails in many fields at once.
    EXPECT_EQ (empty.GetFailingFields() & CheckoutForm::countryField, 0);   // "United States" by default
    EXPECT_NE (empty.GetFailingFields() & CheckoutForm::firstNameField, 0);
}

namespace
{
const juce::String cardNumber = "4111222233334444";
// The tests look for this as bare text in the log and in files, so no other value that ends up
// there may contain these digits.
const juce::String cvv = "987";

// Builds an order of 30.50 of which due cents are left for the card. Credit covers the rest: 500
// from credit 5 and the remainder from credit 6, which is 1000 for a due of 1550 and 2550 for a
// due of 0. due must not exceed 2550, or the second redemption turns negative. With nothing due
// the form stays empty.
CartOrder MakeOrder (juce::int64 due)
{
    CartOrder order;
    order.languageCode = "en";
    order.sessionId = 4242;
    order.userId = 77;
    // A bundle in row 1 with two members (rows 2 and 3), then a package in row 4.
    order.rows = { { 1, 500, 1800, 12 }, { 4, 41, 1250, 0 } };
    // Has to match the sum of the rows, 1800 + 1250.
    order.cartTotalCents = 3050;
    order.amountDueCents = due;
    order.redemptions = { { 5, 500 }, { 6, 3050 - due - 500 } };
    if (due > 0)
    {
        auto& f = order.form;
        f.firstName = "Ann & Co";
        f.lastName = "Lee=";
        f.address = "1 Road";
        f.city = "Town";
        f.country = "Canada";
        f.stateProvince = "Quebec";
        f.zip = "H0H";
        f.email = "a+b@x.io";
        f.cardNumber = cardNumber;
        f.cardType = "VISA";
        f.month = "September";
        f.year = "2028";
        f.cvv = cvv;
    }
    return order;
}

juce::StringArray Keys (const juce::var& request)
{
    juce::StringArray keys;
    if (auto* pairs = request["form"].getArray())
        for (auto& pair : *pairs)
            keys.add (pair[0].toString());
    return keys;
}

juce::String Field (const juce::var& request, const juce::String& key)
{
    if (auto* pairs = request["form"].getArray())
        for (auto& pair : *pairs)
            if (pair[0].toString() == key)
                return pair[1].toString();
    // Differs from an empty value on purpose: a check against "" then also proves that the key was
    // sent.
    return "<missing>";
}


/** Every file under the folder that holds the text. */
juce::StringArray FilesHolding (const juce::File& folder, const juce::String& text)
{
    // Collects paths rather than a yes or no, so that a failed check can name the files.
    juce::StringArray found;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
    {
        juce::MemoryBlock bytes;
        entry.getFile().loadFileAsData (bytes);
        if (bytes.toString().contains (text))
            found.add (entry.getFile().getFullPathName());
    }
    return found;
}
}

class CartPurchaseTest : public OnlineTest
{
protected:
    // Runs one purchase to its end and returns its result. -100 marks "not finished yet", so no
    // real result may use it. The callback writes to a local variable, which is why result is
    // declared before purchase and Stop() comes before the return. It is atomic in case the
    // callback arrives on another thread. A finished callback already set in env is replaced.
    int RunPurchase (CartOrder order, CartPurchase::Environment env = {})
    {
        std::atomic<int> result { -100 };
        env.finished = [&result] (int r) { result = r; };
        CartPurchase purchase (std::move (env));
        EXPECT_TRUE (purchase.Start (std::move (order)));
        EXPECT_TRUE (PumpMessagesUntil ([&result] { return result.load() != -100; }, 60000));
        purchase.Stop();
        Drain();
        return result.load();
    }

    // Keeps only the part after the last slash: "store/RecordPackagePurchases" becomes
    // "RecordPackagePurchases".
    juce::StringArray Paths()
    {
        juce::StringArray paths;
        for (auto& r : Log())
            paths.add (r["path"].toString().fromLastOccurrenceOf ("/", false, false));
        return paths;
    }
};

TEST_F (CartPurchaseTest, RedeemsThenPostsTheOrderInTheServicesOrderOverHttps)
{
    OpenSession();
    // One reply is scripted for redemption, and both of the order's redemptions are answered with
    // it.
    SetScript ("{\"store/redeemStoreCreditXML\": [{\"body\": \"<R><Result>0</Result></R>\"}],"
               " \"store/RecordPackagePurchases\": [{\"body\": \"<R><Result>1</Result></R>\"}]}");
    TempFolder logFolder;
    // The capture lies in a folder of its own, outside the library and settings folders that are
    // searched for the card further down.
    CapturedStderr capture (logFolder.Get().getChildFile ("stderr.txt"));
    EXPECT_EQ (RunPurchase (MakeOrder (1550)), 1);
    const auto debugLog = capture.Restore();
    EXPECT_TRUE (debugLog.contains ("RecordPackagePurchases"));   // the capture saw the exchange
    EXPECT_FALSE (debugLog.contains (cardNumber));
    EXPECT_FALSE (debugLog.contains ("cvv=") || debugLog.contains (cvv));

    const auto log = Log();
    // Credit is redeemed before the purchase is posted. The assertion also guards the indexed
    // reads of log below.
    ASSERT_EQ (Paths(), juce::StringArray ({ "redeemStoreCreditXML", "redeemStoreCreditXML", "RecordPackagePurchases" }));
    EXPECT_EQ (Field (log[0], "StoreCreditID"), "5");
    EXPECT_EQ (Field (log[0], "AmountToRedeem"), "5.00");
    EXPECT_EQ (Field (log[1], "AmountToRedeem"), "10.00");

    const auto& post = log[2];
    // Compared as a list, so the order of the keys counts and not just their presence. Rows 2 and
    // 3, the bundle's members, have no keys, and address_2 is sent although it is empty.
    EXPECT_EQ (Keys (post), juce::StringArray ({ "LanguageCode", "SessionID", "UserID", "TotalCost", "TotalCreditUsed",
                                                 "TotalCartAmount", "PackageID1", "PackagePrice1", "PackageBundleID1",
                                                 "PackageID4", "PackagePrice4", "PackageBundleID4", "PacksPurchased",
                                                 "email", "first_name", "last_name", "cc_number", "cardtype", "exp_month",
                                                 "exp_year", "cvv", "address_1", "address_2", "city", "State", "zip",
                                                 "Country" }));
    // Paid by card: 30.50 less the 15.00 redeemed.
    EXPECT_EQ (Field (post, "TotalCost"), "15.50");
    EXPECT_EQ (Field (post, "TotalCreditUsed"), "15.00");
    EXPECT_EQ (Field (post, "TotalCartAmount"), "30.50");
    EXPECT_EQ (Field (post, "PackagePrice4"), "12.50");
    EXPECT_EQ (Field (post, "PacksPurchased"), "2");
    EXPECT_EQ (Field (post, "first_name"), "Ann & Co");
    EXPECT_EQ (Field (post, "last_name"), "Lee=");
    EXPECT_EQ (Field (post, "email"), "a+b@x.io");
    // The form holds the name "September"; the service gets the month's number.
    EXPECT_EQ (Field (post, "exp_month"), "9");
    EXPECT_EQ (Field (post, "State"), "Quebec");
    EXPECT_EQ (Field (post, "cc_number"), cardNumber);
    EXPECT_EQ (Field (post, "cvv"), cvv);

    // The card travels only in the purchase, and no file of the library or the settings holds it.
    EXPECT_FALSE (juce::JSON::toString (log[0]).contains (cardNumber) || juce::JSON::toString (log[1]).contains (cardNumber));
    for (const auto& folder : { library.Get(), settings.UserFile().getParentDirectory() })
        for (const auto& secret : { cardNumber, cvv })
            EXPECT_TRUE (FilesHolding (folder, secret).isEmpty()) << FilesHolding (folder, secret).joinIntoString (", ");
}

TEST_F (CartPurchaseTest, ACartPaidByCreditSendsNoCardAndARefusalOrPlainHttpBuysNothing)
{
    OpenSession();
    SetScript ("{\"store/redeemStoreCreditXML\": [{\"body\": \"<R><Result>0</Result></R>\"}],"
               " \"store/RecordPackagePurchases\": [{\"body\": \"<R><Result>1</Result></R>\"}]}");
    EXPECT_EQ (RunPurchase (MakeOrder (0)), 1);
    auto post = TlsStandIn::Get().RequestsTo ("RecordPackagePurchases");
    ASSERT_EQ (post.size(), 1u);
    EXPECT_EQ (Field (post[0], "TotalCost"), "0.00");
    // The keys are still sent, with empty values: Field() would return "<missing>" if they had
    // been left out.
    for (auto key : { "email", "cc_number", "cvv", "exp_month", "State", "Country" })
        EXPECT_EQ (Field (post[0], key), "") << key;

    // A refused redemption: no purchase, and the pending uses are reset at the service.
    TlsStandIn::Get().ClearLog();
    // The first redemption succeeds and the second is refused. One credit has been redeemed by
    // then, so stopping is not enough and the reset has to follow.
    SetScript ("{\"store/redeemStoreCreditXML\": [{\"body\": \"<R><Result>0</Result></R>\"}, {\"body\": \"<R><Result>3</Result></R>\"}],"
               " \"store/RecordPackagePurchases\": [{\"body\": \"<R><Result>1</Result></R>\"}]}");
    EXPECT_EQ (RunPurchase (MakeOrder (1550)), 0);
    EXPECT_EQ (Paths(), juce::StringArray ({ "redeemStoreCreditXML", "redeemStoreCreditXML", "resetStoreCreditsXML" }));

    // A service answering anything but 1, or with no XML: failed, then reset.
    for (auto body : { "<R><Result>2</Result></R>", "not xml" })
    {
        // Paths() reads the whole log, so each round has to start with an empty one.
        TlsStandIn::Get().ClearLog();
        SetScript (juce::String ("{\"store/redeemStoreCreditXML\": [{\"body\": \"<R><Result>0</Result></R>\"}],"
                                 " \"store/RecordPackagePurchases\": [{\"body\": \"") + body + "\"}]}");
        EXPECT_EQ (RunPurchase (MakeOrder (1550)), 0) << body;
        EXPECT_EQ (Paths().joinIntoString (","), "redeemStoreCreditXML,redeemStoreCreditXML,RecordPackagePurchases,resetStoreCreditsXML");
    }

    // A plain http base never receives the card.
    TlsStandIn::Get().ClearLog();
    CartPurchase::Environment plain;
    plain.serviceBase = [] { return TlsStandIn::Get().Base().replace ("https://", "http://"); };
    // Reports success without sending anything, so the purchase gets past the credits and the
    // plain base is the only thing left to stop it.
    plain.redeem = [] (int, double) { return 0; };
    EXPECT_EQ (RunPurchase (MakeOrder (1550), plain), 0);
    EXPECT_EQ (Paths(), juce::StringArray ({ "resetStoreCreditsXML" }));
}
