/*
 * Keeps the one in-process record of the user: e-mail, ids, profile and store credits, shared
 * between threads under a single mutex. The e-mail and the two ids also live in a file, which
 * LoadFile reads and SaveFile writes; the profile and credits exist in memory only. Credits arrive
 * as a table in a service reply that replaces the whole list, and are handed out as shared
 * pointers. The mutex isn't recursive, so methods that call another locking method, such as
 * LoadFile calling SaveFile, first let go of it.
 */
#include "online/account/UserInfo.h"

#include "app/ContentAddresses.h"
#include "app/FileHelpers.h"
#include "app/TextHelpers.h"
#include "online/client/ClientServer.h"
#include "platform/AtomicFileWriter.h"
#include "platform/Log.h"
#include "platform/RecycleBin.h"
#include "platform/XmlReader.h"

namespace
{
constexpr const char* propertyName = "UserInfo";

int LeadingInt (const juce::String& text)
{
    // Stops at the first character that isn't a digit: "07" gives 7, while "-5" and empty text
    // give 0.
    return text.initialSectionContainingOnly ("0123456789").getIntValue();
}

/** The "UserInfo" element of a properties file in the framework's XML layout: the value is
    kept as a child element, or as XML text in "val". */
std::unique_ptr<juce::XmlElement> ReadRecord (const juce::File& file)
{
    auto root = ParseWholeXmlFile (file);
    if (root == nullptr || ! root->hasTagName ("PROPERTIES"))
        return nullptr;
    for (auto* value : root->getChildWithTagNameIterator ("VALUE"))
    {
        // The first VALUE with the right name decides: if its content is not a usable record the
        // result is null, and later entries are not tried.
        if (value->getStringAttribute ("name") != propertyName)
            continue;
        std::unique_ptr<juce::XmlElement> record;
        if (auto* child = value->getFirstChildElement())
            record = std::make_unique<juce::XmlElement> (*child);
        else
            record = ParseWholeXmlText (value->getStringAttribute ("val"));
        if (record != nullptr && record->hasTagName (propertyName))
            return record;
        return nullptr;
    }
    return nullptr;
}
} // namespace

UserInfo::UserInfo() : vendorId (GetRegistryVendorId()) {}

UserInfo& UserInfo::GetInstance()
{
    // Constructed on the first call; the language makes that initialisation happen once even when
    // several threads arrive together.
    static UserInfo instance;
    return instance;
}

juce::String UserInfo::GetEmail() const
{
    const std::lock_guard<std::mutex> l (lock);
    return email.removeCharacters (" ");
}

void UserInfo::SetEmail (const juce::String& newEmail)
{
    const std::lock_guard<std::mutex> l (lock);
    email = newEmail.removeCharacters (" ");
}

UserInfo::Profile UserInfo::GetProfile() const
{
    const std::lock_guard<std::mutex> l (lock);
    // Returns a copy made under the lock, so the caller gets fields that belong together and can
    // read them without locking.
    return profile;
}

void UserInfo::SetProfile (const Profile& p)
{
    const std::lock_guard<std::mutex> l (lock);
    profile = p;
}

int UserInfo::GetBirthMonth() const
{
    const auto b = GetBirthday();
    // Expects ten characters, year first: "1990-07-04" gives "07" and so month 7. Any other
    // length, such as an unset birthday, gives 0, as in the day and year getters.
    return b.length() == 10 ? LeadingInt (b.substring (5, 7)) : 0;
}

int UserInfo::GetBirthDay() const
{
    const auto b = GetBirthday();
    return b.length() == 10 ? LeadingInt (b.substring (8)) : 0;
}

int UserInfo::GetBirthYear() const
{
    const auto b = GetBirthday();
    return b.length() == 10 ? LeadingInt (b.substring (0, 4)) : 0;
}

juce::String UserInfo::GetUserDisplayName() const
{
    return HighScoreDisplayName (GetFirstName(), GetEmail());
}

bool UserInfo::HasUnclaimedProfileRewards() const
{
    const auto p = GetProfile();
    // One reward flag still false is enough for true.
    return ! (p.rewardFirstName && p.rewardLastName && p.rewardBirthday && p.rewardGender && p.rewardGenre && p.rewardSkillLevel);
}

