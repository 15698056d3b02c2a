// The kit's own texts (a button's title, a tool tip) by string-table key.
// The client's string table is a window controller itself, so it sits above
// the kit and hands the kit its lookup when it is linked in; without one a
// text shows as its key. Main thread only.
#pragma once

#include <functional>
#include <string>

namespace app::uiwidget {

using TextSource = std::function<std::string(const std::string& key)>;

void setTextSource(TextSource source);
std::string localizedText(const std::string& key);

}  // namespace app::uiwidget
