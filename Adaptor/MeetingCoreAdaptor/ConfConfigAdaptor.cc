/*
 * Passes settings between the interface's mirror objects and the core's configuration. Messages
 * start with the same entry check, and most records then go through one of two templates: one lets
 * the core fill a new record and converts it for the mirror, the other converts the mirror and
 * gives the record to the core. Messages that treat nil differently or need two records are
 * written out by hand, and the plain sections come from one macro. No setting is kept here; the
 * only state is the borrowed configuration pointer.
 */
#include "Adaptor/MeetingCoreAdaptor/ConfConfigAdaptor.h"

#include "Adaptor/MeetingCoreAdaptor/QVTypeConvert.h"
#include "meetingcore/config/ConfConfig.h"
#include "meetingcore/config/IConfConfig.h"
#include "platform/runloop/MainThread.h"

namespace {

// A read: a fresh record filled by the core, then copied into the mirror
// (which may be nil); the core's answer.
template <typename Record, typename Mirror, typename Read>
BOOL ReadRecord(const std::shared_ptr<Mirror>& mirror, Read read) {
    // The braces matter: plain fields of a record without a constructor of its own start at zero
    // instead of holding stack contents, and those values reach the mirror if the core leaves them
    // alone.
    Record record{};
    const BOOL ok = read(record);
    // Runs even when the core answered NO, so a refused read also overwrites the mirror. The
    // converter's own result is ignored, which is why nil does not change the answer.
    QVTypeConvert::CPPTOOC(record, mirror);
    return ok;
}

// A write: nil writes nothing; otherwise a fresh record filled from the
// mirror goes to the core.
template <typename Record, typename Mirror, typename Write>
BOOL WriteRecord(const std::shared_ptr<Mirror>& mirror, Write write) {
    if (!mirror) return 0;
    Record record{};
    // The record starts fresh, not from the stored settings: a field the converter does not set
    // goes to the core with its initial value.
    QVTypeConvert::OCTOCPP(mirror, record);
    return write(record);
}

}  // namespace

// Every entry: the main thread, and nothing to do without a configuration.
#define QV_CONFIG_ENTRY(fail)       \
    QV_ASSERT_MAIN_THREAD();        \
    IConfConfig* c = m_pConfConfig; \
    if (!c) return fail

ConfConfigAdaptor::ConfConfigAdaptor(IConfConfig* config) : m_pConfConfig(config) {}

BOOL ConfConfigAdaptor::isHardwareClient() {
    // The macro declares c, which the body uses, and returns its argument when there is no
    // configuration. In the void messages the argument is empty and leaves a bare return.
    QV_CONFIG_ENTRY(0);
    return c->IsHardwareClient();
}

BOOL ConfConfigAdaptor::initConfig() {
    QV_CONFIG_ENTRY(0);
    return c->InitConfig();
}

BOOL ConfConfigAdaptor::saveConfig() {
    QV_CONFIG_ENTRY(0);
    return c->SaveConfig();
}

BOOL ConfConfigAdaptor::loadConfig(void* module) {
    QV_CONFIG_ENTRY(0);
    return c->LoadConfig(module);
}

BOOL ConfConfigAdaptor::loadClientConfig() {
    QV_CONFIG_ENTRY(0);
    // The call is made on the concrete class, and the cast gives null for any other implementation
    // of the interface. The && then skips the call and also reduces the core's answer to 1 or 0.
    auto* concrete = dynamic_cast<CConfConfig*>(c);
    return concrete && concrete->LoadClientConfig();
}

// ---------------------------------------------------------------- converter-based

void ConfConfigAdaptor::GetDefaultVideoParam(const std::shared_ptr<VideoParamObj>& param) {
    QV_CONFIG_ENTRY();
    // The core's answer is dropped because the message returns nothing; the mirror is filled
    // either way.
    ReadRecord<VideoParam>(param, [c](VideoParam& r) { return c->GetDefaultVideoParam(r); });
}

