/*
 * Turns one split command line into calls on the whiteboard component. Run finds the handler in
 * kRows; the handler resolves its board through NeedSet, NeedDocument and BoardOf, then works
 * through the bridge wrapper or directly on the set's controller. A handler that fails leaves its
 * reason in the caller's string and returns false. One static view holds the wrapper pointer for
 * all commands, so Started must have stored a wrapper before a handler can reach a board. View
 * callbacks and notification codes come out as printed lines.
 */
#include "tools/driver/WBBoardOps.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "MultiWhiteBoard/IWMultiWhiteBoardImp.h"
#include "MultiWhiteBoard/MultiWBController.h"
#include "MultiWhiteBoard/MultiWBViewProtocol.h"
#include "MultiWhiteBoard/WBController.h"
#include "MultiWhiteBoard/WBObject.h"
#include "MultiWhiteBoard/WBPage.h"
#include "MultiWhiteBoard/WBTool.h"
#include "framecore/zarivuve/WUtf8.h"
#include "tools/driver/DriverOutput.h"

namespace qvdriver::wbops {

namespace {

// The words of one command line as the board side sees them.
struct Call {
    // The references point at the caller's words, line and reason, so a Call must not outlive the
    // Run that built it.
    IWMultiWhiteBoard* wb;
    std::vector<std::string> const& w;
    std::string const& line;
    std::string& why;
    size_t n() const { return w.size(); }
    bool Usage() {
        why = "usage: see the command list";
        return false;
    }
    // Returns false after storing the reason, so a handler can refuse and leave in one statement.
    bool Refuse(std::string reason) {
        why = std::move(reason);
        return false;
    }
};

// Takes decimal digits only, so a sign, a space or an empty word fails. The limit of ten
// characters keeps the 64-bit sum from overflowing: 4294967295 passes, 4294967296 fails the range
// test, and an eleven-digit word fails even with leading zeros. On failure out keeps its old
// value.
bool Number(std::string const& text, uint32_t& out) {
    if (text.empty() || text.size() > 10) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > 0xFFFFFFFFull) return false;
    out = static_cast<uint32_t>(v);
    return true;
}

// Keeps empty parts: "1,2," gives three parts, the last one empty, and an empty text gives one
// empty part. Point relies on this when it counts the parts.
std::vector<std::string> Split(std::string const& text, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(sep, start);
        out.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return out;
        start = at + 1;
    }
}

// The text after the first `n` words.
std::string After(std::string const& line, size_t n) {
    // Each round skips the spaces before a word and then the word itself, so a run of spaces
    // counts as one gap, while spaces inside the rest survive: with n = 1, "wb-open my pics" gives
    // "my pics". A line with too few words gives an empty string.
    size_t at = 0;
    for (size_t i = 0; i < n; ++i) {
        at = line.find_first_not_of(' ', at);
        if (at == std::string::npos) return {};
        at = line.find(' ', at);
        if (at == std::string::npos) return {};
    }
    at = line.find_first_not_of(' ', at);
    return at == std::string::npos ? std::string() : line.substr(at);
}

namespace fs = std::filesystem;

// The type of uint64_t differs between platforms; the cast makes it match %llu on each of them.
unsigned long long U(uint64_t v) {
    return static_cast<unsigned long long>(v);
}

// The meeting window's side of the board set, as lines.
class DriverWBView : public MultiWBViewProtocol {
public:
    // The set controller the whiteboard wrapper holds, null before wb-start.
    IWMultiWBController* Controller() const {
        return m_pAdaptor ? static_cast<IWMultiWBController*>(
                                m_pAdaptor->adaptor_MultiWBControllerOcAdaptor()->vptr_IMultiWBController())
                          : nullptr;
    }
    MultiWhiteBoardAdaptor* Wrapper() const { return m_pAdaptor; }
    void SetWrapper(MultiWhiteBoardAdaptor* adaptor) { m_pAdaptor = adaptor; }

