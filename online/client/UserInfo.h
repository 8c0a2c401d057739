#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

/** The user record: profile, reward flags, device and vendor ids and store credits, kept in
    "userinfo.xml" of the library's "User" folder. Only what the web-service client reads and
    writes; the store and account subsystem grows it. Any thread (one lock). */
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

    /** The user name (the e-mail address) with every blank removed. */
    juce::String GetUserName() const;
    void SetUserName (const juce::String& name);

    Profile GetProfile() const;
    void SetProfile (const Profile& profile);

    juce::String GetDeviceId() const;
    void SetDeviceId (const juce::String& id);
    juce::String GetVendorId() const;
    void SetVendorId (const juce::String& id);

    /** Replaces the store credits by the rows of the reply's "User_StoreCredits" when it holds
        that element; else leaves them. */
    void ReadStoreCredits (const juce::XmlElement& reply);
    int GetNumStoreCredits() const;
    double GetStoreCreditTotal() const;

    /** Writes the record atomically; false on failure. */
    bool Save() const;
    /** Reads the record written by Save; a missing or broken file leaves an empty record. */
    void Load();

    juce::File GetFile() const;
    void ResetForTest();

private:
    mutable std::mutex lock;
    juce::String userName, deviceId, vendorId;
    Profile profile;
    juce::Array<double> credits;
};
