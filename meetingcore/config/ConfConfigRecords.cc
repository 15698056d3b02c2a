// The file, recording, caption, local recording and document-sharing sections of the configuration: their
// defaults, field tables and rules.
#include "meetingcore/config/ConfConfig.h"

#include <algorithm>
#include <string>
#include <vector>

#include "framecore/zarivuve/WFile.h"
#include "framecore/zarivuve/WUtf8Field.h"
#include "meetingcore/config/ConfigSection.h"
#include "meetingcore/config/ConfigSupport.h"

using confcfg::DesktopLog;
using namespace confcfg::section;

// --- File --------------------------------------------------------------------------

namespace {

// As with the other folders, data must end with a separator. strFileFixedFolder gets no default
// here, which lets the rule in FileFields take it from the file.
FileParam InitialFileParam(const std::string& data) {
    FileParam p;
    p.strDownloadFilePath = data + "RecvFiles";
    return p;
}

std::vector<Field<FileParam>> FileFields() {
    using R = FileParam;
    return {
        PathValue("DownloadPath", &R::strDownloadFilePath),
        // Read only while the field is empty, never written.
        Rule<R>(
            [](CXmlPersist& x, R& r) {
                // A folder already in the record wins over the one in the file. LoadFileParam
                // fills the field at its end, so a later load takes a new value from the file only
                // if the field has been emptied in between.
                std::string v;
                if (r.strFileFixedFolder.empty() && x.ReadStringValueA("FileFixedFolder", v))
                    r.strFileFixedFolder = confcfg::SlashPath(v);
            },
            [](CXmlPersist&, const R&) { return true; }),
    };
}

}  // namespace

void CConfConfig::LoadFileParam() {
    // The fallback is applied after the load, once the file has had its chance to name a folder.
    // It lives in memory only, since the rule for this key writes nothing.
    LoadSection(m_XmlPersist, "File", m_FileParam, FileFields());
    // A drive letter names nothing here; the data folder stands in for it.
    if (m_FileParam.strFileFixedFolder.empty() || IsDrivePath(m_FileParam.strFileFixedFolder))
        m_FileParam.strFileFixedFolder = std::string(ZARIVUVE::GetModulePath());
}

bool CConfConfig::SaveFileParam() {
    return SaveSection(m_XmlPersist, "File", m_FileParam, FileFields());
}

bool CConfConfig::ReadFileParam(FileParam& param) {
    param = m_FileParam;
    return true;
}

// A changed download folder is saved, but a changed strFileFixedFolder lasts only as long as this
// object, as its rule skips the write.
bool CConfConfig::WriteFileParam(FileParam const& param) {
    m_FileParam = param;
    return SaveFileParam();
}

// --- Record ------------------------------------------------------------------------

namespace {

// The left, top, width and height of the recorded area are not set here and keep the initial
// values of RecordParam, as does bClipUponWnd.
RecordParam InitialRecordParam(const std::string& data) {
    RecordParam p;
    p.nRecordType = p.nRecordQuality = p.nRecordProfile = 2;
    p.nRecordRect = 1;
    p.bRecordAudio = p.bRecordVideo = p.bRecordChat = 1;
    p.bRecordWB = p.bRecordWE = p.bRecordVNC = 1;
    p.dwMaxFileSize = 500;
    p.strRecordPath = data + "Record";
    return p;
}

// Each kind of content has its own switch, so they are stored and changed separately. Only
// RecordPath goes through PathValue, because it names a folder.
std::vector<Field<RecordParam>> RecordFields() {
    using R = RecordParam;
    return {
        V("RecordType", &R::nRecordType),
        V("RecordQuality", &R::nRecordQuality),
        V("RecordProfile", &R::nRecordProfile),
        V("RecordRect", &R::nRecordRect),
        V("RecordLeft", &R::nRecordLeft),
        V("RecordTop", &R::nRecordTop),
        V("RecordWidth", &R::nRecordWidth),
        V("RecordHeight", &R::nRecordHeight),
        V("ClipUponWnd", &R::bClipUponWnd),
        V("RecordAudio", &R::bRecordAudio),
        V("RecordVideo", &R::bRecordVideo),
        V("RecordChat", &R::bRecordChat),
        V("RecordWB", &R::bRecordWB),
        V("RecordWE", &R::bRecordWE),
        V("RecordVNC", &R::bRecordVNC),
        V("MaxFileSize", &R::dwMaxFileSize),
        PathValue("RecordPath", &R::strRecordPath),
    };
}

}  // namespace

void CConfConfig::LoadRecordParam() {
    LoadSection(m_XmlPersist, "Record", m_RecordParam, RecordFields());
}
bool CConfConfig::SaveRecordParam() {
    return SaveSection(m_XmlPersist, "Record", m_RecordParam, RecordFields());
}

bool CConfConfig::ReadRecordParam(RecordParam& param) {
    param = m_RecordParam;
    return true;
}

// RecordFields has no checks of its own, so the values are taken as the caller gives them; sizes
// and ranges must be right before this call.
bool CConfConfig::WriteRecordParam(RecordParam const& param) {
    m_RecordParam = param;
    return SaveRecordParam();
}

// --- SubTitles ---------------------------------------------------------------------