    void Enable(int8_t a, int8_t b, int8_t c) override { Print("WB.Enable(%d,%d,%d)", a, b, c); }
    void SetCurPage(uint64_t id, int page) override { Print("WB.SetCurPage(%llu,%d)", U(id), page); }
    void SetMessage(uint64_t id, char const* text) override {
        if (text && *text) Print("WB.SetMessage(%llu,%s)", U(id), Text(text).c_str());
    }
    void SetProgress(uint64_t id, int percent) override {
        // A repeat of the last percentage is not printed. The start value -1 lets a first 0
        // through.
        if (percent != m_nLastProgress) Print("WB.SetProgress(%llu,%d)", U(id), percent);
        m_nLastProgress = percent;
    }
    // There is no window here, so the view's own address goes out as a handle that is not null.
    void* GetWndHandle(uint64_t) override { return this; }
    void ClearWB() override { Print("WB.ClearWB()"); }
    void ActiveWB(uint64_t id) override { Print("WB.ActiveWB(%llu)", U(id)); }
    void CloseWB(uint64_t id) override { Print("WB.CloseWB(%llu)", U(id)); }
    bool AddWB(uint64_t id, char const* name, int docType) override {
        Print("WB.AddWB(%llu,%s,%d)", U(id), Text(name ? name : "").c_str(), docType);
        return true;
    }
    // Answers 0 at once, so a message from the component never holds up the run waiting for a
    // user.
    uint32_t MessageBox(char const* text, uint32_t) override {
        Print("WB.MessageBox(%s)", Text(text ? text : "").c_str());
        return 0;
    }
    void OnUpdateViewBkColor(uint64_t id, int colour) override {
        Print("WB.OnUpdateViewBkColor(%llu,%d)", U(id), colour);
    }
    void InitView(uint64_t id, int total, int page, int zoom, int* w, int* h, char const*, int,
                  int) override {
        // The width and height come by pointer but are only read; a null one prints as 0.
        Print("WB.InitView(%llu,%d,%d,%d,%dx%d)", U(id), total, page, zoom, w ? *w : 0, h ? *h : 0);
    }

private:
    // Borrowed: whoever calls Started owns the wrapper and must keep it alive while commands run.
    MultiWhiteBoardAdaptor* m_pAdaptor = nullptr;
    int m_nLastProgress = -1;
};

// The component keeps the delegate for the process, as the wrapper does.
std::shared_ptr<DriverWBView>& TheView() {
    static auto view = std::make_shared<DriverWBView>();
    return view;
}

DriverWBView& View() {
    return *TheView();
}

// Gives null both for a null pointer and for another implementation of the interface, so callers
// need only one test.
CMultiWhiteBoard* Component(IWMultiWhiteBoard* wb) {
    return dynamic_cast<CMultiWhiteBoard*>(wb);
}

// The controller behind the wrapper shows whether the set was started, but the one handed out is
// the component's own. set is written only on success.
bool NeedSet(Call& k, CMultiWBController*& set) {
    CMultiWhiteBoard* wb = Component(k.wb);
    if (!wb) return k.Refuse("no whiteboard in this room");
    if (!View().Controller()) return k.Refuse("the board set is not started (wb-start)");
    set = &wb->Controller();
    return true;
}

// Changes need the shared document: the server refuses them before it.
bool NeedDocument(Call& k, CMultiWBController*& set) {
    if (!NeedSet(k, set)) return false;
    if (!set->IsDocReceived()) return k.Refuse("the board set has not received the shared document yet");
    return true;
}

// Resolves the board word of a command: "active" becomes the set's active id, and anything else
// must be a number. An id without a controller is refused, so after success set, id and board are
// all usable and the handlers need no null tests of their own.
bool BoardOf(Call& k, std::string const& word, CMultiWBController*& set, uint32_t& id,
             CWBController*& board) {
    if (!NeedDocument(k, set)) return false;
    if (word == "active") {
        id = set->GetActiveWBID();
    } else if (!Number(word, id)) {
        return k.Refuse("not a board: " + word);
    }
    board = set->GetWBController(id);
    if (!board) return k.Refuse("no board " + word);
    return true;
}

// Needs exactly two unsigned numbers: "10,20" passes, while "10", "10,20,30" and "10,-5" fail.
bool Point(std::string const& text, tagPOINT& p) {
    auto parts = Split(text, ',');
    uint32_t x = 0, y = 0;
    if (parts.size() != 2 || !Number(parts[0], x) || !Number(parts[1], y)) return false;
    p = tagPOINT{static_cast<int32_t>(x), static_cast<int32_t>(y)};
    return true;
}

// A page point as the view would give it.
tagPOINT ToDevice(CWBController* board, tagPOINT p) {
    // Mouse input follows the board's scale, so page units are multiplied by it first: at 150/100
    // the point 10,20 becomes 15,30. The product is taken in 64 bits so that it cannot overflow
    // before the division, which drops fractions. A zero denominator would divide by zero, so the
    // point is then returned unscaled.
    WBSETTING& s = board->GetSetting();
    if (s.nScaleDen == 0) return p;
    return tagPOINT{static_cast<int32_t>(int64_t(p.x) * s.nScaleNum / s.nScaleDen),
                    static_cast<int32_t>(int64_t(p.y) * s.nScaleNum / s.nScaleDen)};
}