juce::String UserInfo::GetReferralLink() const
{
    auto* client = ClientServer::GetInstance();
    const auto prefix = client != nullptr ? client->GetSessionTexts().referralLink : juce::String();
    // With no client the link is just the user id, without a prefix.
    return prefix + juce::String (GetCurrentUserId());
}

juce::String UserInfo::GetDeviceId() const
{
    const std::lock_guard<std::mutex> l (lock);
    return deviceId;
}

void UserInfo::SetDeviceId (const juce::String& id)
{
    const std::lock_guard<std::mutex> l (lock);
    deviceId = id;
}

juce::String UserInfo::GetVendorId() const
{
    const std::lock_guard<std::mutex> l (lock);
    return vendorId;
}

void UserInfo::SetVendorId (const juce::String& id)
{
    const std::lock_guard<std::mutex> l (lock);
    vendorId = id;
}

bool UserInfo::ReadUserStoreCredits (const juce::XmlElement* reply)
{
    auto* table = reply != nullptr ? reply->getChildByName ("User_StoreCredits") : nullptr;
    // A reply without the table leaves the present credits as they are; an empty table clears
    // them.
    if (table == nullptr)
        return true;
    // Parsed outside the lock, swapped in whole.
    std::vector<CreditPointer> rows;
    auto totals = std::make_shared<StoreCredit>();
    for (auto* row : table->getChildIterator())
    {
        auto credit = std::make_shared<StoreCredit> (StoreCredit::FromXml (*row));
        // Only cash rows count here: cash credits of 10 with 4 left and 5 with 5 left, plus a
        // reward credit of 3, give totals of 15 and 9. With no cash rows the totals are zero but
        // not null.
        if (credit->IsCash())
        {
            totals->creditAmount += credit->creditAmount;
            totals->creditRemaining += credit->creditRemaining;
        }
        rows.push_back (std::move (credit));
    }
    const std::lock_guard<std::mutex> l (lock);
    // After the swap the old list sits in rows, which is declared before the lock guard and so
    // destroyed after the mutex is released.
    credits.swap (rows);
    cashTotals = std::move (totals);
    return true;
}

int UserInfo::GetNumStoreCredits() const
{
    const std::lock_guard<std::mutex> l (lock);
    return (int) credits.size();
}

UserInfo::CreditPointer UserInfo::GetStoreCredit (int index) const
{
    const std::lock_guard<std::mutex> l (lock);
    // The list can be replaced between GetNumStoreCredits and this call, so callers must expect
    // null even for an index that was just in range.
    if (index < 0 || index >= (int) credits.size())
        return nullptr;
    return credits[(size_t) index];
}

UserInfo::CreditPointer UserInfo::GetCashTotals() const
{
    const std::lock_guard<std::mutex> l (lock);
    return cashTotals;
}

// Kind 0 sums all credits, 1 cash and 2 reward credits. For 2, (kind == 1) is false and therefore
// matches the credits whose IsCash() is false.
double UserInfo::SumRemaining (int kind) const
{
    const std::lock_guard<std::mutex> l (lock);
    double sum = 0.0;
    for (auto& c : credits)
        if (c != nullptr && (kind == 0 || (kind == 1) == c->IsCash()))
            sum += c->creditRemaining;
    return sum;
}

double UserInfo::GetTotalCreditRemaining() const { return SumRemaining (0); }
double UserInfo::GetCashCreditRemaining() const { return SumRemaining (1); }
double UserInfo::GetRewardCreditRemaining() const { return SumRemaining (2); }

void UserInfo::ClearPendingCreditUse (bool notifyServer)
{
    {
        const std::lock_guard<std::mutex> l (lock);
        // Changes the shared credit objects themselves, so code already holding a pointer from
        // GetStoreCredit sees the zero too.
        for (auto& c : credits)
            if (c != nullptr && c->GetPendingCreditUse() > 0.0)
                c->SetPendingCreditUse (0.0);
    }
    // Runs after the block above has released the mutex, so the client is not called with it held.
    if (notifyServer)
        if (auto* client = ClientServer::GetInstance())
            client->QueueRequest (21);
}

