// The whiteboard tab: one board of the room. Its top strip holds the page,
// zoom and background-colour pop-ups; its bottom area is where the
// whiteboard component places the board's page view. Menu choices go to the
// board through the whiteboard bridge; the component reports the page
// count, current page and colour back through the data area. Main thread
// only.
#pragma once

#include <cstdint>
#include <memory>

#include "MainFrame/DataArea/DataAreaBoards.h"
#include "MainFrame/DataArea/QVViewMeetingDataItemCtrl.h"

class QComboBox;

namespace mainframe {

class QVViewWhiteBoardCtrl : public QVViewMeetingDataItemCtrl {
public:
    static std::shared_ptr<QVViewWhiteBoardCtrl> create(QWidget* parent,
                                                        std::weak_ptr<DataAreaBoards> boards = {});
    QVViewWhiteBoardCtrl(QWidget* view, std::weak_ptr<DataAreaBoards> boards);

    void initData() override;
    void viewDidLoad() override;
    void initPopBtnMenu();
    void SetCurPage(int page) override;
    void OnUpdateViewBkColor(int colour) override;
    void InitView(uint64_t boardID, int totalPages, int page, int zoom, int& width, int& height,
                  const std::string& message, int progress, int colour) override;
    void languageChanged() override;
    void viewDidResize() override;
    void onItemClosed() override;
    QWidget* boardParent() override { return view_BottomArea; }

    // Menu actions: the chosen item's index in its pop-up.
    void whenScaleMenuChanged(int index);
    void whenBackGroundColorMenuChanged(int index);
    void whenPageMenuChanged(int index);

    QWidget* view_TopArea = nullptr;
    QComboBox* popBtn_Page = nullptr;
    QComboBox* popBtn_Scale = nullptr;
    QComboBox* popBtn_BackgroundColor = nullptr;
    QWidget* view_BottomArea = nullptr;
    std::weak_ptr<DataAreaBoards> adaptor_MultiWhiteBoard;
    uint64_t int_Scale = 100;
    uint64_t int_BackgroundColor = 1;
};

}  // namespace mainframe