int8_t OnNotifyCode(uint32_t, uint64_t code, int64_t, uint32_t, uint64_t) {
    Print("WB.OnNotify(%llu)", U(code));
    return 1;
}

bool Open(Call& k) {
    CMultiWBController* set = nullptr;
    if (!NeedDocument(k, set)) return false;
    const std::string path = After(k.line, 1);
    std::string absolute;
    // An empty path is passed on empty and not made absolute, which would turn it into the working
    // folder.
    if (!path.empty()) {
        std::error_code ec;
        absolute = fs::absolute(path, ec).string();
    }
    const uint64_t id = View().Wrapper()->open(absolute);
    // Both 0 and all bits set count as no board, here and in OpenItem.
    if (id == 0 || id == ~uint64_t{0}) return k.Refuse("no board was opened");
    Print("driver: wb %llu", U(id));
    return true;
}

struct ToolName {
    char const* name;
    WB_DRAW_TOOLS tool;
};
// The tool words a command may use. A word that is not listed leaves WBTOOL_NONE in Draw, which
// refuses it.
constexpr ToolName kTools[] = {
    {"line", WBTOOL_LINE},       {"arrow", WBTOOL_ARROW},
    {"pencil", WBTOOL_PENCIL},   {"highlighter", WBTOOL_MASKPENCIL},
    {"rect", WBTOOL_RECT},       {"roundrect", WBTOOL_ROUNDRECT},
    {"ellipse", WBTOOL_ELLIPSE}, {"hand", WBTOOL_HAND},
};

// wb-draw <board> <tool> x,y x,y ...: presses at the first point, moves
// through the others and lets go at the last. The points are the board's
// own page units, y up from the page's bottom edge as the page view has
// them (the shared document carries them top-down).
bool Draw(Call& k) {
    // Five words are the command, the board, the tool and two points, so the list below has
    // separate first and last entries.
    if (k.n() < 5) return k.Usage();
    CMultiWBController* set = nullptr;
    CWBController* board = nullptr;
    uint32_t id = 0;
    if (!BoardOf(k, k.w[1], set, id, board)) return false;
    WB_DRAW_TOOLS tool = WBTOOL_NONE;
    for (auto const& t : kTools)
        if (k.w[2] == t.name) tool = t.tool;
    if (tool == WBTOOL_NONE) return k.Refuse("no tool " + k.w[2]);
    // All points are parsed before the tool is chosen, so a bad one is refused while the board is
    // still untouched.
    std::vector<tagPOINT> points;
    for (size_t i = 3; i < k.n(); ++i) {
        tagPOINT p;
        if (!Point(k.w[i], p)) return k.Refuse("not a point: " + k.w[i]);
        points.push_back(ToDevice(board, p));
    }
    set->OnClickedWBTool(id, tool);
    // With points A, B and C the button goes down at A, the mouse moves to B and C, and the button
    // comes up at C. The last point thus gets both a move and the release, and the stroke reaches
    // it before it ends.
    set->OnLButtonDown(id, points.front());
    for (size_t i = 1; i < points.size(); ++i) set->OnMouseMove(id, points[i]);
    set->OnLButtonUp(id, points.back());
    return true;
}

// wb-text <board> x0,y0 x1,y1 <text>
bool PlaceText(Call& k) {
    if (k.n() < 5) return k.Usage();
    CMultiWBController* set = nullptr;
    CWBController* board = nullptr;
    uint32_t id = 0;
    if (!BoardOf(k, k.w[1], set, id, board)) return false;
    tagPOINT a, b;
    if (!Point(k.w[2], a) || !Point(k.w[3], b)) return k.Usage();
    // Checked before the object is created, so a refusal leaves no object behind.
    CWBPage* page = board->GetDoc().GetPage(board->GetCurPage());
    if (!page) return k.Refuse("the board has no page");
    CWBObject* o = CreateWBObject(NewWBObjectID(), WBOBJ_TEXT);
    o->SetRect(tagRECT{a.x, a.y, b.x, b.y});
    // Font and colour are the board's current ones; the command has no words for them.
    tagLOGFONTA font{};
    board->GetLogFont(font);
    o->SetFont(font);
    o->SetTextColor(board->GetTextColor());
    o->SetText(After(k.line, 4).c_str());
    // The object is put on the page directly, without a tool, so the steps that follow an edit are
    // done by hand: the parser is told of the new object, and then the view redraws the area the
    // object reports.
    page->AddObject(o);
    set->Parser().OnAddObject(id, board->GetCurPage(), o);
    tagRECT r;
    o->GetUpdateRect(r);
    board->UpdateWBView(r);
    return true;
}

