/*
 * Finds the installed language packs, puts one in force and answers for its code, font and flag.
 * The choice is kept on disk as the one locale file in the User folder: the constructor's scan
 * reads it, and InstallLanguageResources replaces it along with the pack's images and plug-ins.
 * Translations are loaded before settings, because the settings take defaults from them. One lock
 * guards the instance pointer, another the current record and its resolved font; the codes, images
 * and current code have neither and are changed on the message thread.
 */
#include "home/languages/LanguageManager.h"

#include "platform/FolderListing.h"

#include "app/FileNames.h"
#include "app/ImageFileHelpers.h"
#include "home/languages/LanguageFonts.h"
#include "home/languages/TranslationText.h"
#include "platform/CaseInsensitivePaths.h"
#include "platform/Threading.h"
#include "server/ServerFacade.h"
#include "home/screen/HomeContent.h"

namespace
{
// Guards the instance pointer for the client's thread, which may ask for the code while the
// message thread deletes the manager at shutdown.
juce::CriticalSection instanceLock;
LanguageManager* instance = nullptr;

const char* const splashPath = "Skins/Splash";
const char* const lessonsPath = "Riffmason/Tinderbolt Lessons";

juce::String LanguageNameContains (const juce::String& name, const juce::String& defaultCode)
{
    if (name.containsIgnoreCase ("chinese"))
        return "zh";
    if (name.containsIgnoreCase ("spanish"))
        return "es";
    if (name.containsIgnoreCase ("japanese"))
        return "jp";
    return defaultCode;
}

// The ".locale" path with its extension replaced by ".sld", as the twin is named.
juce::File SettingsTwin (const juce::File& locale)
{
    return locale.getSiblingFile (locale.getFileNameWithoutExtension() + ".sld");
}

void CopyFileReplacing (const juce::File& source, const juce::File& target)
{
    // A file whose target folder does not exist is skipped, not given a new folder; an existing
    // target file is overwritten.
    if (target.getParentDirectory().isDirectory())
        source.copyFileTo (target);
}
} // namespace

//==================================================================================================

LanguageManager::LanguageManager (const juce::File& root) : libraryRoot (root)
{
    TB_ASSERT_MESSAGE_THREAD;
    // Set before the pointer is published, so that GetLanguageCodeInForce on another thread finds
    // "en" while the scan still runs.
    currentLanguage = LanguageInfo::MakeEnglishDefaults();
    {
        const juce::ScopedLock sl (instanceLock);
        instance = this;
    }
    ScanLanguages();
}

LanguageManager::~LanguageManager()
{
    // Waits for a GetLanguageCodeInForce or GetSpecialLanguageCode call under way on another
    // thread, which uses the manager under this lock.
    const juce::ScopedLock sl (instanceLock);
    if (instance == this)
        instance = nullptr;
}

LanguageManager* LanguageManager::GetInstance() noexcept { return instance; }

// Holds the instance lock for the whole read, so the manager cannot be destroyed in the middle of
// it. languageLock is taken inside it, and that order must be kept: taking instanceLock while
// holding languageLock could deadlock.
juce::String LanguageManager::GetLanguageCodeInForce()
{
    const juce::ScopedLock sl (instanceLock);
    return instance != nullptr ? instance->GetLanguageCode() : juce::String ("en");
}

juce::File LanguageManager::GetLocalesFolder() const { return FindEntryIgnoringCase (libraryRoot, FileNames::localesFolder); }
juce::File LanguageManager::GetUserFolder() const { return FindEntryIgnoringCase (libraryRoot, FileNames::userFolder); }