void ConfConfigAdaptor::GetDefaultAudioParam(const std::shared_ptr<AudioParamObj>& param) {
    QV_CONFIG_ENTRY();
    ReadRecord<AudioParam>(param, [c](AudioParam& r) { return c->GetDefaultAudioParam(r); });
}

BOOL ConfConfigAdaptor::ReadClientConfig(const std::shared_ptr<ClientConfigObj>& config) {
    QV_CONFIG_ENTRY(0);
    return ReadRecord<ClientConfig>(config, [c](ClientConfig& r) { return c->ReadClientConfig(r); });
}

BOOL ConfConfigAdaptor::WriteClientConfig(const std::shared_ptr<ClientConfigObj>& config) {
    QV_CONFIG_ENTRY(0);
    return WriteRecord<ClientConfig>(config, [c](ClientConfig& r) { return c->WriteClientConfig(r); });
}

void ConfConfigAdaptor::AdjustByRoomConfig(const std::shared_ptr<RoomConfigObj>& config) {
    QV_CONFIG_ENTRY();
    RoomConfig record;
    // A mirror that cannot be converted, such as nil, stops here, so the core never adjusts its
    // settings to an empty room record.
    if (QVTypeConvert::OCTOCPP(config, record)) c->AdjustByRoomConfig(record);
}

BOOL ConfConfigAdaptor::ReadLoginParam(const std::shared_ptr<LoginParamObj>& param) {
    QV_CONFIG_ENTRY(0);
    LoginParam record;
    const BOOL ok = c->ReadLoginParam(record);
    // Written out instead of using ReadRecord because the converter's result counts here: the core
    // is asked even for nil, but its YES then becomes NO.
    return QVTypeConvert::CPPTOOC(record, param) ? ok : 0;
}

BOOL ConfConfigAdaptor::WriteLoginParam(const std::shared_ptr<LoginParamObj>& param) {
    QV_CONFIG_ENTRY(0);
    return WriteRecord<LoginParam>(param, [c](LoginParam& r) { return c->WriteLoginParam(r); });
}

BOOL ConfConfigAdaptor::MakeLoginAddrLink(const std::shared_ptr<LoginParamObj>& login,
                                          const std::shared_ptr<NetworkParamObj>& NetParam) {
    QV_CONFIG_ENTRY(0);
    LoginParam loginRecord;
    NetworkParam netRecord;
    if (!QVTypeConvert::OCTOCPP(login, loginRecord)) return 0;
    if (!QVTypeConvert::OCTOCPP(NetParam, netRecord)) return 0;
    // Both records must be converted before this call. Only the login record is copied back
    // afterwards; netRecord serves as input and is discarded.
    const BOOL ok = c->MakeLoginAddrLink(loginRecord, netRecord);
    // The lists of the mirror were appended to a fresh record: the whole
    // record comes back, so the mirror keeps its lists as they were.
    return QVTypeConvert::CPPTOOC(loginRecord, login) ? ok : 0;
}

BOOL ConfConfigAdaptor::ReadNetParam(const std::shared_ptr<NetworkParamObj>& param) {
    QV_CONFIG_ENTRY(0);
    NetworkParam record;
    const BOOL ok = c->ReadNetParam(record);
    // Follows the same rule as ReadLoginParam: the core's answer stands only if the mirror could
    // be filled.
    return QVTypeConvert::CPPTOOC(record, param) ? ok : 0;
}

BOOL ConfConfigAdaptor::WriteNetParam(const std::shared_ptr<NetworkParamObj>& param) {
    QV_CONFIG_ENTRY(0);
    return WriteRecord<NetworkParam>(param, [c](NetworkParam& r) { return c->WriteNetParam(r); });
}

void ConfConfigAdaptor::GetDefaultNetParam(const std::shared_ptr<NetworkParamObj>& param) {
    QV_CONFIG_ENTRY();
    ReadRecord<NetworkParam>(param, [c](NetworkParam& r) { return c->GetDefaultNetParam(r); });
}

