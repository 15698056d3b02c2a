/*
 * Runs one shared whiteboard: it opens a document, keeps the current page, zoom, rotation and
 * tool, draws pages and passes input to the tool. Init supplies the view, parser and file manager
 * and must succeed before a document is opened. Local requests change m_Setting and the view first
 * and then, while MayLead holds, go to the parser; the OnNet methods apply changes from others
 * without calling the parser themselves. The document, the indicator and the current tool are
 * wired to the same m_Doc and m_Setting, so order matters when pages or tools are replaced.
 * File-manager reports update the progress shown and ask for a redraw when page data arrives.
 * Close drops the document, while Release also gives up the tool and the view.
 */
#include "MultiWhiteBoard/WBController.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwctype>
#include <list>

#include "MultiWhiteBoard/WBInterfaces.h"
#include "MultiWhiteBoard/WBObject.h"
#include "MultiWhiteBoard/WBPage.h"
#include "MultiWhiteBoard/WBTool.h"
#include "MultiWhiteBoard/adaptors/ScaleHelperAdaptor.h"
#include "framecore/framework/FrameLog.h"
#include "platform/runloop/MainThread.h"

namespace {

// The extensions a board opens itself; anything else needs a conversion.
bool opensItself(std::wstring const& ext) {
    // The comparison is exact, so callers pass the extension in lower case and without its dot:
    // "jpg" matches, "JPG" and ".jpg" do not.
    static wchar_t const* const kinds[] = {L"bmp", L"jpg", L"jpeg", L"ico", L"emf",
                                           L"gif", L"cur", L"wmf",  L"wwb"};
    for (wchar_t const* k : kinds)
        if (ext == k) return true;
    return false;
}

}  // namespace

CWBController::CWBController() : m_Setting(DefaultWBSetting()) {
    // Page numbers start at 1, so -1 means that no page is current yet.
    m_Setting.nCurPage = -1;
}

CWBController::~CWBController() {
    // The tool is the one pointer owned here; the view, parser and file manager are left to their
    // owners. Release sets the pointer to null after deleting the tool, so a later destruction
    // deletes nothing twice.
    delete m_pCurTool;
}

bool CWBController::Init(uint32_t wbID, IComponentFactory* factory, IWMultiWBView* view,
                         IMultiWBMsgParser* parser, IWMultiFileManager* fileManager,
                         WBDocShareSetting* shareSetting, uint32_t kind) {
    QV_ASSERT_MAIN_THREAD();
    // Checked before a member is touched, so a refused call leaves the controller as it was. A
    // local board may do without a parser, which is why later uses of m_pParser test it.
    if (!view || !fileManager || (!parser && kind != kLocalBoard)) return false;
    m_Doc.Init(wbID, fileManager);
    m_dwViewBkColor = 0x00FFFFFF;
    m_Doc.SetViewBkColor(m_dwViewBkColor);
    m_dwWBID = wbID;
    m_pFactory = factory;
    m_pView = view;
    m_pParser = parser;
    m_pFileManager = fileManager;
    m_pShareSetting = shareSetting;
    m_dwKind = kind;
    // This has to follow the assignments above, because CreateTool hands the view, file manager
    // and parser to the new tool. On a repeated Init the old tool, still wired to the earlier
    // ones, is replaced.
    if (m_Setting.dwCurTool != WBTOOL_NONE) {
        delete m_pCurTool;
        m_pCurTool = CreateTool(m_Setting.dwCurTool);
    }
    m_Indicator.Open(wbID, &m_Doc, view, fileManager, &m_Setting, parser);
    return true;
}

bool CWBController::Open(wchar_t const* name, wchar_t const* path, int) {
    QV_ASSERT_MAIN_THREAD();
    m_dwAccessMode = 0xFFFF;
    // Matches what SetAccessMode does for 0xFFFF: the low 16 bits are not zero, so the indicator
    // stays hidden.
    m_Indicator.EnableShow(false);
    return OpenLocalDoc(name, path);
}

