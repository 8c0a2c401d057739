#pragma once

#include "home/languages/LanguageInfo.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

/** The interface languages installed in the library (the language packs in its "locales"
    folder), the one in force and its settings. It installs a language's texts into the
    framework's current translations and copies its splash, skin images, plug-in packs and
    lesson images into the library; the single ".locale" file in the library's "User" folder
    marks the choice, so the next start picks it again.

    One instance, made by the application on the message thread and reachable through
    GetInstance until it is deleted. Every operation runs on the message thread, except
    GetLanguageCode and GetLanguageCodeInForce, which the web-service client's thread calls:
    they read a copy of the code that a lock guards. Names are looked up without regard to
    case, as the packs were written for a file system that ignores it. */
class LanguageManager
{
public:
    /** Scans the library's languages; becomes the instance. */
    explicit LanguageManager (const juce::File& libraryRoot);
    ~LanguageManager();

    /** The instance, or null before it is made and after it is deleted. Message thread. */
    static LanguageManager* GetInstance() noexcept;

    /** The code of the language in force as the web-service client sends it; "en" while no
        manager exists. Any thread. */
    static juce::String GetLanguageCodeInForce();

    /** Rebuilds the codes and their flags and picks the language in force from the User
        folder's ".locale" file. */
    void ScanLanguages();
    void LoadLanguageImages();
    /** The current settings from the ".sld" file at the path; from the defaults of the
        translations in force (or of English) when the path is empty or names no file. */
    bool ReadLanguageSettings (const juce::String& path);
    /** Switches the library to the language; false, with nothing done, unless several
        languages are available. */
    bool InstallLanguageResources (const juce::String& code);

    /** The code of the current settings (which may differ from the folder's code). Any thread. */
    juce::String GetLanguageCode() const;
    /** The font name the current settings give for this system (the Windows slots by the
        operating system's name; here the plain slot). */
    juce::String GetFontName() const;
    juce::String GetFontName (const juce::String& osName) const;
    /** GetFontName turned into an installed family through fontconfig. */
    juce::String GetInstalledFontName() const;

    bool HasSeveralLanguages() const noexcept { return severalLanguages; }
    int GetNumLanguages() const noexcept { return codes.size(); }
    const juce::StringArray& GetCodes() const noexcept { return codes; }
    juce::String GetCode (int index) const;
    juce::Image GetImage (int index) const;
    /** The code of the language in force (a pack's folder name, spelled as its ".locale" file is). */
    juce::String GetCurrentCode() const { return currentCode; }
    int GetCurrentIndex() const;
    LanguageInfo GetCurrentLanguage() const;

    juce::File GetLibraryRoot() const { return libraryRoot; }

private:
    juce::File GetLocalesFolder() const;
    juce::File GetUserFolder() const;
    void SetCurrentLanguage (const LanguageInfo& info);

    juce::File libraryRoot;
    juce::String currentCode { "en" };
    bool severalLanguages = false;
    juce::StringArray codes;
    juce::Array<juce::Image> images;

    mutable juce::CriticalSection languageLock;   // guards currentLanguage and resolvedFont
    LanguageInfo currentLanguage;
    juce::String resolvedFont;

    JUCE_DECLARE_NON_COPYABLE (LanguageManager)
};

/** Makes the ".locale" file at the path the framework's current translations; an empty path
    removes them (true); a path naming no file changes nothing (false). Message thread. */
bool LoadTranslations (const juce::String& path);

/** The instance's flag image, code and current index; null, empty and -1 out of range or
    without an instance. Message thread. */
juce::Image GetLanguageImage (int index);
juce::String GetLanguageCode (int index);
int GetCurrentLanguageIndex();
/** True when the instance offers more than one language. */
bool HasSeveralLanguages();

/** The current language's installed font family; empty without an instance. */
juce::String GetLanguageFontName();

/** With translations in force, "zh", "es" or "jp" when their language name contains "chinese",
    "spanish" or "japanese" (ignoring case, in that order); otherwise the default. */
juce::String GetTranslatedLanguageCode (const juce::String& defaultCode);

/** The same test on the current language's display name; the default without a manager. */
juce::String GetSpecialLanguageCode (const juce::String& defaultCode);
