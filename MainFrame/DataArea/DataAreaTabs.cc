/*
 * Binds the data area's three tab makers to the create functions of the real controllers; the
 * media-share tab is made without audio or video arguments, so it falls back to its bridge
 * versions.
 */
#include "MainFrame/DataArea/QVViewMediaShareCtrl.h"
#include "MainFrame/DataArea/QVViewMeetingDataAreaCtrl.h"
#include "MainFrame/DataArea/QVViewVNCCtrl.h"
#include "MainFrame/DataArea/QVViewWhiteBoardCtrl.h"

namespace mainframe {

DataAreaTabMakers defaultDataAreaTabMakers() {
    DataAreaTabMakers m;
    m.whiteBoard = [](QWidget* parent, std::weak_ptr<DataAreaBoards> boards) {
        return QVViewWhiteBoardCtrl::create(parent, std::move(boards));
    };
    m.vnc = [](QWidget* parent) { return QVViewVNCCtrl::create(parent); };
    m.mediaShare = [](QWidget* parent) { return QVViewMediaShareCtrl::create(parent); };
    return m;
}

}  // namespace mainframe