namespace {

// The pictures a board opens from a folder: its regular files whose
// extension a board opens itself, by name.
std::list<std::wstring> PicturesIn(std::wstring const& folder) {
    std::vector<std::string> names;
    const std::string f = WideToUtf8(folder);
    // A folder that can't be read gives an empty list, which OpenLocalDoc treats like a folder
    // without pictures.
    if (DIR* d = opendir(f.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            const size_t dot = n.rfind('.');
            struct stat st {};
            // The test for a leading dot also drops "." and "..". stat needs the full path, since
            // readdir gives bare names, and it follows symbolic links, so a link to a regular file
            // is accepted.
            if (n[0] == '.' || dot == std::string::npos || stat((f + "/" + n).c_str(), &st) != 0 ||
                !S_ISREG(st.st_mode))
                continue;
            std::string ext = n.substr(dot + 1);
            // The cast to unsigned char is needed for UTF-8 names: tolower is undefined for
            // negative values other than EOF.
            for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // Folders are filtered by WBSupportedFile, while a single file is tested by
            // opensItself, so a change to one list does not change the other.
            if (WBSupportedFile(ext.c_str())) names.push_back(n);
        }
        closedir(d);
    }
    // readdir gives no useful order, so the names are sorted to fix the page order. Sorting is by
    // bytes, not by number: "page10.jpg" comes before "page2.jpg".
    std::sort(names.begin(), names.end());
    std::list<std::wstring> paths;
    for (auto const& n : names) paths.push_back(Utf8ToWide(f + "/" + n));
    return paths;
}

}  // namespace