void LanguageManager::ScanLanguages()
{
    TB_ASSERT_MESSAGE_THREAD;
    codes.clear();
    const auto locales = GetLocalesFolder();
    if (locales.isDirectory())
    {
        juce::Array<juce::File> folders;
        for (const auto& entry : FolderListing (locales, false, "*", juce::File::findDirectories))
            folders.add (entry.file);
        // The platform lists in no fixed order; by name keeps the menu the same from run to run.
        std::sort (folders.begin(), folders.end(),
                   [] (const juce::File& a, const juce::File& b) { return a.getFileName() < b.getFileName(); });
        for (const auto& folder : folders)
        {
            const auto name = folder.getFileName();
            // A folder counts as a language with its flag, a splash folder and a User folder; its
            // name becomes the code. "es" needs "es/es.png", for example.
            if (FindEntryIgnoringCase (folder, name + ".png").existsAsFile()
                && ResolvePathIgnoringCase (folder, splashPath).isDirectory()
                && FindEntryIgnoringCase (folder, FileNames::userFolder).isDirectory())
                codes.add (name);
        }
    }
    severalLanguages = codes.size() > 1;
    LoadLanguageImages();

    const auto localeFiles = FindFilesWithExtension (GetUserFolder(), FileNames::localeExtension, false);
    if (localeFiles.size() == 1)
    {
        const auto& file = localeFiles.getReference (0);
        const auto name = file.getFileNameWithoutExtension();
        // A file "es.locale" selects "es" if that pack was found. Otherwise the file and its
        // settings twin are deleted and the code becomes "en", as it does with no locale file or
        // several.
        if (codes.contains (name, true))
        {
            currentCode = name;
            // Must come before the settings, whose code defaults to the one derived from the
            // translations' language name.
            LoadTranslations (file.getFullPathName());
            ReadLanguageSettings (SettingsTwin (file).getFullPathName());
            return;
        }
        file.deleteFile();
        currentCode = "en";
        SettingsTwin (file).deleteFile();
        ReadLanguageSettings ({});
        return;
    }
    currentCode = "en";
    ReadLanguageSettings ({});
}

void LanguageManager::LoadLanguageImages()
{
    TB_ASSERT_MESSAGE_THREAD;
    images.clear();
    const auto locales = GetLocalesFolder();
    for (const auto& code : codes)
    {
        const auto flag = FindEntryIgnoringCase (FindEntryIgnoringCase (locales, code), code + ".png");
        // ScanLanguages admits only folders that have this flag file, which keeps the images
        // parallel to the codes, so that one index means the same language in GetImage and
        // GetCode. A flag skipped here would shift the later ones.
        if (flag.existsAsFile())
            images.add (LoadImageFile (flag));
    }
}

// Tries three sources in turn: the settings file, the translations in force, the English defaults.
// The last needs nothing, so the result is true on every path.
bool LanguageManager::ReadLanguageSettings (const juce::String& path)
{
    TB_ASSERT_MESSAGE_THREAD;
    const juce::File file = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    if (path.isNotEmpty() && file.existsAsFile())
    {
        // Keys the file leaves out keep these English values, except the code, which comes from
        // the translations unless the file has its own line for it.
        auto info = LanguageInfo::MakeEnglishDefaults();
        info.code = GetTranslatedLanguageCode ("en");
        info.ApplySettingsText (ReadTextFileForImport (file));
        SetCurrentLanguage (info);
        return true;
    }
    if (auto* translations = juce::LocalisedStrings::getCurrentMappings())
    {
        SetCurrentLanguage (LanguageInfo::MakeTranslationDefaults (GetTranslatedLanguageCode ("en"), translations->getLanguageName()));
        return true;
    }
    SetCurrentLanguage (LanguageInfo::MakeEnglishDefaults());
    return true;
}

void LanguageManager::SetCurrentLanguage (const LanguageInfo& info)
{
    // The fontconfig look-up is made once here rather than on each paint that asks for the font.
    const auto font = ResolveInstalledFontFamily (info.GetFontForSystem (juce::SystemStats::getOperatingSystemName()), info.code);
    // Taken only after the look-up, so readers on other threads do not wait for fontconfig. The
    // record and its font change together under it.
    const juce::ScopedLock sl (languageLock);
    currentLanguage = info;
    resolvedFont = font;
}

