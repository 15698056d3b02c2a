// The string table of the client: every text the user interface shows, by
// key, in the selected language; the list of offered languages
// ("LanguageData"), the product's default language ("DefaultLanguage"), the
// product texts and the texts of error codes.
//
// Tables are "QVCommonString.strings" in the bundle's "<code>.lproj" folders;
// "en" is the built-in default. A key the table lacks shows as the key itself;
// with no language folder loaded every text is empty. Texts that take values
// are filled with formatStringByKey(), never with a C format.
//
// Main thread only; the shared instance lives until the process ends.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/UIWidget/QVWindowController.h"
#include "platform/ui/StringsFile.h"
#include "platform/ui/TextFormat.h"

namespace app {

struct LanguageEntry {
    std::string lanCodeString;  // the folder code ("en")
    std::string lanInfoString;  // the display name ("English")
    bool operator==(const LanguageEntry&) const = default;
};

class QVCommonString : public uiwidget::QVWindowController {
public:
    // The shared instance, made on first use from the interface file
    // "QVCommonString" (which holds the modal alert window), with "en" loaded.
    static QVCommonString& instance();

    static std::string getCommonStringByKey(const std::string& key);
    static std::string getMessageStringByKey(const std::string& key);
    // The text of an error code: custom codes, protocol (>= 4097), client
    // (>= 256), file (>= 1) and exception (the rest) families.
    static std::string getErrorMsgStringByErrorCode(bool custom, std::int64_t errorCode);
    // The key of that text ("Protocol_Error_4097").
    static std::string errorKey(bool custom, std::int64_t errorCode);
    // The text of `key` with its "%@"/"%ld" filled safely (TextFormat.h).
    static std::string formatStringByKey(const std::string& key,
                                         const std::vector<platform::ui::FormatArg>& args);

    // Fills the nine product texts of a product-text record (any type with
    // the fields sProductName, sCopyRight, sCopyRightURL, sMainTitle,
    // sHotLine, sServiceLink, sManualFile, sVersion, sAboutInfo as
    // std::string).
    template <class OEMInfo>
    static void readOemInfo(OEMInfo& info) {
        info.sProductName = getCommonStringByKey("ProductName");
        info.sCopyRight = getCommonStringByKey("CopyRight");
        info.sCopyRightURL = getCommonStringByKey("CopyRightURL");
        info.sMainTitle = getCommonStringByKey("MainTitle");
        info.sHotLine = getCommonStringByKey("HotLine");
        info.sServiceLink = getCommonStringByKey("ServiceLink");
        info.sManualFile = getCommonStringByKey("ManualFile");
        info.sVersion = getCommonStringByKey("Version");
        info.sAboutInfo = getCommonStringByKey("AboutInfo");
    }

    // Shows `text` in the modal alert window until the user closes it;
    // answers 0.
    static int alertModalMsg(const std::string& text);

    // The text of the key in the loaded language folder: the key itself when
    // the table lacks it, "" when no folder is loaded.
    std::string QVLocalizedString(const std::string& key) const;
    // Loads the folder of that code (none when it does not exist).
    void onLanguage(const std::string& code);
    void initDefaultLanguage() { onLanguage("en"); }
    // The code to use when the user chose none: "DefaultLanguage" when set,
    // else the user's first preferred language (or its language part) when
    // "LanguageData" offers it, else "en".
    std::string getDefaultLanguage() const;
    // Reloads the container's language (see setLanguageCodeSource) and
    // rebuilds the language list.
    void languageChanged() override;
    // Adds the entries of "LanguageData" (name|code|id;...) to the language
    // list; a malformed entry ends the reading, earlier entries stay, later
    // duplicates win, entries are never removed.
    void resetLanguageDictionary();
    void alertFunction();

    const std::map<std::int64_t, LanguageEntry>& languageDictionary() const { return languageDictionary_; }
    // The folder loaded now, "" when none.
    const std::string& bundle_Language() const { return languageFolder_; }

    // Where languageChanged() reads the current language code from (the
    // conference container's setting, wired by the application).
    static void setLanguageCodeSource(std::function<std::string()> source);

    // Parses a "LanguageData" text into `into` (the rules above).
    static void parseLanguageData(const std::string& text, std::map<std::int64_t, LanguageEntry>& into);

private:
    QVCommonString();

    std::map<std::int64_t, LanguageEntry> languageDictionary_;
    std::string languageFolder_;
    std::optional<platform::ui::StringsTable> table_;
};

}  // namespace app
