/*
 * Holds the user's name, ids, profile and store credits in one shared object, and keeps all but
 * the credits in an XML file. Each access copies values in or out under a mutex, so callers never
 * hold references into the object. Setters change memory alone; a change reaches the file when
 * Save is called, and Load replaces the values in memory with the stored ones.
 */
#include "online/client/UserInfo.h"

#include "app/FileHelpers.h"
#include "platform/AtomicFileWriter.h"
#include "platform/XmlReader.h"

UserInfo& UserInfo::GetInstance()
{
    static UserInfo instance;
    return instance;
}

juce::String UserInfo::GetUserName() const
{
    const std::lock_guard<std::mutex> l (lock);
    // Blanks are removed here as well as in SetUserName, because Load assigns the stored name as
    // it stands.
    return userName.removeCharacters (" ");
}

void UserInfo::SetUserName (const juce::String& name)
{
    const std::lock_guard<std::mutex> l (lock);
    userName = name.removeCharacters (" ");
}

UserInfo::Profile UserInfo::GetProfile() const
{
    const std::lock_guard<std::mutex> l (lock);
    return profile;
}

// Replaces all profile fields at once, so a caller changing one field starts from the copy that
// GetProfile returns.
void UserInfo::SetProfile (const Profile& p)
{
    const std::lock_guard<std::mutex> l (lock);
    profile = p;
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

// Replaces the credit rows with those of the reply. A reply without the table leaves the old rows,
// while an empty table clears them.
void UserInfo::ReadStoreCredits (const juce::XmlElement& reply)
{
    auto* table = reply.getChildByName ("User_StoreCredits");
    if (table == nullptr)
        return;
    juce::Array<double> rows;
    for (auto* row : table->getChildIterator())
        rows.add (row->getChildElementAllSubText ("Amount", "0").trim().getDoubleValue());
    const std::lock_guard<std::mutex> l (lock);
    credits = rows;
}

// Counts rows, not their worth: amounts of 5 and 2.5 give 2 here and 7.5 from GetStoreCreditTotal.
int UserInfo::GetNumStoreCredits() const
{
    const std::lock_guard<std::mutex> l (lock);
    return credits.size();
}

double UserInfo::GetStoreCreditTotal() const
{
    const std::lock_guard<std::mutex> l (lock);
    double total = 0;
    for (auto c : credits)
        total += c;
    return total;
}

juce::File UserInfo::GetFile() const
{
    return juce::File (GetUserDirectory()).getChildFile ("userinfo.xml");
}

bool UserInfo::Save() const
{
    juce::XmlElement root ("UserInfo");
    {
        // The lock covers just the copying, so slow file work does not hold up other threads. The
        // mutex is not recursive: calling a getter such as GetUserName inside this block would
        // deadlock.
        const std::lock_guard<std::mutex> l (lock);
        root.setAttribute ("UserName", userName);
        root.setAttribute ("DeviceID", deviceId);
        root.setAttribute ("VendorID", vendorId);
        root.setAttribute ("FirstName", profile.firstName);
        root.setAttribute ("LastName", profile.lastName);
        root.setAttribute ("Birthday", profile.birthday);
        root.setAttribute ("Gender", profile.gender);
        root.setAttribute ("Genre", profile.genre);
        root.setAttribute ("SkillLevel", profile.skillLevel);
    }
    const auto file = GetFile();
    // Without a user directory there is no place for the file, so nothing is created or written.
    if (GetUserDirectory().isEmpty())
        return false;
    file.getParentDirectory().createDirectory();
    return WriteFileAtomically (file, root.toString());
}

void UserInfo::Load()
{
    auto root = ParseWholeXmlFile (GetFile());
    // A file that is missing, unreadable as XML or has another root leaves the current values
    // alone. Once the root matches, an absent attribute empties its field.
    if (root == nullptr || ! root->hasTagName ("UserInfo"))
        return;
    const std::lock_guard<std::mutex> l (lock);
    userName = root->getStringAttribute ("UserName");
    deviceId = root->getStringAttribute ("DeviceID");
    vendorId = root->getStringAttribute ("VendorID");
    profile.firstName = root->getStringAttribute ("FirstName");
    profile.lastName = root->getStringAttribute ("LastName");
    profile.birthday = root->getStringAttribute ("Birthday");
    profile.gender = root->getStringAttribute ("Gender");
    profile.genre = root->getStringAttribute ("Genre");
    profile.skillLevel = root->getStringAttribute ("SkillLevel");
}

// Clears memory, credits included, but leaves the stored file, so a later Load brings the saved
// values back.
void UserInfo::ResetForTest()
{
    const std::lock_guard<std::mutex> l (lock);
    userName = deviceId = vendorId = {};
    profile = {};
    credits.clear();
}