// wb-picture <board> x,y <path>: the picture tool.
bool Picture(Call& k) {
    if (k.n() < 4) return k.Usage();
    CMultiWBController* set = nullptr;
    CWBController* board = nullptr;
    uint32_t id = 0;
    if (!BoardOf(k, k.w[1], set, id, board)) return false;
    tagPOINT at;
    if (!Point(k.w[2], at)) return k.Usage();
    std::error_code ec;
    const std::string path = fs::absolute(After(k.line, 3), ec).string();
    // Choosing the picture tool should make it the board's current tool; the cast then reaches
    // CreatePicObject without mouse input. If another tool is current, the cast gives null and the
    // command is refused.
    set->OnClickedWBTool(id, WBTOOL_PICFILE);
    auto* tool = dynamic_cast<CPicFileTool*>(board->GetCurrentTool());
    if (!tool || !tool->CreatePicObject(path.c_str(), 1, at)) return k.Refuse("the picture was refused");
    return true;
}

// wb-erase <board> <object id>
bool Erase(Call& k) {
    if (k.n() != 3) return k.Usage();
    CMultiWBController* set = nullptr;
    CWBController* board = nullptr;
    uint32_t id = 0, objectId = 0;
    if (!BoardOf(k, k.w[1], set, id, board)) return false;
    if (!Number(k.w[2], objectId)) return k.Usage();
    const int pageNo = board->GetCurPage();
    CWBPage* page = board->GetDoc().GetPage(pageNo);
    // Objects are looked up on the current page only, so an id from another page is refused until
    // that page is turned to.
    CWBObject* o = page ? page->GetObject(objectId) : nullptr;
    if (!o) return k.Refuse("no object " + k.w[2] + " on the current page");
    // The parser takes the object itself, so it is told while the object is still on the page. The
    // removal after it needs only the page and the id; in the other order the pointer might no
    // longer be good.
    set->Parser().OnRemoveObject(id, pageNo, o);
    board->OnNetDelObject(pageNo, objectId);
    return true;
}

// "<name> <board> <number>": the number goes to the board through the view's adaptor, as a click would.
bool SetNumber(Call& k, void (MultiWBControllerOcAdaptor::*setter)(uint64_t, int32_t)) {
    uint32_t n = 0;
    CMultiWBController* set = nullptr;
    CWBController* board = nullptr;
    uint32_t id = 0;
    // The number is parsed before the board is looked up, so a bad number gets the usage answer
    // whatever the board word says.
    if (k.n() != 3 || !Number(k.w[2], n)) return k.Usage();
    if (!BoardOf(k, k.w[1], set, id, board)) return false;
    (View().Wrapper()->adaptor_MultiWBControllerOcAdaptor().get()->*setter)(id, static_cast<int32_t>(n));
    return true;
}

bool Page(Call& k) {
    return SetNumber(k, &MultiWBControllerOcAdaptor::setCurPage);
}

bool Zoom(Call& k) {
    return SetNumber(k, &MultiWBControllerOcAdaptor::setCurZoom);
}

bool Close(Call& k) {
    CMultiWBController* set = nullptr;
    CWBController* board = nullptr;
    uint32_t id = 0;
    if (k.n() != 2) return k.Usage();
    if (!BoardOf(k, k.w[1], set, id, board)) return false;
    // BoardOf has confirmed that the board exists; the wrapper needs only its id.
    View().Wrapper()->close(id);
    return true;
}

bool Save(Call& k) {
    CMultiWBController* set = nullptr;
    CWBController* board = nullptr;
    uint32_t id = 0;
    if (k.n() < 3) return k.Usage();
    if (!BoardOf(k, k.w[1], set, id, board)) return false;
    const int64_t hr = View().Wrapper()->save(id, 1, After(k.line, 2));
    // Zero and above count as saved. Refuse is reached only for a negative result, and its false
    // becomes the answer.
    return hr >= 0 || k.Refuse("not saved");
}

