/*
 * Filters the offered links, works out which button opens which link, and runs the alert sheet
 * that asks the user. prepare fills the link list and two indexes; buttonKeys and linkForCode both
 * read them and must agree on the button order, so prepare has to run first. show ties these
 * together, and the sheet's answer comes back through onUpdateReturn, which ends in one of the two
 * stored callbacks.
 */
#include "app/Login/QVUpdatePrompt.h"

#include <cstdio>

#include "Adaptor/MeetingCoreAdaptor/QVLogAdaptor.h"
#include "app/QVCommonString.h"
#include "app/UIWidget/SheetAlerts.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Workspace.h"

namespace app::login {

namespace {

bool isWebLink(const std::string& link) {
    const std::string scheme = platform::ui::urlScheme(link);
    return (scheme == "https" || scheme == "http") && !QVUpdatePrompt::linkHost(link).empty();
}

}  // namespace

std::string QVUpdatePrompt::linkHost(const std::string& link) {
    const std::string scheme = platform::ui::urlScheme(link);
    if (scheme != "https" && scheme != "http") return "";
    const std::size_t start = scheme.size() + 3;
    if (link.compare(scheme.size(), 3, "://") != 0) return "";
    // The authority ends at the first slash, question mark or hash, or at the end of the link.
    std::size_t end = link.find_first_of("/?#", start);
    std::string authority = link.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (const auto at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
    // A bracketed IPv6 address has colons of its own, so only other authorities are cut at the
    // first colon.
    if (!authority.empty() && authority[0] != '[') {
        if (const auto colon = authority.find(':'); colon != std::string::npos) authority.resize(colon);
    }
    return authority;
}

void QVUpdatePrompt::prepare(bool mustUpdate, const std::vector<std::string>& links,
                             const std::string& storePrefix) {
    isMustUpdate = mustUpdate;
    lsDownloadUrl.clear();
    for (const std::string& l : links) {
        if (isWebLink(l))
            lsDownloadUrl.push_back(l);
        else
            QVLogAdaptor::Trace("update: a download link that is not http(s) was dropped");
    }
    // Index -1 means there is no such link. The web link starts as the first one and moves to the
    // second only if the store link holds the first place: store then web gives 0 and 1, web then
    // store gives 1 and 0.
    appStoreLinkIndex = -1;
    webLinkIndex = 0;
    for (std::size_t i = 0; i < lsDownloadUrl.size() && !storePrefix.empty(); ++i) {
        if (lsDownloadUrl[i].rfind(storePrefix, 0) == 0) {
            appStoreLinkIndex = static_cast<int64_t>(i);
            if (webLinkIndex == appStoreLinkIndex) ++webLinkIndex;
            break;
        }
    }
    // Covers an empty list and a list whose only link is the store's, where the web index has
    // moved to 1.
    if (webLinkIndex >= static_cast<int64_t>(lsDownloadUrl.size())) webLinkIndex = -1;
}

// linkForCode relies on this order: store, web, later, with absent ones left out so that the
// following buttons move up.
std::vector<std::string> QVUpdatePrompt::buttonKeys() const {
    std::vector<std::string> keys;
    if (appStoreLinkIndex != -1) keys.push_back("updateMsg_DownloadFromAppStore");
    if (webLinkIndex != -1) keys.push_back("updateMsg_DownloadClientFromWeb");
    if (!isMustUpdate) keys.push_back("updateMsg_UpdateLater");
    return keys;
}

// With both links, 1000 is the store, 1001 the web and 1002 later; with the web link alone, 1000
// is the web and 1001 later. A code that matches no link answers "", which onUpdateReturn treats
// as later.
std::string QVUpdatePrompt::linkForCode(int code) const {
    const bool store = appStoreLinkIndex != -1;
    const bool web = webLinkIndex != -1;
    // The store link opens unchanged: this desktop has no store program to
    // hand it to, and the web page of the store serves as well.
    if (code == platform::ui::kAlertFirstButtonReturn && store) return lsDownloadUrl[appStoreLinkIndex];
    if ((code == platform::ui::kAlertFirstButtonReturn && !store && web) ||
        (code == platform::ui::kAlertSecondButtonReturn && store && web))
        return lsDownloadUrl[webLinkIndex];
    return "";
}

void QVUpdatePrompt::show(QWidget* window, bool mustUpdate, const std::string& version,
                          const std::vector<std::string>& links, const std::string& storePrefix,
                          std::function<void(bool)> opened, std::function<void()> later,
                          platform::ui::SheetPositioner positioner) {
    // Must come before the buttons and the informative text, which are built from the indexes set
    // here.
    prepare(mustUpdate, links, storePrefix);
    opened_ = std::move(opened);
    later_ = std::move(later);
    alert_ = std::make_shared<platform::ui::Alert>();
    for (const std::string& key : buttonKeys())
        alert_->addButtonWithTitle(QVCommonString::getCommonStringByKey(key));
    alert_->setMessageText(QVCommonString::getCommonStringByKey("updateMsg_ClientVersion") + " " + version);
    std::string info = QVCommonString::getCommonStringByKey(isMustUpdate ? "updateMsg_MustUpdateClient"
                                                                         : "updateMsg_CanUpdateClient");
    const std::string first = linkForCode(platform::ui::kAlertFirstButtonReturn);
    if (!first.empty())
        info += "\n" + QVCommonString::formatStringByKey("updateMsg_DownloadFrom", {linkHost(first)});
    alert_->setInformativeText(info);
    alert_->setAlertStyle(platform::ui::Alert::Style::Warning);
    // The handler captures this, so the prompt has to outlive the sheet.
    uiwidget::beginAlertSheet(
        alert_, window, [this](int code) { onUpdateReturn(code); }, std::move(positioner));
}

void QVUpdatePrompt::onUpdateReturn(int code) {
    const std::string link = linkForCode(code);
    if (!link.empty()) {
        const bool ok = platform::ui::openURL(link);
        if (!ok) QVLogAdaptor::Trace("update: the download link could not be opened");
        // A mandatory update ends the window's road whether or not the
        // browser came up; an optional one goes on as "later" when it did not.
        if (ok || isMustUpdate) {
            if (opened_) opened_(isMustUpdate);
            return;
        }
    }
    // Reached by the later button and by an optional update whose link could not be opened.
    if (later_) later_();
}

}  // namespace app::login