bool CWBController::OpenLocalDoc(wchar_t const* name, wchar_t const* path) {
    if (name) m_strName = name;
    std::list<std::wstring> paths;
    struct stat st {};
    if (path && *path && stat(WideToUtf8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        // A folder of pictures: one page each.
        std::wstring folder(path);
        while (folder.size() > 1 && folder.back() == L'/') folder.pop_back();
        // The trailing slashes are gone by now because PicturesIn adds its own; the loop above
        // keeps a lone "/" so that the root stays a valid path.
        paths = PicturesIn(folder);
        if (paths.empty()) return false;
        const std::wstring& first = paths.front();
        // PicturesIn skips names without a dot, so rfind finds one here. In a folder of mixed
        // kinds the first picture's extension stands for the whole document.
        m_strExName = first.substr(first.rfind(L'.') + 1);
        for (wchar_t& c : m_strExName) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
        bool opened = m_Doc.Open(m_strName.c_str(), paths, 0, nullptr, m_strExName.c_str());
        if (opened) {
            m_guidFile = m_Doc.GetBGFileGuid();
            OnDocOpened();
        }
        return opened;
    }
    if (path && *path) {
        std::wstring p(path);
        size_t dot = p.rfind(L'.');
        if (dot != std::wstring::npos) {
            std::wstring ext = p.substr(dot + 1);
            for (wchar_t& c : ext) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
            m_strExName = ext;
            if (!opensItself(ext)) {
                // Such a file would be converted into pictures first; no
                // document is opened, and the caller is told so.
                ZARIVUVE::CoCreateGuid(&m_guidFile);
                FrameLogPrint(1, "whiteboard: %s needs a conversion; no board is opened\n",
                              WideToUtf8(p).c_str());
                return false;
            }
        }
        paths.push_back(p);
    }
    // With a null or empty path the list is still empty here, and m_Doc.Open decides what such a
    // board becomes.
    bool opened =
        m_Doc.Open(m_strName.c_str(), paths, 0, nullptr, m_strExName.empty() ? nullptr : m_strExName.c_str());
    if (opened) {
        m_guidFile = m_Doc.GetBGFileGuid();
        OnDocOpened();
    }
    return opened;
}

bool CWBController::Open(WFILELISTITEM const& item) {
    QV_ASSERT_MAIN_THREAD();
    size_t n = 0;
    while (n < 64 && item.FileName[n]) ++n;
    // The name field may fill its 64 characters without a terminator, so the length is counted
    // with a bound instead of relying on a closing zero.
    m_strName.assign(item.FileName, n);
    if (!m_Doc.Open(item)) return false;
    OnDocOpened();
    return true;
}

// Picks the first zoom from the shape of the page. 800x600 is wider than high but less than twice
// as wide, so it is fitted whole (-2); 1000x400 and 500x500 start at 100 percent; 600x800 is
// fitted to the width (-1). The 64-bit product keeps the doubled height from overflowing.
void CWBController::OnDocOpened() {
    tagSIZE s{0, 0};
    m_Doc.GetPageSize(s);
    int zoom;
    if (s.cy < s.cx && s.cx < 2 * int64_t(s.cy))
        zoom = -2;
    else if (s.cx >= s.cy)
        zoom = 100;
    else
        zoom = -1;
    SetCurZoom(zoom);
    // Set directly and before InitView, which sends the page number to the view; going through
    // SetCurPage would also notify the tool and request a transfer.
    m_Setting.nCurPage = 1;
    InitView();
    m_bDocOpen = 1;
}

void CWBController::OnNetDocOpened() {
    QV_ASSERT_MAIN_THREAD();
    InitView();
    m_bDocOpen = 1;
    // The page may have been set by OnNetSetTool before the document had pages, so it is checked
    // against the real count before its data is requested. File indexes start at 0, hence the
    // minus one.
    int page = m_Setting.nCurPage;
    if (m_pFileManager && page >= 1 && page <= m_Doc.GetTotalPage())
        m_pFileManager->TransferSubFile(m_Doc.GetBGFileGuid(), page - 1);
}

// Sends the view the board's whole state in one call: page count, page, zoom, scaled size,
// message, progress and colour. Fitted zooms are worked out again first, as the window may have
// changed; if no scale can be found, the previous one stays in use.
void CWBController::InitView() {
    if (!m_pView) return;
    int num = 0, den = 0;
    if (ZoomToScale(m_Setting.nCurZoom, num, den) && num > 0 && den > 0) {
        m_Setting.nScaleNum = num;
        m_Setting.nScaleDen = den;
    }
    tagSIZE page{0, 0};
    m_Doc.GetPageSize(page, m_Setting.nAngle);
    tagSIZE size{ScaleCoord(page.cx, m_Setting.nScaleNum, m_Setting.nScaleDen),
                 ScaleCoord(page.cy, m_Setting.nScaleNum, m_Setting.nScaleDen)};
    int index = 0;
    // A background colour without an index of its own is reported as index 0.
    if (!GetIndexByBkColor(m_dwViewBkColor, index)) index = 0;
    m_pView->InitView(m_dwWBID, m_Doc.GetTotalPage(), m_Setting.nCurPage, m_Setting.nCurZoom, size,
                      m_strMessage.c_str(), m_nProgress, index);
}

void CWBController::SetAccessMode(uint32_t mode) {
    QV_ASSERT_MAIN_THREAD();
    m_dwAccessMode = mode;
    // The low 16 bits alone decide: mode 0x10000 still shows the indicator, mode 1 hides it.
    m_Indicator.EnableShow((mode & 0xFFFF) == 0);
}

void CWBController::Active(bool active) {
    QV_ASSERT_MAIN_THREAD();
    if (!active) {
        if (CWBPage* page = m_Doc.GetPage(m_Setting.nCurPage)) page->Active(false);
    } else {
        // The view is given everything again, because this board's state may have changed while it
        // was inactive.
        InitView();
    }
    m_bActive = active ? 1 : 0;
}

void CWBController::SetName(wchar_t const* name) {
    if (name) m_strName = name;
}

void CWBController::SetFileFixedFolder(wchar_t const* path) {
    if (!path) return;
    size_t n = 0;
    while (n < 255 && path[n]) ++n;
    // The array is cleared first so that a shorter path leaves no tail of the previous one. Paths
    // are cut after 255 characters.
    std::memset(m_Setting.szFileFolder, 0, sizeof m_Setting.szFileFolder);
    std::copy(path, path + n, m_Setting.szFileFolder);
}

bool CWBController::Save(uint32_t type, wchar_t const* path) {
    return m_Doc.SaveAs(type, path, m_Setting.nAngle);
}

// The view, file manager and tool stay in place, so another document can be opened without a new
// Init. Clearing m_bDocOpen also stops tool changes and mouse moves until then.
void CWBController::Close() {
    QV_ASSERT_MAIN_THREAD();
    if (m_pFileManager) m_pFileManager->RemoveFile(m_dwWBID);
    m_bDocOpen = 0;
    // The tool may hold objects of the pages that go now.
    if (m_pCurTool) m_pCurTool->OnPageChanged();
    m_Doc.Close();
    m_strMessage.clear();
    m_nProgress = 0;
}

void CWBController::Release() {
    QV_ASSERT_MAIN_THREAD();
    Close();
    if (m_pCurTool) {
        m_pCurTool->Close();
        delete m_pCurTool;
        m_pCurTool = nullptr;
    }
    m_pView = nullptr;
    m_pFileManager = nullptr;
    // Opened again with null pointers so that the indicator does not hold on to the view, file
    // manager and parser given in Init.
    m_Indicator.Open(m_dwWBID, &m_Doc, nullptr, nullptr, &m_Setting, nullptr);
}

// ---------------------------------------------------------------------------
// Tools

CWBTool* CWBController::CreateTool(uint32_t toolID) {
    CWBTool* tool = NewWBTool(toolID);
    if (!tool) return nullptr;
    tool->Open(m_dwWBID, &m_Doc, m_pView, m_pFileManager, &m_Setting, m_pParser);
    int8_t keep = 1;
    tool->OnActiveTool(keep);
    if (!keep) {
        tool->Close();
        delete tool;
        return nullptr;
    }
    return tool;
}

void CWBController::OnClickedWBTool(WB_DRAW_TOOLS id) {
    QV_ASSERT_MAIN_THREAD();
    if (!m_bDocOpen || !MayEdit() || id == m_Setting.dwCurTool) return;
    // The new tool is made before the old one is given up, so a refusal leaves the current tool
    // and m_Setting.dwCurTool unchanged.
    CWBTool* tool = CreateTool(id);
    if (!tool) return;
    if (m_pCurTool) {
        int8_t keep = 0;
        m_pCurTool->OnActiveTool(keep);
        m_pCurTool->Close();
        delete m_pCurTool;
    }
    m_pCurTool = tool;
    m_Setting.dwCurTool = id;
    if (m_pView) m_pView->SetCurTool(m_dwWBID, id);
}

void CWBController::OnSetWBTool(WB_DRAW_TOOLS tool) {
    OnClickedWBTool(tool);
}

// ---------------------------------------------------------------------------
// Settings

int32_t CWBController::GetWBDocType() {
    return m_Doc.GetDocType();
}
uint32_t CWBController::GetWBTool() {
    return m_Setting.dwCurTool;
}
uint32_t CWBController::GetLineStyle() {
    return m_Setting.dwLineStyle;
}
// This and the other style setters below change m_Setting alone: neither the view nor the parser
// is told. CreateTool gives each tool the address of this same structure.
void CWBController::OnSetLineStyle(WB_LINESTYLE style) {
    m_Setting.dwLineStyle = style;
}
int CWBController::GetLineWidth() {
    return static_cast<int>(m_Setting.dwLineWidth);
}
void CWBController::OnSetLineWidth(int width) {
    m_Setting.dwLineWidth = static_cast<uint32_t>(width);
}
uint32_t CWBController::GetLineColor() {
    return m_Setting.dwLineColor;
}
void CWBController::OnSetLineColor(uint32_t colour) {
    m_Setting.dwLineColor = colour;
}
uint32_t CWBController::GetFillMode() {
    return m_Setting.dwFillMode;
}
void CWBController::OnSetFillMode(WB_FILLMODE mode) {
    m_Setting.dwFillMode = mode;
}
uint32_t CWBController::GetBrushStyle() {
    return m_Setting.dwBrushStyle;
}
void CWBController::OnSetBrushStyle(WB_BRUSHSTYLE style) {
    m_Setting.dwBrushStyle = style;
}
uint32_t CWBController::GetBrushColor() {
    return m_Setting.dwBrushColor;
}
void CWBController::OnSetBrushColor(uint32_t colour) {
    m_Setting.dwBrushColor = colour;
}
void CWBController::GetLogFont(tagLOGFONTA& font) {
    font = m_Setting.logFont;
}
void CWBController::OnSetLogFont(tagLOGFONTA const& font) {
    m_Setting.logFont = font;
}
uint32_t CWBController::GetTextColor() {
    return m_Setting.dwTextColor;
}
void CWBController::OnSetTextColor(uint32_t colour) {
    m_Setting.dwTextColor = colour;
}

// ---------------------------------------------------------------------------
// Pages, zoom, scroll, rotation, colour

int CWBController::GetTotalPage() {
    return m_Doc.GetTotalPage();
}

int CWBController::GetCurPage() {
    return m_Setting.nCurPage;
}

// Returns true only when the page really changes; OnSetCurPage relies on that to avoid reporting a
// page that is already current or out of range.
bool CWBController::SetCurPage(int n) {
    QV_ASSERT_MAIN_THREAD();
    if (n < 1 || n > m_Doc.GetTotalPage() || n == m_Setting.nCurPage) return false;
    if (CWBPage* old = m_Doc.GetPage(m_Setting.nCurPage)) old->Active(false);
    m_Setting.nCurPage = n;
    // The tool is told after nCurPage has changed, so that it finds the new page when it reads the
    // shared settings.
    if (m_pCurTool) m_pCurTool->OnPageChanged();
    if (m_pView) m_pView->SetCurPage(m_dwWBID, n);
    if (m_pFileManager) m_pFileManager->TransferSubFile(m_Doc.GetBGFileGuid(), n - 1);
    return true;
}

void CWBController::OnSetCurPage(int page) {
    if (SetCurPage(page) && MayLead() && m_pParser)
        m_pParser->OnModifyTool(m_dwWBID, m_Setting.nCurZoom, m_Setting.nCurPage);
}

bool CWBController::GetBGFileGuid(GUID& guid) {
    guid = m_Doc.GetBGFileGuid();
    return true;
}

char const* CWBController::GetPageBGFileName(int page) {
    CWBPage* p = m_Doc.GetPage(page);
    if (!p) return nullptr;
    // The returned pointer belongs to this member and is good until the next call overwrites it,
    // so a caller that needs the name longer must copy it.
    m_strPageBGName = p->GetBGName();
    return m_strPageBGName.c_str();
}

bool CWBController::EnableZoom() {
    return m_Doc.GetDocType() != WBDOC_WEB;
}

void CWBController::OnNextAnimation() {
    if (m_pView) m_pView->NextAnimation(m_dwWBID);
    if (MayLead() && m_pParser) m_pParser->OnAction(m_dwWBID, "pptNext");
}

// Takes the same "pptNext" name that OnNextAnimation sends, but does not send it on, so an action
// received is not echoed.
void CWBController::OnAction(char const* name) {
    if (name && std::strcmp(name, "pptNext") == 0 && m_pView) m_pView->NextAnimation(m_dwWBID);
}

int CWBController::GetCurZoom() {
    return m_Setting.nCurZoom;
}

// Turns a zoom into a fraction over 100. Values from 1 up are percentages, -1 fits the width and
// -2 fits the whole page; anything else fails. For an 800x600 page in a 600x300 window the ratios
// are 0.75 and 0.5, so -1 gives 75/100 and -2 gives 50/100.
bool CWBController::ZoomToScale(int zoom, int& num, int& den) {
    if (zoom >= 1) {
        num = zoom;
        den = 100;
        return true;
    }
    if (zoom != -1 && zoom != -2) return false;
    if (!m_pView) return false;
    tagSIZE page{0, 0}, wnd{0, 0};
    m_Doc.GetPageSize(page, m_Setting.nAngle);
    m_pView->GetWndSize(m_dwWBID, wnd);
    // A page of no size has no fit.
    if (page.cx < 1 || page.cy < 1 || wnd.cx < 1) return false;
    double fit = static_cast<double>(wnd.cx) / page.cx;
    if (zoom == -2) {
        if (wnd.cy < 1) return false;
        fit = std::min(fit, static_cast<double>(wnd.cy) / page.cy);
    }
    // Truncating keeps a fitted page from becoming larger than the window: 600/1024 gives 58, not
    // 59. The limit of 2e9 keeps the result within 32 bits, and a very small fit can come out as
    // 0, which callers reject.
    num = ClampToInt32(static_cast<int64_t>(std::trunc(std::min(fit * 100, 2e9))));
    den = 100;
    return true;
}

bool CWBController::SetCurZoom(int zoom) {
    QV_ASSERT_MAIN_THREAD();
    // The zoom is stored even if false is returned below, so a fit that can't be worked out yet is
    // tried again by InitView or OnWndSizeChanged. True means that the scale itself changed.
    m_Setting.nCurZoom = zoom;
    int num = 0, den = 0;
    if (!ZoomToScale(zoom, num, den) || num == 0 || den == 0) return false;
    if (num == m_Setting.nScaleNum && den == m_Setting.nScaleDen) return false;
    m_Setting.nScaleNum = num;
    m_Setting.nScaleDen = den;
    if (m_pCurTool) m_pCurTool->OnZoomChanged();
    // The view gets a real percentage instead of a fit code: fit-width at 75/100 is shown as 75.
    if (m_pView) m_pView->SetCurZoom(m_dwWBID, zoom >= 0 ? zoom : ClampToInt32(int64_t(num) * 100 / den));
    return true;
}

void CWBController::OnSetCurZoom(int zoom) {
    // The stored zoom is sent, so a fitted zoom travels as -1 or -2 and not as the percentage that
    // suits this window.
    if (SetCurZoom(zoom) && MayLead() && m_pParser)
        m_pParser->OnModifyTool(m_dwWBID, m_Setting.nCurZoom, m_Setting.nCurPage);
}

void CWBController::OnWndSizeChanged(tagSIZE const&) {
    // Only the fitted zooms depend on the window; for a percentage already applied, SetCurZoom
    // finds the same scale and does nothing more.
    SetCurZoom(m_Setting.nCurZoom);
}

void CWBController::GetScroll(WB_CONTROL_SCROLL& scroll) {
    scroll = m_Setting.scroll;
}

void CWBController::SetCurScroll(WB_CONTROL_SCROLL const& scroll) {
    m_Setting.scroll = scroll;
}

void CWBController::OnSetScroll(WB_CONTROL_SCROLL& scroll) {
    m_Setting.scroll = scroll;
    if (MayLead() && m_pParser) m_pParser->OnModifyScroll(m_dwWBID, m_Setting.nCurPage, scroll);
}

int CWBController::GetRotationAngle() {
    return m_Setting.nAngle;
}

void CWBController::SetRotateAngle(int angle) {
    QV_ASSERT_MAIN_THREAD();
    int old = m_Setting.nAngle;
    // Width and height change places only between upright and sideways: 0 to 90 swaps them, 90 to
    // 270 does not.
    if (angle != old && ((angle % 180 == 0) != (old % 180 == 0)) && m_pView) {
        tagSIZE s{0, 0};
        m_pView->GetViewSize(m_dwWBID, s);
        m_pView->SetViewSize(m_dwWBID, tagSIZE{s.cy, s.cx});
    }
    m_Setting.nAngle = angle;
    if (m_pView) m_pView->UpdateDocument(m_dwWBID);
}

void CWBController::OnSetRotateAngle(int direction) {
    int angle = m_Setting.nAngle;
    if (direction == 1 && angle <= -360) angle %= 360;
    if (direction == 0 && angle >= 360) angle %= 360;
    SetRotateAngle(angle);
    if (MayLead() && m_pParser) m_pParser->OnRotateDoc(m_dwWBID, m_Setting.nAngle);
}

void CWBController::SetViewBkColorIndex(int index) {
    QV_ASSERT_MAIN_THREAD();
    ApplyViewBkColorIndex(index);
    if (MayLead() && m_pParser) m_pParser->OnSetViewBkColor(m_dwWBID, index);
    if (m_pView) m_pView->OnUpdateViewBkColor(m_dwWBID, index);
}

void CWBController::OnNetSetViewBkColorIndex(int index) {
    QV_ASSERT_MAIN_THREAD();
    // Not written back: two leading clients would answer each other for
    // ever.
    ApplyViewBkColorIndex(index);
    if (m_pView) m_pView->OnUpdateViewBkColor(m_dwWBID, index);
}

void CWBController::ApplyViewBkColorIndex(int index) {
    // Starts from the present colour, so that it stays if the lookup writes nothing for the index.
    uint32_t colour = m_dwViewBkColor;
    GetBkColorByIndex(index, colour);
    m_dwViewBkColor = colour;
    m_Doc.SetViewBkColor(colour);
}

// ---------------------------------------------------------------------------
// Drawing and input

void CWBController::DrawPage(CWBPage* page, WBContext* context, tagRECT* area) {
    QV_ASSERT_MAIN_THREAD();
    if (!context) return;
    platform::graphics::StateSaver saved(*context);
    int angle = m_Setting.nAngle;
    double s = ScaleHelperAdaptor::getScale();
    if (angle != 0) {
        tagSIZE view{0, 0};
        if (m_pView) m_pView->GetViewSize(m_dwWBID, view);
        tagPOINT o{0, 0};
        OffsetSrcPoint(o, angle, view);
        // Turning about the origin would move the page out of the view, so the origin is shifted
        // first, while the axes are still unturned. The offset is divided by the same factor that
        // goes into den below.
        context->translate(o.x / s, o.y / s);
        context->rotate(angle * M_PI / 180);
    }
    int64_t n = m_Setting.nScaleNum, d = m_Setting.nScaleDen;
    tagRECT pageArea{0, 0, 0, 0};
    if (area) {
        // The area arrives in view units, so the scale is applied upside down to get page units:
        // at 50/100 a right edge of 100 becomes 200. A zero numerator can't be divided by, and the
        // area is then taken as it is.
        pageArea = tagRECT{ScaleCoord(area->left, d, n), ScaleCoord(area->top, d, n),
                           ScaleCoord(area->right, d, n), ScaleCoord(area->bottom, d, n)};
        if (n == 0) pageArea = *area;
        if (angle != 0) {
            tagSIZE unrotated{0, 0};
            m_Doc.GetPageSize(unrotated);
            // The page works in unrotated coordinates, so the area is turned back, using the page
            // size without the angle.
            RotateRangleA2Z(angle, unrotated, pageArea);
        }
    }
    int num = ClampToInt32(n * 100);
    // The display factor goes into the denominator, and the 100 on both sides keeps its fraction
    // through the truncation. At 75/100 and a factor of 2 the result is 7500/20000, or 0.375.
    int den = ClampToInt32(static_cast<int64_t>(std::trunc(s * static_cast<double>(d) * 100)));
    if (page) {
        page->SetViewBkColor(m_dwViewBkColor);
        page->Draw(context, num, den, area ? &pageArea : nullptr);
    } else {
        context->setFillColor(ColorFromRef(m_dwViewBkColor));
        context->fillRect(context->clipBoundingBox());
    }
    // The order sets what lies on top: the page, then the indicator for those who do not lead,
    // then the tool's own drawing, and the page's text last.
    if (!MayLead()) m_Indicator.Draw(context, num, den);
    if (m_pCurTool) m_pCurTool->OnDraw(context);
    if (page) page->DrawText(context, num, den);
}

void CWBController::OnDraw(WBContext* context, tagRECT* area) {
    DrawPage(m_Doc.GetPage(m_Setting.nCurPage), context, area);
}

void CWBController::OnDraw(int pageIndex, WBContext* context, tagRECT* area) {
    // Callers count pages from 0 here, while the document counts from 1. The scale and angle are
    // the board's, whichever page is drawn.
    DrawPage(m_Doc.GetPage(pageIndex + 1), context, area);
}

void CWBController::OnKeyDown(uint32_t, uint32_t, uint32_t) {}

void CWBController::OnLButtonDown(tagPOINT const& point) {
    QV_ASSERT_MAIN_THREAD();
    if (CWBTool* tool = EditingTool()) tool->OnLButtonDown(point);
}

void CWBController::OnLButtonUp(tagPOINT const& point) {
    QV_ASSERT_MAIN_THREAD();
    if (CWBTool* tool = EditingTool()) tool->OnLButtonUp(point);
}

void CWBController::OnRButtonDown(tagPOINT const& point) {
    QV_ASSERT_MAIN_THREAD();
    if (CWBTool* tool = EditingTool()) tool->OnRButtonDown(point);
}

void CWBController::OnRButtonUp(tagPOINT const& point) {
    QV_ASSERT_MAIN_THREAD();
    if (CWBTool* tool = EditingTool()) tool->OnRButtonUp(point);
}

void CWBController::OnMouseMove(tagPOINT const& point) {
    QV_ASSERT_MAIN_THREAD();
    if (!m_bDocOpen) return;
    if (CWBTool* tool = EditingTool()) tool->OnMouseMove(point);
    // The leader's indicator follows the mouse even when there is no editing tool to take the
    // move.
    if (MayLead()) m_Indicator.OnMouseMove(point);
}

// ---------------------------------------------------------------------------
// Changes from others

void CWBController::OnNetSetTool(int page, int) {
    QV_ASSERT_MAIN_THREAD();
    if (m_Doc.GetTotalPage() > 0) {
        SetCurPage(page);
        // The view is told even if SetCurPage refused the number, so that it shows the page really
        // held here.
        if (m_pView) m_pView->SetCurPage(m_dwWBID, m_Setting.nCurPage);
    } else {
        // There are no pages to check against yet; the number is kept for OnNetDocOpened, which
        // checks it and requests that page.
        m_Setting.nCurPage = page;
    }
}

void CWBController::OnNetSetScroll(uint32_t, tagPOINT position) {
    QV_ASSERT_MAIN_THREAD();
    int zoom = m_Setting.nCurZoom;
    // A page fitted whole has nothing to scroll.
    if (!m_pView || zoom == -2) return;
    tagSIZE page{0, 0};
    m_Doc.GetPageSize(page);
    // In percent of the unrotated page; fit-width follows the fitted scale
    // vertically and has no horizontal scroll.
    int64_t z = zoom >= 1 ? zoom : m_Setting.nScaleNum;
    int64_t x = zoom >= 1 ? int64_t(position.x) * page.cx / 100 * z / 100 : 0;
    // For y = 50 on a page 1000 high, zoom 200 gives 500 and then 1000; fit-width at scale 75
    // gives 375. nScaleNum can serve as a percentage because ZoomToScale uses 100 as its
    // denominator.
    int64_t y = int64_t(position.y) * page.cy / 100 * z / 100;
    m_pView->SetScrollPosition(m_dwWBID, tagPOINT{ClampToInt32(x), ClampToInt32(y)});
}

void CWBController::OnNetSetIndicator(uint32_t, tagPOINT position) {
    QV_ASSERT_MAIN_THREAD();
    tagSIZE page{0, 0};
    m_Doc.GetPageSize(page);
    TurnPointOnPageSizeOnX(page, position);
    m_Indicator.SetPos(position);
}

void CWBController::OnNetDelObject(int page, uint32_t id) {
    QV_ASSERT_MAIN_THREAD();
    CWBPage* p = m_Doc.GetPage(page);
    CWBObject* o = p ? p->GetObject(id) : nullptr;
    if (!o) return;
    // The tool must let go of the object before it leaves the page.
    if (page == m_Setting.nCurPage && m_pCurTool) m_pCurTool->OnObjectDeleted(id);
    tagRECT r;
    // The area to repaint is read while the object is still on the page, as it must not be used
    // after RemoveObject.
    o->GetUpdateRect(r);
    if (!dynamic_cast<CTextObject*>(o)) {
        tagSIZE size{0, 0};
        m_Doc.GetPageSize(size);
        RotateRangleZ2A(m_Setting.nAngle, size, r);
    }
    p->RemoveObject(o);
    UpdateWBView(r);
}

// Takes page units, scales them and subtracts the view's origin. At 50/100 with an origin of 20,
// left and right edges of 100 and 200 become 30 and 80. Empty areas are dropped before the view is
// asked for anything.
void CWBController::UpdateWBView(tagRECT rect) {
    QV_ASSERT_MAIN_THREAD();
    NormalizeRect(rect);
    if (IsRectEmptyArea(rect) || !m_pView) return;
    int64_t n = m_Setting.nScaleNum, d = m_Setting.nScaleDen;
    rect = tagRECT{ScaleCoord(rect.left, n, d), ScaleCoord(rect.top, n, d), ScaleCoord(rect.right, n, d),
                   ScaleCoord(rect.bottom, n, d)};
    tagPOINT o{0, 0};
    m_pView->GetViewOrg(m_dwWBID, o);
    OffsetRect(rect, ClampToInt32(-int64_t(o.x)), ClampToInt32(-int64_t(o.y)));
    m_pView->UpdateRect(m_dwWBID, rect, 0);
}

// ---------------------------------------------------------------------------
// File-manager reports

void CWBController::OnGetSubFile(GUID const& guid, uint32_t index, WSUBFILEITEM* item) {
    QV_ASSERT_MAIN_THREAD();
    if (!m_Doc.OnGetSubFile(guid, index, item)) {
        if (m_pView) m_pView->WrongFormat(m_dwWBID);
        OnFileFinished(guid, 0);
    }
    // File indexes count from 0 and pages from 1, so index 0 repaints page 1. Data for a page that
    // is not current does not cause this repaint.
    if (m_pView && static_cast<int64_t>(index) == int64_t(m_Setting.nCurPage) - 1)
        m_pView->UpdateDocument(m_dwWBID);
    OnFileFinished(guid, 0);
}

void CWBController::OnFileProgress(GUID const&, int8_t, uint32_t total, uint32_t done) {
    QV_ASSERT_MAIN_THREAD();
    // 3 of 8 gives 37. The product is 64-bit because done * 100 would overflow 32 bits from about
    // 43 million; the result is held at 100 if done exceeds total, and an unknown total of 0
    // counts as 0 percent.
    int percent = total == 0 ? 0 : static_cast<int>(std::min<uint64_t>(uint64_t(done) * 100 / total, 100));
    if (m_pView) {
        m_pView->SetMessage(m_dwWBID, "");
        m_pView->SetProgress(m_dwWBID, percent);
    }
    m_strMessage.clear();
    // Kept so that InitView can show the progress again when the board is activated during a
    // transfer.
    m_nProgress = percent;
}

void CWBController::OnFileFinished(GUID const&, int8_t flag) {
    QV_ASSERT_MAIN_THREAD();
    if (m_pView) {
        m_pView->SetMessage(m_dwWBID, "");
        m_pView->SetProgress(m_dwWBID, 100);
        if (!flag) m_pView->UpdateDocument(m_dwWBID);
    }
    m_strMessage.clear();
    // The view is left at 100, but 0 is stored, so the next InitView starts with no transfer in
    // progress.
    m_nProgress = 0;
}

void CWBController::OnFileError(GUID const&, int8_t) {
    QV_ASSERT_MAIN_THREAD();
    if (m_pView) m_pView->SetMessage(m_dwWBID, "AnErrorInDownloadingDocument");
    // The error text goes to the view once; with the stored message cleared, a later InitView does
    // not bring it back.
    m_strMessage.clear();
    m_nProgress = 0;
}
