// The update prompt of the login and start-up windows: an alert sheet that
// offers the store link, a web download and, unless the update is
// mandatory, to update later; buttons answer 1000, 1001, 1002 in the order
// added.
//
// Links come from the update server: only http and https links are offered
// (others are dropped with a log line), a store link is recognised by the
// prefix the product configuration names ("AppStoreLinkPrefix"; none by
// default, as this desktop has no store), and the host of the link behind
// the first button is shown. What the windows do after a link was opened
// and on "later" is theirs (the callbacks). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Modal.h"

class QWidget;

namespace platform::ui {
class Alert;
}

namespace app::login {

class QVUpdatePrompt {
public:
    // The four properties the windows keep for the prompt.
    bool isMustUpdate = false;
    std::vector<std::string> lsDownloadUrl;
    int64_t appStoreLinkIndex = -1;
    int64_t webLinkIndex = -1;

    // Steps 1 to 3: the links that may be opened, the store and web indexes.
    void prepare(bool mustUpdate, const std::vector<std::string>& links, const std::string& storePrefix);
    // The keys of the buttons, in the order they are added.
    std::vector<std::string> buttonKeys() const;
    // The link a button code opens, "" when the code means "later".
    std::string linkForCode(int code) const;

    // Shows the sheet on `window` and hands the answer on: `opened(must)`
    // after a link was opened, `later()` otherwise.
    void show(QWidget* window, bool mustUpdate, const std::string& version,
              const std::vector<std::string>& links, const std::string& storePrefix,
              std::function<void(bool mustUpdate)> opened, std::function<void()> later,
              platform::ui::SheetPositioner positioner = {});
    // The alert on screen (tests press its buttons).
    platform::ui::Alert* alert() const { return alert_.get(); }

    // onUpdateReturn:returnCode:contextInfo:
    void onUpdateReturn(int code);

    // The host of an http(s) link, "" otherwise.
    static std::string linkHost(const std::string& link);

private:
    std::shared_ptr<platform::ui::Alert> alert_;
    std::function<void(bool)> opened_;
    std::function<void()> later_;
};

}  // namespace app::login
