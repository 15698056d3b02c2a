/*
 * Joins the data area and the core whiteboard bridge in both directions. Calls from the area go
 * through BridgeBoards to the adaptor, and the board set's messages come back through
 * ViewDelegate, which converts C strings and size pointers for the area. The link starts with
 * create, which hands the delegate over.
 */
#include "MainFrame/DataArea/DataAreaWhiteBoard.h"

#include "Adaptor/WhiteBoardAdaptor/MultiWhiteBoardAdaptor.h"
#include "Adaptor/WhiteBoardAdaptor/WBViewProtocol.h"
#include "MainFrame/DataArea/QVViewMeetingDataAreaCtrl.h"

namespace mainframe {

namespace {

// The board set's view messages, handed to the data area while it lives.
class ViewDelegate : public MultiWBViewProtocol {
public:
    // The area holds the boards strongly, so this link back is weak and does not prolong the
    // area's life. Once the area is gone, GetWndHandle answers null and AddWB false.
    explicit ViewDelegate(std::weak_ptr<QVViewMeetingDataAreaCtrl> area) : area_(std::move(area)) {}
    void SetCurPage(uint64_t id, int page) override {
        if (auto a = area_.lock()) a->SetCurPage(id, page);
    }
    void* GetWndHandle(uint64_t id) override {
        auto a = area_.lock();
        return a ? static_cast<void*>(a->GetWndHandle(id)) : nullptr;
    }
    void ClearWB() override {
        if (auto a = area_.lock()) a->ClearWB();
    }
    void ActiveWB(uint64_t id) override {
        if (auto a = area_.lock()) a->ActiveWB(id);
    }
    void CloseWB(uint64_t id) override {
        if (auto a = area_.lock()) a->CloseWB(id);
    }
    bool AddWB(uint64_t id, char const* name, int docType) override {
        auto a = area_.lock();
        return a && a->AddWB(id, name ? name : "", docType);
    }
    uint32_t MessageBox(char const*, uint32_t) override { return 0; }
    void OnUpdateViewBkColor(uint64_t id, int colour) override {
        if (auto a = area_.lock()) a->OnUpdateViewBkColor(id, colour);
    }
    void InitView(uint64_t id, int total, int page, int zoom, int* w, int* h, char const* message,
                  int progress, int colour) override {
        auto a = area_.lock();
        if (!a) return;
        // A null size pointer reads as 0 and is not written back. If the area is gone, the
        // function has already returned and the caller's sizes keep their values.
        int width = w ? *w : 0, height = h ? *h : 0;
        a->InitView(id, total, page, zoom, width, height, message ? message : "", progress, colour);
        if (w) *w = width;
        if (h) *h = height;
    }

private:
    std::weak_ptr<QVViewMeetingDataAreaCtrl> area_;
};

class BridgeBoards : public DataAreaBoards {
public:
    bool create(const std::weak_ptr<QVViewMeetingDataAreaCtrl>& area) override {
        // The adaptor answers with a number, of which 0 means that no board set was made; the data
        // area then asks again at later room events.
        return a_.create(std::make_shared<ViewDelegate>(area)) != 0;
    }
    void setActiveWB(uint64_t id) override { a_.adaptor_MultiWBControllerOcAdaptor()->setActiveWB(id); }
    void setCurZoom(uint64_t id, int32_t zoom) override {
        a_.adaptor_MultiWBControllerOcAdaptor()->setCurZoom(id, zoom);
    }
    void setViewBkColor(uint64_t id, int32_t c) override {
        a_.adaptor_MultiWBControllerOcAdaptor()->setViewBkColor(id, c);
    }
    void setCurPage(uint64_t id, int32_t page) override {
        a_.adaptor_MultiWBControllerOcAdaptor()->setCurPage(id, page);
    }
    void close(uint64_t id) override { a_.close(id); }

private:
    MultiWhiteBoardAdaptor a_;
};

}  // namespace

std::shared_ptr<DataAreaBoards> makeBridgeBoards() {
    return std::make_shared<BridgeBoards>();
}

}  // namespace mainframe
