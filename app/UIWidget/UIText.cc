/*
 * Passes text keys through a replaceable function, held in a static built on first use and never
 * destroyed.
 */
#include "app/UIWidget/UIText.h"

namespace app::uiwidget {
namespace {

TextSource& source() {
    static auto* s = new TextSource;
    return *s;
}

}  // namespace

void setTextSource(TextSource s) {
    source() = std::move(s);
}

std::string localizedText(const std::string& key) {
    return source() ? source()(key) : key;
}

}  // namespace app::uiwidget
