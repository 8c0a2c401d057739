#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <optional>

/** The windows and lists that the web-service client reports to or fills. Each owner registers
    itself for its lifetime; an owner that is absent is skipped. The client posts messages to
    the listeners (never calls them), and the list readers run on the client's thread: they
    parse into new lists and hand back a swap, which the client runs on the message thread.
    Any thread (one lock). */
class ClientTargets
{
public:
    enum class Window
    {
        store,                  // TinderBoltStore: 55 credits read, 61 account updated
        storeUpdating,          // StoreUpdatingDialog: 34 after a session start
        accountDialog,          // EditUserAccountDialog: 72
        languageEditor,         // EditLanguagesDialog
        translationEditor,      // EditTranslationsDialog
        storeTranslationEditor, // EditStoreTranslationsDialog
        count
    };

    static void SetListener (Window window, juce::MessageListener* listener);
    static bool IsOpen (Window window);
    static void Post (Window window, int id, int value, const juce::String& text = {});

    /** The session start's readers, in the order they run. */
    enum class Reader
    {
        banners, homeScreenBanners, storeBanners, storeButtonBanners, riffmasonButtonBanners, myProjectsButtonBanners,
        storeTabs, storeFiles,
        storePackages,
        bannerImages,
        storePackageTables,
        count
    };

    /** Reads its part of a reply on the client's thread; returns the swap that makes the new
        lists current (run on the message thread), or nothing. */
    using ReaderFunction = std::function<std::function<void()> (const juce::XmlElement& reply)>;
    static void SetReader (Reader reader, ReaderFunction function);
    static ReaderFunction GetReader (Reader reader);

    /** What the account dialog supplies for the account update. */
    struct AccountValues
    {
        juce::String email, firstName, lastName, birthday, gender, genre, skillLevel, referral, promoCode;
    };
    static void SetAccountSource (std::function<AccountValues()> source);
    static std::optional<AccountValues> GetAccountValues();

    /** The translation editors' side of the language requests. */
    struct LanguageRecord
    {
        juce::String code, name, region, imageUrl;
        bool numberOrder = false;
        juce::String fontWindows, fontWin7, fontWin8, fontWin81, fontWin10, fontAndroid, fontOSX, fontIOS;
    };
    struct TranslationRow
    {
        int id = 0;
        juce::String english, translation, notes;
    };
    struct StoreTranslationRow
    {
        int packageId = 0;
        bool enabled = false;
        juce::String nameEnglish, descEnglish, nameTranslation, descTranslation;
    };
    class Editor
    {
    public:
        virtual ~Editor() = default;
        virtual void ReadLanguageList (const juce::XmlElement&) {}
        virtual void ReadTable (const juce::XmlElement&) {}
        virtual std::optional<LanguageRecord> GetEditedLanguage() { return {}; }
        virtual std::optional<TranslationRow> GetTranslationRow (int) { return {}; }
        virtual void SetTranslationRowId (int, int) {}
        virtual std::optional<StoreTranslationRow> FindStoreTranslationRow (int) { return {}; }
    };
    /** The editor that a translation window registers with its listener. */
    static void SetEditor (Window window, Editor* editor);
    /** Runs the function with the registered editor under the lock; false when none is. */
    static bool WithEditor (Window window, const std::function<void (Editor&)>& function);

    static void ClearAllForTest();
};
