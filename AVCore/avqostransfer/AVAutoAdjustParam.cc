/*
 * Keeps one process-wide set of audio and video adjustment thresholds and fills it in two steps:
 * InitParam stores the defaults, then LoadParam lays the values from the XML file over them.
 * InitParam has to come first, since its first run would overwrite values already loaded. One
 * static lock guards both sets and the flag, and readers receive copies, so nobody holds a
 * reference into the shared values.
 */
#include "AVCore/avqostransfer/AVAutoAdjustParam.h"

#include <tinyxml.h>

#include <cmath>
#include <cstdlib>
#include <new>

#include "framecore/zarivuve/WMutex.h"
#include "framecore/zarivuve/WTiXmlParse.h"
#include "platform/paths/Paths.h"

namespace WMultiAVMP {

bool CAVAutoAdjustParam::m_bInitialized = false;
AVAdjustMediaParam CAVAutoAdjustParam::m_audio{};
AVAdjustMediaParam CAVAutoAdjustParam::m_video{};
ZARIVUVE::WMutex CAVAutoAdjustParam::m_lock;

namespace {

// Null stands both for a missing element and for one without text, so the readers below treat the
// two alike. The text belongs to the document and lives only as long as it does.
const char* Text(TiXmlElement* parent, const char* name) {
    TiXmlElement* e = parent->FirstChildElement(name);
    return e ? e->GetText() : nullptr;
}

// Only missing text keeps the old value. strtol stops at the first character that does not fit, so
// "15ms" stores 15 and "abc" stores 0.
void ReadInt(TiXmlElement* parent, const char* name, int& out) {
    if (const char* t = Text(parent, name)) out = static_cast<int>(std::strtol(t, nullptr, 10));
}

void ReadU32(TiXmlElement* parent, const char* name, uint32_t& out) {
    if (const char* t = Text(parent, name)) out = static_cast<uint32_t>(std::strtol(t, nullptr, 10));
}

// A factor that is not a finite number cannot scale anything; it keeps the previous value.
void ReadFactor(TiXmlElement* parent, const char* name, double& out) {
    if (const char* t = Text(parent, name)) {
        double v = std::strtod(t, nullptr);
        if (std::isfinite(v)) out = v;
    }
}

// p arrives holding the current values, so a missing group or element leaves its fields as they
// were.
void ReadMedia(TiXmlElement* media, AVAdjustMediaParam& p) {
    ReadInt(media, "autoadjust", p.autoadjust);
    if (TiXmlElement* g = media->FirstChildElement("goodcond")) {
        ReadU32(g, "fecplr", p.good.fecplr);
        ReadU32(g, "plr", p.good.plr);
        ReadU32(g, "bovr", p.good.bovr);
        ReadU32(g, "bfecplr", p.good.bfecplr);
        ReadU32(g, "bplr", p.good.bplr);
        ReadU32(g, "goodcount", p.good.goodcount);
        ReadU32(g, "cpu", p.good.cpu);
        ReadFactor(g, "upscale", p.good.upscale);
    }
    if (TiXmlElement* b = media->FirstChildElement("badcond")) {
        ReadU32(b, "bovr", p.bad.bovr);
        ReadU32(b, "badcount", p.bad.badcount);
        ReadFactor(b, "downscale", p.bad.downscale);
    }
}

}  // namespace

AVAdjustMediaParam CAVAutoAdjustParam::AudioDefaults() {
    // The values go by position in the structs, so reordering fields there changes their meaning
    // here. The good group ends with goodcount 5, cpu 100 and upscale 1.0; the bad group is bovr
    // 25, badcount 2 and downscale 1.0.
    return {1, {0, 10, 0, 2, 15, 5, 100, 1.0}, {25, 2, 1.0}};
}
AVAdjustMediaParam CAVAutoAdjustParam::VideoDefaults() {
    return {1, {0, 10, 0, 2, 15, 5, 80, 1.1}, {25, 1, 0.5}};
}

std::string CAVAutoAdjustParam::FilePath() {
    return platform::paths::join(platform::paths::documentsFolder(), "qos.data");
}

void CAVAutoAdjustParam::InitParam() {
    ZARIVUVE::WMutexLock guard(m_lock);
    // A repeated call must not put the defaults back over loaded values.
    if (m_bInitialized) return;
    m_audio = AudioDefaults();
    m_video = VideoDefaults();
    m_bInitialized = true;
}

void CAVAutoAdjustParam::LoadParam() {
    ZARIVUVE::WMutexLock guard(m_lock);
    try {
        TiXmlDocument doc;
        if (!ZARIVUVE::TiXmlLoadFile(doc, FilePath())) return;
        TiXmlElement* root = doc.FirstChildElement("root");
        if (!root) return;
        // Reading goes into copies that are stored only at the end, so running out of memory
        // halfway changes neither set.
        AVAdjustMediaParam audio = m_audio, video = m_video;
        if (TiXmlElement* a = root->FirstChildElement("audio")) ReadMedia(a, audio);
        if (TiXmlElement* v = root->FirstChildElement("video")) ReadMedia(v, video);
        m_audio = audio;
        m_video = video;
    } catch (const std::bad_alloc&) {
        // Out of memory while reading: the values stay as they were.
    }
}

AVAdjustMediaParam CAVAutoAdjustParam::Audio() {
    ZARIVUVE::WMutexLock guard(m_lock);
    return m_audio;
}

AVAdjustMediaParam CAVAutoAdjustParam::Video() {
    ZARIVUVE::WMutexLock guard(m_lock);
    return m_video;
}

}  // namespace WMultiAVMP
