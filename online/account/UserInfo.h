#pragma once

#include "online/account/StoreCredit.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>
#include <vector>

/** The one record of the web service's user: the profile the account dialog edits, the six
    profile-reward flags, the e-mail address, the device and vendor ids and the store credits.
    The web-service client fills it from its replies on its own thread; the store, the dialogs
    and the mini-game read it on the message thread. Every operation takes the record's lock and
    hands out copies (credits as shared pointers, which outlive a rebuild of the list), so no
    reader sees a list being rebuilt or a text being replaced. Any thread.

    The user file "TBUser" in the library's "User" folder is a properties file (XML) holding the
    property "UserInfo": an element "UserInfo" with the attributes "Email" and "VendorID" (and
    the service's "DeviceID", which the next session start sends back). */
class UserInfo
{
public:
    struct Profile
    {
        juce::String firstName, lastName, birthday, gender, genre, skillLevel;
        bool rewardFirstName = false, rewardLastName = false, rewardBirthday = false,
             rewardGender = false, rewardGenre = false, rewardSkillLevel = false;
    };

    static UserInfo& GetInstance();

    /** The address with every blank removed (also when set). */
    juce::String GetEmail() const;
    void SetEmail (const juce::String& email);

    Profile GetProfile() const;
    /** Replaces all twelve profile fields and flags at once. */
    void SetProfile (const Profile& profile);

    juce::String GetFirstName() const { return GetProfile().firstName; }
    juce::String GetLastName() const { return GetProfile().lastName; }
    juce::String GetGender() const { return GetProfile().gender; }
    juce::String GetGenre() const { return GetProfile().genre; }
    juce::String GetSkillLevel() const { return GetProfile().skillLevel; }
    juce::String GetBirthday() const { return GetProfile().birthday; }

    /** The parts of a "YYYY-MM-DD" birthday; 0 for all three unless it is 10 characters long. */
    int GetBirthMonth() const;
    int GetBirthDay() const;
    int GetBirthYear() const;

    /** The first name, else the e-mail address before its "@" (the whole address without one). */
    juce::String GetUserDisplayName() const;
    /** True unless all six profile rewards were received. */
    bool HasUnclaimedProfileRewards() const;
    /** The session start's referral prefix followed by the user id ("0" without a user). */
    juce::String GetReferralLink() const;

    juce::String GetDeviceId() const;
    void SetDeviceId (const juce::String& id);
    juce::String GetVendorId() const;
    void SetVendorId (const juce::String& id);

    /** Replaces the credits by the rows of the reply's "User_StoreCredits" when it holds that
        element (an empty table empties them); else leaves them. Always true. */
    bool ReadUserStoreCredits (const juce::XmlElement* reply);

    using CreditPointer = std::shared_ptr<StoreCredit>;
    int GetNumStoreCredits() const;
    /** Null outside 0 to count - 1. */
    CreditPointer GetStoreCredit (int index) const;
    /** The sums over the cash credits; null before a reply carried the table. */
    CreditPointer GetCashTotals() const;
    double GetTotalCreditRemaining() const;
    double GetCashCreditRemaining() const;
    double GetRewardCreditRemaining() const;

    /** Sets every positive pending use to 0; with notifyServer also queues the pending-credit
        reset (request 21). */
    void ClearPendingCreditUse (bool notifyServer);

    /** Writes the user file atomically; false when it cannot be written. */
    bool SaveFile() const;
    /** Reads the user file at start-up; a file without a readable record is written again with
        the registry vendor id. A missing file leaves the record. */
    void LoadFile();
    juce::File GetFile() const;

    void ResetForTest();

private:
    UserInfo();
    void LoadEarlierFile (const juce::File& earlier);
    /** The remaining amounts in list order: 0 all credits, 1 cash, 2 reward. */
    double SumRemaining (int kind) const;

    mutable std::mutex lock;
    juce::String email, deviceId, vendorId;
    Profile profile;
    std::vector<CreditPointer> credits;
    CreditPointer cashTotals;
};