juce::File UserInfo::GetFile() const
{
    const auto folder = GetUserDirectory();
    // An empty user directory gives the null File, which SaveFile and LoadFile check for before
    // touching the disk.
    return folder.isEmpty() ? juce::File() : juce::File (folder).getChildFile ("TBUser");
}

bool UserInfo::SaveFile() const
{
    const auto file = GetFile();
    if (file == juce::File())
        return false;
    LogLine ("user info file: " + file.getFullPathName());

    juce::XmlElement record (propertyName);
    {
        // The lock covers only copying the fields into the element; the slower file work runs
        // without it.
        const std::lock_guard<std::mutex> l (lock);
        record.setAttribute ("Email", email.removeCharacters (" "));
        record.setAttribute ("VendorID", vendorId);
        record.setAttribute ("DeviceID", deviceId);
    }
    // The framework's properties layout, written in one step so a crash leaves the old file.
    juce::XmlElement root ("PROPERTIES");
    auto* value = root.createNewChildElement ("VALUE");
    value->setAttribute ("name", propertyName);
    // The parent element takes ownership of the copy, so it must not be deleted here.
    value->addChildElement (new juce::XmlElement (record));
    // A folder with the file's name would block the write, so it is moved away first.
    if (file.isDirectory())
        MoveToTrash (file);
    return WriteFileAtomically (file, root.toString());
}

void UserInfo::LoadFile()
{
    const auto file = GetFile();
    if (file == juce::File())
        return;
    if (file.isDirectory())
    {
        MoveToTrash (file);
        return;
    }
    if (! file.existsAsFile())
    {
        LoadEarlierFile (file.getSiblingFile ("userinfo.xml"));
        return;
    }

    // Read with the project's guarded XML reader, not the framework's properties loader, which
    // first tries its binary layout and trusts a count it finds there.
    juce::String readEmail, readVendor, readDevice;
    // If no record can be read the three strings stay empty: the e-mail is cleared, the device id
    // is kept, and the vendor id falls back to the registry's, which also rewrites the file.
    if (auto record = ReadRecord (file))
    {
        readEmail = record->getStringAttribute ("Email");
        readVendor = record->getStringAttribute ("VendorID");
        readDevice = record->getStringAttribute ("DeviceID");
    }
    {
        const std::lock_guard<std::mutex> l (lock);
        email = readEmail.removeCharacters (" ");
        vendorId = readVendor;
        if (readDevice.isNotEmpty())
            deviceId = readDevice;
        if (vendorId.isNotEmpty())
            return;
        vendorId = GetRegistryVendorId();
    }
    // Reached only when the file had no vendor id. The block above must end first, since SaveFile
    // takes the same mutex and would deadlock.
    SaveFile();
}

void UserInfo::LoadEarlierFile (const juce::File& earlier)
{
    // Earlier builds kept the record in "userinfo.xml": its address and ids move to the user file.
    auto root = ParseWholeXmlFile (earlier);
    if (root == nullptr || ! root->hasTagName (propertyName))
        return;
    {
        const std::lock_guard<std::mutex> l (lock);
        // The earlier layout holds the e-mail under "UserName", where the present one uses
        // "Email".
        email = root->getStringAttribute ("UserName").removeCharacters (" ");
        deviceId = root->getStringAttribute ("DeviceID");
        const auto vendor = root->getStringAttribute ("VendorID");
        if (vendor.isNotEmpty())
            vendorId = vendor;
    }
    // The earlier file is deleted only once the new one is written; after a failed save it
    // remains, and the next LoadFile can try the move again.
    if (SaveFile())
        earlier.deleteFile();
}

void UserInfo::ResetForTest()
{
    const std::lock_guard<std::mutex> l (lock);
    email = deviceId = {};
    // Returns to the constructor's value rather than to empty; the file on disk is not touched.
    vendorId = GetRegistryVendorId();
    profile = {};
    credits.clear();
    cashTotals = nullptr;
}