// Every board, and with "objects" the objects of its current page as they
// would be written to the shared document.
bool Boards(Call& k) {
    CMultiWBController* set = nullptr;
    // Listing asks only for a started set, so it also works while the shared document is still
    // awaited.
    if (!NeedSet(k, set)) return false;
    const bool objects = k.n() > 1 && k.w[1] == "objects";
    const auto ids = set->GetWBIDs();
    Print("driver: wb-boards %zu active=%u", ids.size(), set->GetActiveWBID());
    for (uint32_t id : ids) {
        CWBController* b = set->GetWBController(id);
        Print("driver: wb-board %u name=%s pages=%d page=%d type=%d", id, Text(b->GetName()).c_str(),
              b->GetTotalPage(), b->GetCurPage(), b->GetWBDocType());
        // Pages are numbered from 1. With "objects", the objects of each page found are listed
        // after that page's line.
        for (int n = 1; n <= b->GetTotalPage(); ++n) {
            CWBPage* page = b->GetDoc().GetPage(n);
            // The background's picture as the page would load it: its size
            // when the file is here and decodes, else 0x0.
            tagSIZE size{0, 0};
            if (page && !page->GetBGName().empty()) {
                const std::string path =
                    set->GetFileManager()->LoadStream(page->GetBGFileGuid(), page->GetBGName().c_str(), 0, 0);
                if (!path.empty()) CPicObject::GetPictureSize(path.c_str(), size);
            }
            // A page that is missing still gets its line, with an empty background and no objects,
            // so the page lines match the count printed for the board.
            Print("driver: wb-page %u %d bg=%s picture=%dx%d objects=%d", id, n,
                  Text(page ? page->GetBGName() : std::string()).c_str(), size.cx, size.cy,
                  page ? page->GetObjectCount() : 0);
            if (!objects || !page) continue;
            for (CWBObject* o : page->GetObjects()) {
                std::string xml;
                o->Save(xml);
                Print("driver: wb-obj %u %d %s", id, n, Text(xml).c_str());
            }
        }
    }
    return true;
}

struct Row {
    char const* name;
    bool (*handler)(Call&);
};
// A command that WBCommands.cc sends to Board needs a row of the same name here; without one, Run
// answers "unknown command".
constexpr Row kRows[] = {
    {"wb-open", Open},   {"wb-draw", Draw},     {"wb-text", PlaceText}, {"wb-picture", Picture},
    {"wb-erase", Erase}, {"wb-page", Page},     {"wb-zoom", Zoom},      {"wb-close", Close},
    {"wb-save", Save},   {"wb-boards", Boards},
};

}  // namespace

std::shared_ptr<MultiWBViewProtocol> ViewDelegate() {
    return TheView();
}

void Started(MultiWhiteBoardAdaptor* adaptor) {
    // A null adaptor puts the view back to not started: Controller then gives null and NeedSet
    // refuses.
    View().SetWrapper(adaptor);
}

bool Prepare(IWMultiWhiteBoard* wb, std::string& why) {
    CMultiWhiteBoard* c = Component(wb);
    if (!c) {
        why = "no whiteboard in this room";
        return false;
    }
    // The driver hears the codes too.
    WBASE_NOTIFY n{};
    // The callback type goes with pNotifyProc, which makes OnNotifyCode the receiver of the codes.
    n.nNotifyType = WBASE_NOTIFY_TYPE_CALLBACK;
    n.pNotifyProc = &OnNotifyCode;
    n.dwNotifyMsg = 204;
    c->Initialize(nullptr, nullptr, &n);
    return true;
}

// Answers false for each missing piece instead of failing, so it can be asked again and again
// while waiting, as wb-start does.
bool HasDocument(IWMultiWhiteBoard* wb) {
    CMultiWhiteBoard* c = Component(wb);
    return c && View().Controller() && c->Controller().IsDocReceived();
}

// Called without a Call, so it makes NeedDocument's tests itself. The refusals are kept apart to
// tell a set that was not started from one still waiting for its document.
bool OpenItem(IWMultiWhiteBoard* wb, std::shared_ptr<WFILELISTITEMObj> const& item, std::string& why) {
    if (!Component(wb) || !View().Controller()) {
        why = "the board set is not started (wb-start)";
        return false;
    }
    if (!HasDocument(wb)) {
        why = "the board set has not received the shared document yet";
        return false;
    }
    const uint64_t id = View().Wrapper()->openWithFileListItem(item);
    if (id == 0 || id == ~uint64_t{0}) {
        why = "no board was opened";
        return false;
    }
    Print("driver: wb %llu", U(id));
    return true;
}

bool Run(IWMultiWhiteBoard* wb, std::vector<std::string> const& words, std::string const& line,
         std::string& why) {
    // words and line must come from the same command: handlers take single arguments from words,
    // but cut paths and texts out of line by skipping a number of words.
    Call k{wb, words, line, why};
    for (auto const& r : kRows)
        if (!words.empty() && words[0] == r.name) return r.handler(k);
    return k.Refuse("unknown command");
}

}  // namespace qvdriver::wbops
