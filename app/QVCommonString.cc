/*
 * Looks up display texts by key in the table of the current language, and shows one-button modal
 * alerts labelled from the same table. The static getters go through a single instance, created on
 * first use and bound to the main thread. A language change asks the installed source for a code,
 * loads that language's table, then rebuilds the language dictionary from the table's own
 * LanguageData entry, so the load has to come first.
 */
#include "app/QVCommonString.h"

#include <QLabel>
#include <QPushButton>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "app/UIWidget/UIText.h"
#include "platform/paths/Paths.h"
#include "platform/runloop/MainThread.h"
#include "platform/ui/Application.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/Modal.h"
#include "platform/ui/ViewGeometry.h"

namespace app {

namespace {

// Created on first call and never destroyed, so it works during static initialisation and at exit.
// It holds an empty function until setLanguageCodeSource fills it.
std::function<std::string()>& languageCodeSource() {
    static auto* f = new std::function<std::string()>;
    return *f;
}

// Empty pieces are kept: "a;" gives "a" and "", and an empty string gives one empty piece.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = s.find(sep, start);
        out.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return out;
        start = at + 1;
    }
}

// The widget kit's texts are this table's, from the start of the program.
[[maybe_unused]] const bool kKitTexts = (uiwidget::setTextSource([](const std::string& key) {
                                             return QVCommonString::getCommonStringByKey(key);
                                         }),
                                         true);

}  // namespace

QVCommonString::QVCommonString() : QVWindowController("QVCommonString") {
    initDefaultLanguage();
    resetLanguageDictionary();
}

// Code run by the constructor must use QVLocalizedString, not the static getters: those would
// re-enter this static's initialisation, which is undefined behaviour.
QVCommonString& QVCommonString::instance() {
    QV_ASSERT_MAIN_THREAD();
    static QVCommonString* s_instance = new QVCommonString;
    return *s_instance;
}

std::string QVCommonString::getCommonStringByKey(const std::string& key) {
    return instance().QVLocalizedString(key);
}

std::string QVCommonString::getMessageStringByKey(const std::string& key) {
    return getCommonStringByKey(key);
}

// The custom flag wins over the ranges, which are tested from the top down: 300 gives
// Client_Error_300, 255 gives File_Error_255, and zero or a negative code falls to the last
// family.
std::string QVCommonString::errorKey(bool custom, std::int64_t code) {
    const char* family = custom         ? "Custom_Error_"
                         : code >= 4097 ? "Protocol_Error_"
                         : code >= 256  ? "Client_Error_"
                         : code >= 1    ? "File_Error_"
                                        : "Exeption_Error_";
    return family + std::to_string(code);
}

std::string QVCommonString::getErrorMsgStringByErrorCode(bool custom, std::int64_t code) {
    return getMessageStringByKey(errorKey(custom, code));
}

std::string QVCommonString::formatStringByKey(const std::string& key,
                                              const std::vector<platform::ui::FormatArg>& args) {
    return platform::ui::formatText(getCommonStringByKey(key), args);
}

// The two misses differ: without a table the result is empty, while an unknown key comes back as
// itself.
std::string QVCommonString::QVLocalizedString(const std::string& key) const {
    if (!table_) return "";
    auto it = table_->entries.find(key);
    return it == table_->entries.end() ? key : it->second;
}

void QVCommonString::onLanguage(const std::string& code) {
    QV_ASSERT_MAIN_THREAD();
    std::fprintf(stderr, "onLanguage:%s\n", code.c_str());
    languageFolder_ = platform::ui::languageFolder(code);
    // Dropped before loading, so a code without a folder leaves no table rather than the previous
    // language's texts.
    table_.reset();
    if (languageFolder_.empty()) return;
    auto t = platform::ui::readStringsFile(platform::paths::join(languageFolder_, "QVCommonString.strings"));
    if (!t) {
        // A folder without its table reads as an empty table: keys show.
        table_ = platform::ui::StringsTable{};
        return;
    }
    // A parse error is logged, but the table that was read is still installed.
    if (!t->error.empty())
        std::fprintf(stderr, "ui: %s/QVCommonString.strings: %s\n", code.c_str(), t->error.c_str());
    table_ = std::move(*t);
}