bool LanguageManager::InstallLanguageResources (const juce::String& code)
{
    TB_ASSERT_MESSAGE_THREAD;
    // Refused before anything is touched, when there are not several packs or the code is not
    // among those scanned.
    if (! severalLanguages || ! codes.contains (code, true))
        return false;
    const auto previous = currentCode;
    const auto locales = GetLocalesFolder();
    const auto source = FindEntryIgnoringCase (locales, code);
    const auto old = FindEntryIgnoringCase (locales, previous);
    const auto user = GetUserFolder();

    // Splash.
    if (const auto newSplash = ResolvePathIgnoringCase (source, splashPath); newSplash.isDirectory())
    {
        const auto splash = ResolvePathIgnoringCase (libraryRoot, splashPath);
        // Removed first, so no image of the former language remains; a pack without a splash
        // folder leaves the present one alone.
        FolderListing::DeleteRecursively (splash);
        FolderListing::CopyFolder (newSplash, splash);
    }

    // Lesson images: only the name of each image's own folder is carried over.
    const auto lessons = ResolvePathIgnoringCase (libraryRoot, lessonsPath);
    const auto newLessons = ResolvePathIgnoringCase (source, lessonsPath);
    if (newLessons.isDirectory())
        for (const auto& image : FindFilesWithExtension (lessons, ".png", true))
            image.deleteFile();
    for (const auto& image : FindFilesWithExtension (newLessons, ".png", true))
    {
        // A pack image ending in "Intro/1.png" goes to "Intro/1.png" directly under the library's
        // lessons, however deep it lay in the pack; without an "Intro" folder there it is skipped.
        const auto target = FindEntryIgnoringCase (FindEntryIgnoringCase (lessons, image.getParentDirectory().getFileName()),
                                                   image.getFileName());
        CopyFileReplacing (image, target);
    }

    // Plug-in packs and skin images: the old language's go, the new one's come.
    const auto swapFiles = [&] (const char* folderName, const char* extension)
    {
        const auto target = FindEntryIgnoringCase (libraryRoot, folderName);
        // Only names found in the former language's pack are deleted, so other files in the target
        // folder stay, such as plug-ins the user added.
        for (const auto& file : FindFilesWithExtension (FindEntryIgnoringCase (old, folderName), extension, false))
            FindEntryIgnoringCase (target, file.getFileName()).deleteFile();
        const auto incoming = FindFilesWithExtension (FindEntryIgnoringCase (source, folderName), extension, false);
        if (! incoming.isEmpty())
            target.createDirectory();   // a library without its own plug-in packs yet
        for (const auto& file : incoming)
            CopyFileReplacing (file, FindEntryIgnoringCase (target, file.getFileName()));
    };
    swapFiles (FileNames::pluginsFolder, FileNames::pluginExtension);
    swapFiles (FileNames::skinsFolder, ".png");

    // Translations and settings: the User folder's pair marks the choice.
    const auto packUser = FindEntryIgnoringCase (source, FileNames::userFolder);
    // ScanLanguages accepts exactly one locale file, so the previous one must go before the new
    // one comes. Deleting first also lets the same language be installed anew.
    if (const auto oldLocale = FindEntryIgnoringCase (user, previous + FileNames::localeExtension); oldLocale.existsAsFile())
        oldLocale.deleteFile();
    if (const auto locale = FindEntryIgnoringCase (packUser, code + FileNames::localeExtension); locale.existsAsFile())
    {
        const auto copy = user.getChildFile (code + FileNames::localeExtension);
        locale.copyFileTo (copy);
        LoadTranslations (copy.getFullPathName());
    }
    else
    {
        // Clears the former language's translations; ReadLanguageSettings below then finds none in
        // force and, without a settings file, uses English.
        LoadTranslations ({});
    }
    if (const auto oldSettings = FindEntryIgnoringCase (user, previous + ".sld"); oldSettings.existsAsFile())
        oldSettings.deleteFile();
    if (const auto settings = FindEntryIgnoringCase (packUser, code + ".sld"); settings.existsAsFile())
    {
        const auto copy = user.getChildFile (code + ".sld");
        settings.copyFileTo (copy);
        ReadLanguageSettings (copy.getFullPathName());
    }
    else
    {
        ReadLanguageSettings ({});
    }

    currentCode = code;
    if (auto* content = GetHomeContent())
        content->LoadAllLists();
    return true;
}