BOOL ConfConfigAdaptor::ReadVideoParam(const std::shared_ptr<VideoParamObj>& param, uint8_t MediaID) {
    QV_CONFIG_ENTRY(0);
    // The channel number is captured by the lambda, so the shared template needs no parameter for
    // it. It is not checked here but passed to the core as it is.
    return ReadRecord<VideoParam>(param,
                                  [c, MediaID](VideoParam& r) { return c->ReadVideoParam(r, MediaID); });
}

BOOL ConfConfigAdaptor::WriteVideoParam(const std::shared_ptr<VideoParamObj>& param, uint8_t MediaID) {
    QV_CONFIG_ENTRY(0);
    return WriteRecord<VideoParam>(param,
                                   [c, MediaID](VideoParam& r) { return c->WriteVideoParam(r, MediaID); });
}

BOOL ConfConfigAdaptor::ReadAudioParam(const std::shared_ptr<AudioParamObj>& param) {
    QV_CONFIG_ENTRY(0);
    return ReadRecord<AudioParam>(param, [c](AudioParam& r) { return c->ReadAudioParam(r); });
}

BOOL ConfConfigAdaptor::WriteAudioParam(const std::shared_ptr<AudioParamObj>& param) {
    QV_CONFIG_ENTRY(0);
    return WriteRecord<AudioParam>(param, [c](AudioParam& r) { return c->WriteAudioParam(r); });
}

BOOL ConfConfigAdaptor::WriteCaptionParam(const std::shared_ptr<CaptionParamObj>& param) {
    QV_CONFIG_ENTRY(0);
    return WriteRecord<CaptionParam>(param, [c](CaptionParam& r) { return c->WriteCaptionParam(r); });
}

BOOL ConfConfigAdaptor::ReadCaptionParam(const std::shared_ptr<CaptionParamObj>& param) {
    QV_CONFIG_ENTRY(0);
    return ReadRecord<CaptionParam>(param, [c](CaptionParam& r) { return c->ReadCaptionParam(r); });
}

// ---------------------------------------------------------------- the other sections

