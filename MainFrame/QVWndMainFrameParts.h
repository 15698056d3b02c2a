// What the meeting window's sources share (QVWndMainFrameCtrl.cc, its
// window state and full screen, its room event hub): the text of a key and
// the room's data. Main thread only.
#pragma once

#include <QString>
#include <string>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "app/QVCommonString.h"

namespace mainframe::parts {

inline std::string text(const std::string& key) {
    return app::QVCommonString::getCommonStringByKey(key);
}

inline QString q(const std::string& s) {
    return QString::fromStdString(s);
}

inline ConfDataContainerAdaptor* container() {
    return ConfDataContainerAdaptor::getInstance();
}

}  // namespace mainframe::parts