juce::String LanguageManager::GetLanguageCode() const
{
    const juce::ScopedLock sl (languageLock);
    return currentLanguage.code;
}

// The name as the settings write it, which may not be installed here; GetInstalledFontName gives
// the resolved family.
juce::String LanguageManager::GetFontName() const { return GetFontName (juce::SystemStats::getOperatingSystemName()); }

juce::String LanguageManager::GetFontName (const juce::String& osName) const
{
    const juce::ScopedLock sl (languageLock);
    return currentLanguage.GetFontForSystem (osName);
}

juce::String LanguageManager::GetInstalledFontName() const
{
    const juce::ScopedLock sl (languageLock);
    return resolvedFont;
}

juce::String LanguageManager::GetCode (int index) const { return juce::isPositiveAndBelow (index, codes.size()) ? codes[index] : juce::String(); }

juce::Image LanguageManager::GetImage (int index) const
{
    return juce::isPositiveAndBelow (index, images.size()) ? images[index] : juce::Image();
}

// Gives -1 when the current code has no pack: codes "es" and "zh" with "en" in force, for example.
int LanguageManager::GetCurrentIndex() const
{
    for (int i = 0; i < codes.size(); ++i)
        if (codes[i].equalsIgnoreCase (currentCode))
            return i;
    return -1;
}

LanguageInfo LanguageManager::GetCurrentLanguage() const
{
    const juce::ScopedLock sl (languageLock);
    return currentLanguage;
}

//==================================================================================================

bool LoadTranslations (const juce::String& path)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (path.isEmpty())
    {
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        return true;
    }
    const juce::File file = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    // On failure the translations in force stay as they were.
    if (! file.existsAsFile())
        return false;
    // Read through the project's decoder: the framework's own splits characters above U+FFFF
    // of a UTF-16 file into lone surrogates.
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (GuardLocalisedText (ReadTextFileForImport (file)), false));
    return true;
}

juce::Image GetLanguageImage (int index)
{
    auto* manager = LanguageManager::GetInstance();
    return manager != nullptr ? manager->GetImage (index) : juce::Image();
}

juce::String GetLanguageCode (int index)
{
    auto* manager = LanguageManager::GetInstance();
    return manager != nullptr ? manager->GetCode (index) : juce::String();
}

int GetCurrentLanguageIndex()
{
    auto* manager = LanguageManager::GetInstance();
    return manager != nullptr ? manager->GetCurrentIndex() : -1;
}

bool HasSeveralLanguages()
{
    auto* manager = LanguageManager::GetInstance();
    return manager != nullptr && manager->HasSeveralLanguages();
}

juce::String GetLanguageFontName()
{
    auto* manager = LanguageManager::GetInstance();
    return manager != nullptr ? manager->GetInstalledFontName() : juce::String();
}

// Goes by the loaded translations, whereas GetSpecialLanguageCode goes by the settings record's
// language name; the two can differ when a settings file names the language in its own words.
juce::String GetTranslatedLanguageCode (const juce::String& defaultCode)
{
    if (auto* translations = juce::LocalisedStrings::getCurrentMappings())
        return LanguageNameContains (translations->getLanguageName(), defaultCode);
    return defaultCode;
}

juce::String GetSpecialLanguageCode (const juce::String& defaultCode)
{
    const juce::ScopedLock sl (instanceLock);
    if (instance == nullptr)
        return defaultCode;
    return LanguageNameContains (instance->GetCurrentLanguage().language, defaultCode);
}