#define QV_READ_WRITE(Name, Record, Mirror)                                              \
    BOOL ConfConfigAdaptor::Read##Name(const std::shared_ptr<Mirror>& param) {           \
        QV_CONFIG_ENTRY(0);                                                              \
        return ReadRecord<Record>(param, [c](Record& r) { return c->Read##Name(r); });   \
    }                                                                                    \
    BOOL ConfConfigAdaptor::Write##Name(const std::shared_ptr<Mirror>& param) {          \
        QV_CONFIG_ENTRY(0);                                                              \
        return WriteRecord<Record>(param, [c](Record& r) { return c->Write##Name(r); }); \
    }

// Each line defines one Read and one Write method. The first argument names both the message and
// the core's method, the second is the core's record and the third the mirror: the OSDParam line
// makes ReadOSDParam, which fills a VideoOSDParam through c->ReadOSDParam. The camera messages
// take a channel number as well, do not fit this pattern and follow by hand.
QV_READ_WRITE(SysParam, SysParam, SysParamObj)
QV_READ_WRITE(AVParam, AVParam, AVParamObj)
QV_READ_WRITE(FileParam, FileParam, FileParamObj)
QV_READ_WRITE(RecordParam, RecordParam, RecordParamObj)
QV_READ_WRITE(LocalRecordParam, LocalRecordParam, LocalRecordParamObj)
QV_READ_WRITE(MediaShareParam, MediaShareParam, MediaShareParamObj)
QV_READ_WRITE(MsgNotifyParam, MsgNotifyParam, MsgNotifyParamObj)
QV_READ_WRITE(OSDParam, VideoOSDParam, VideoOSDParamObj)
QV_READ_WRITE(DocShareParam, DocShareParam, DocShareParamObj)
QV_READ_WRITE(HotKeyDefParam, HotKeyDef, HotKeyDefObj)
QV_READ_WRITE(OEMInfoParam, tagOEMInfo, tagOEMInfoObj)

BOOL ConfConfigAdaptor::ReadCameraParam(const std::shared_ptr<CameraParamObj>& param, uint8_t MediaID) {
    QV_CONFIG_ENTRY(0);
    return ReadRecord<CameraParam>(param,
                                   [c, MediaID](CameraParam& r) { return c->ReadCameraParam(r, MediaID); });
}

BOOL ConfConfigAdaptor::WriteCameraParam(const std::shared_ptr<CameraParamObj>& param, uint8_t MediaID) {
    QV_CONFIG_ENTRY(0);
    return WriteRecord<CameraParam>(param,
                                    [c, MediaID](CameraParam& r) { return c->WriteCameraParam(r, MediaID); });
}

void ConfConfigAdaptor::GetDefaultMsgNotifyParam(const std::shared_ptr<MsgNotifyParamObj>& param) {
    QV_CONFIG_ENTRY();
    ReadRecord<MsgNotifyParam>(param, [c](MsgNotifyParam& r) { return c->GetDefaultMsgNotifyParam(r); });
}

void ConfConfigAdaptor::GetDefaultOSDParam(const std::shared_ptr<VideoOSDParamObj>& param) {
    QV_CONFIG_ENTRY();
    ReadRecord<VideoOSDParam>(param, [c](VideoOSDParam& r) { return c->GetDefaultOSDParam(r); });
}

BOOL ConfConfigAdaptor::GetDefaultHotKeyDefParam(const std::shared_ptr<HotKeyDefObj>& param) {
    QV_CONFIG_ENTRY(0);
    // Passes the core's answer on, unlike the two default messages above, which return nothing.
    return ReadRecord<HotKeyDef>(param, [c](HotKeyDef& r) { return c->GetDefaultHotKeyDefParam(r); });
}

// ---------------------------------------------------------------- values

BOOL ConfConfigAdaptor::WriteWaterMarkParam(int64_t timer) {
    QV_CONFIG_ENTRY(0);
    // The first cast drops the upper half and the second reads the rest as signed: 4294967301 is
    // passed as 5, and 4294967295 as -1.
    return c->WriteWaterMarkParam(static_cast<int32_t>(static_cast<uint32_t>(timer)));
}

BOOL ConfConfigAdaptor::ReadWaterMarkParam(int64_t& timer) {
    QV_CONFIG_ENTRY(0);
    // Starts at 0 so that timer gets a defined value even if the core refuses without storing one.
    int value = 0;
    const BOOL ok = c->ReadWaterMarkParam(value);
    timer = value;
    return ok;
}

BOOL ConfConfigAdaptor::ReadAppCustomParam(const std::string& name, std::string& Value) {
    QV_CONFIG_ENTRY(0);
    std::string found;
    // The name is handed over as a C string, so it ends at its first NUL.
    const BOOL ok = c->ReadAppCustomParam(name.c_str(), found);
    // Cleared before the answer is looked at, so a failed lookup cannot leave the caller with the
    // text of an earlier one.
    Value.clear();
    if (ok) QVTypeConvert::CPPTOOC(found, Value);
    return ok;
}

BOOL ConfConfigAdaptor::SearchP2PSoftware(std::map<uint64_t, std::string>& found) {
    QV_CONFIG_ENTRY(0);
    std::map<uint32_t, std::string> table;
    const BOOL ok = c->SearchP2PSoftware(table);
    // On failure the caller's map stays exactly as it was.
    if (!ok) return ok;
    // The 32-bit keys widen to 64 bits. A key already in the caller's map gets its text from the
    // core, and entries under other keys stay.
    for (const auto& [key, text] : table) QVTypeConvert::CPPTOOC(text, found[key]);
    return ok;
}

BOOL ConfConfigAdaptor::IsEqualOEMInfo(const std::shared_ptr<tagOEMInfoObj>& info) {
    QV_CONFIG_ENTRY(0);
    tagOEMInfo record;
    // The result is not checked on purpose of the nil case: the record then stays as constructed
    // and the comparison still takes place.
    QVTypeConvert::OCTOCPP(info, record);
    return c->IsEqualOEMInfo(record);
}