namespace {

// The title list stays empty, so captions start with settings for look and movement but no text.
CaptionParam InitialCaptionParam() {
    CaptionParam p;
    p.nScrollStep = 100;
    p.dwColor = 0xFF0000;
    p.dwRollTime = 3;
    return p;
}

// Some keys differ from their members: ScrollSpeed fills nScrollStep and RollCount fills
// dwRollTime. Stored files use the keys, so a member can be renamed freely but a key cannot.
std::vector<Field<CaptionParam>> CaptionFields() {
    using R = CaptionParam;
    return {
        V("ScrollSpeed", &R::nScrollStep),
        V("Color", &R::dwColor),
        V("RollCount", &R::dwRollTime),
        Rule<R>(
            [](CXmlPersist& x, R& r) {
                // The titles are replaced, not added to, so loading twice does not double them.
                r.lsTitles.clear();
                // The result of the count's read is not checked, so this starting value of 0
                // matters: without a count the loop does not run.
                uint32_t n = 0;
                x.ReadValue("SubTitleCount", n);
                n = std::min(n, kMaxSubTitles);
                for (uint32_t i = 0; i < n; ++i) {
                    std::string v;
                    // A missing title is skipped and the later ones move up, unlike the play list,
                    // which stops at the first gap. With a count of 3 and title 1 missing, titles
                    // 0 and 2 are loaded, and the next save numbers them 0 and 1.
                    if (x.ReadStringValueA(Indexed("SubTitle", static_cast<int>(i)).c_str(), v))
                        r.lsTitles.push_back(v);
                }
            },
            [](CXmlPersist& x, const R& r) {
                x.WriteValue("SubTitleCount", static_cast<uint32_t>(r.lsTitles.size()));
                for (size_t i = 0; i < r.lsTitles.size(); ++i)
                    x.WriteStringValueA(Indexed("SubTitle", static_cast<int>(i)).c_str(),
                                        r.lsTitles[i].c_str());
                return true;
            }),
    };
}

}  // namespace

void CConfConfig::LoadCaptionParam() {
    LoadSection(m_XmlPersist, "SubTitles", m_CaptionParam, CaptionFields());
}
bool CConfConfig::SaveCaptionParam() {
    return SaveSection(m_XmlPersist, "SubTitles", m_CaptionParam, CaptionFields());
}

bool CConfConfig::WriteCaptionParam(CaptionParam const& param) {
    m_CaptionParam = param;
    return SaveCaptionParam();
}

bool CConfConfig::ReadCaptionParam(CaptionParam& param) {
    param = m_CaptionParam;
    return true;
}

// --- LocalRecord -------------------------------------------------------------------

namespace {

// Local recordings get a folder and limits of their own, apart from RecordParam.
// bEnableLocalRecord is not set here and so keeps the initial value of its type.
LocalRecordParam InitialLocalRecordParam(const std::string& data) {
    LocalRecordParam p;
    p.bRecordAudio = p.bRecordVideo = 1;
    p.strRecordPath = data + "LocalRecord";
    p.dwSaveDays = 7;
    p.dwMaxFileSize = 500;
    return p;
}

// RecordAudio, RecordVideo, RecordPath and MaxFileSize are also keys of the Record section. They
// do not clash, because this table is used with the section LocalRecord.
std::vector<Field<LocalRecordParam>> LocalRecordFields() {
    using R = LocalRecordParam;
    return {
        V("Enable", &R::bEnableLocalRecord), V("RecordAudio", &R::bRecordAudio),
        V("RecordVideo", &R::bRecordVideo),  PathValue("RecordPath", &R::strRecordPath),
        V("SaveDays", &R::dwSaveDays),       V("MaxFileSize", &R::dwMaxFileSize),
    };
}

}  // namespace

void CConfConfig::LoadLocalRecordParam() {
    LoadSection(m_XmlPersist, "LocalRecord", m_LocalRecordParam, LocalRecordFields());
}
bool CConfConfig::SaveLocalRecordParam() {
    return SaveSection(m_XmlPersist, "LocalRecord", m_LocalRecordParam, LocalRecordFields());
}

// Sound, picture and folder are replaced together, so a caller that wants to change one value
// should start from ReadLocalRecordParam.
bool CConfConfig::WriteLocalRecordParam(LocalRecordParam const& param) {
    m_LocalRecordParam = param;
    return SaveLocalRecordParam();
}

bool CConfConfig::ReadLocalRecordParam(LocalRecordParam& param) {
    param = m_LocalRecordParam;
    return true;
}

// --- DocShare --------------------------------------------------------------------

namespace {

DocShareParam InitialDocShareParam() {
    DocShareParam p;
    p.nOutType = 2;
    p.bSaveNotify = 1;
    p.bSaveInServer = 0;
    return p;
}

// The three entries are independent: neither loading nor saving ties SaveNotify to SaveInServer.
std::vector<Field<DocShareParam>> DocShareFields() {
    using R = DocShareParam;
    return {
        V("OutType", &R::nOutType),
        V("SaveInServer", &R::bSaveInServer),
        V("SaveNotify", &R::bSaveNotify),
    };
}

}  // namespace

void CConfConfig::LoadDocShareParam() {
    LoadSection(m_XmlPersist, "DocShare", m_DocShareParam, DocShareFields());
}
bool CConfConfig::SaveDocShareParam() {
    return SaveSection(m_XmlPersist, "DocShare", m_DocShareParam, DocShareFields());
}

bool CConfConfig::WriteDocShareParam(DocShareParam const& param) {
    m_DocShareParam = param;
    return SaveDocShareParam();
}

bool CConfConfig::ReadDocShareParam(DocShareParam& param) {
    param = m_DocShareParam;
    return true;
}

// --- The group's defaults ----------------------------------------------------------

void CConfConfig::InitRecordDefaults(const std::string& data) {
    // All five records are replaced, so this belongs before their Load methods. It also empties
    // strFileFixedFolder, which allows the next LoadFileParam to read it again. Captions and
    // document sharing hold no folder and so do not need data.
    m_FileParam = InitialFileParam(data);
    m_RecordParam = InitialRecordParam(data);
    m_CaptionParam = InitialCaptionParam();
    m_LocalRecordParam = InitialLocalRecordParam(data);
    m_DocShareParam = InitialDocShareParam();
}