std::string QVCommonString::getDefaultLanguage() const {
    const std::string configured = QVLocalizedString("DefaultLanguage");
    // A missing entry returns its own key, hence the comparison with the key as well as with
    // empty.
    if (!configured.empty() && configured != "DefaultLanguage") return configured;
    const std::vector<std::string> preferred = platform::ui::preferredLanguages();
    if (!preferred.empty() && !preferred.front().empty()) {
        const std::string languageData = QVLocalizedString("LanguageData");
        const std::string& first = preferred.front();
        if (languageData.find(first) != std::string::npos) return first;
        // "de-DE" from the system, "de" in the table.
        const std::string language = first.substr(0, first.find('-'));
        // The bars tie the match to a whole middle field of LanguageData, since a short code like
        // "de" could also occur inside a language name. Without a hyphen, language equals first,
        // which was already tried above.
        if (language != first && !language.empty() &&
            languageData.find("|" + language + "|") != std::string::npos)
            return language;
    }
    return "en";
}

void QVCommonString::languageChanged() {
    QVWindowController::languageChanged();
    onLanguage(languageCodeSource() ? languageCodeSource()() : "en");
    resetLanguageDictionary();
}

// Pieces look like name|code|id: "English|en|1" is stored under 1 with the code first, then the
// name. The first piece without exactly three fields ends the parse and earlier entries stay, so a
// trailing ";" does no harm.
void QVCommonString::parseLanguageData(const std::string& text, std::map<std::int64_t, LanguageEntry>& into) {
    for (const std::string& piece : split(text, ';')) {
        const std::vector<std::string> fields = split(piece, '|');
        if (fields.size() != 3) return;
        // strtoll sets errno on overflow but does not clear it on success, so a stale ERANGE would
        // turn a good id into 0.
        errno = 0;
        char* end = nullptr;
        const long long id = std::strtoll(fields[2].c_str(), &end, 10);
        // A non-number id reads as 0, as an integer value of text does.
        into[errno == ERANGE ? 0 : id] = LanguageEntry{fields[1], fields[0]};
    }
}

void QVCommonString::resetLanguageDictionary() {
    parseLanguageData(QVLocalizedString("LanguageData"), languageDictionary_);
}

void QVCommonString::setLanguageCodeSource(std::function<std::string()> source) {
    languageCodeSource() = std::move(source);
}

int QVCommonString::alertModalMsg(const std::string& text) {
    QVCommonString& self = instance();
    QWidget* alert = self.window();
    auto* ok = self.outlet<QPushButton>("_btn_Ok");
    auto* label = self.outlet<QLabel>("_lab_Msg");
    if (!alert || !ok || !label) {
        std::fprintf(stderr, "ui: the alert window of QVCommonString.ui is incomplete\n");
        return 0;
    }
    ok->setText(QString::fromStdString(getCommonStringByKey("Common_String_Ok")));
    // The button is reused by every alert; without this, connections would pile up and one click
    // would stop the modal run several times.
    ok->disconnect();
    QObject::connect(ok, &QPushButton::clicked, ok, [] { instance().alertFunction(); });
    label->setTextFormat(Qt::PlainText);
    // Without wrapping, adjustSize below measures the text's full line width, which then sets the
    // window's width.
    label->setWordWrap(false);
    label->setText(QString::fromStdString(text));
    label->adjustSize();
    // The window takes the label's width (plus the label's own margins).
    alert->resize(label->width() + 2 * label->x(), alert->height());
    // Centred after the resize, as it needs the new width: a label 200 wide at x 20 makes the
    // window 240, and a button 80 wide lands at 80.
    ok->move((alert->width() - ok->width()) / 2, ok->y());
    alert->setWindowTitle(QString::fromStdString(getCommonStringByKey("ProductName")));
    platform::ui::runModalForWindow(alert);
    return 0;
}

void QVCommonString::alertFunction() {
    platform::ui::stopModal();
}

}  // namespace app
