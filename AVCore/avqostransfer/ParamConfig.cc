/*
 * Keeps one process-wide set of values under a lock and mirrors it in an XML file. Loading starts
 * from the defaults and replaces just the values it can read. Writing changes memory first, then
 * rewrites the whole file while the lock is still held, so file and memory follow the same order
 * of updates.
 */
#include "AVCore/avqostransfer/ParamConfig.h"

#include <tinyxml.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "AVCore/avqostransfer/AVQosDefs.h"
#include "framecore/zarivuve/WMutex.h"
#include "framecore/zarivuve/WTiXmlParse.h"
#include "platform/paths/Paths.h"

namespace AVQOS_TRANSFER {

QosClientSParam CParamConfig::m_param = CParamConfig::Defaults();
ZARIVUVE::WMutex CParamConfig::m_lock;

namespace {

// Null both for a missing element and for one without text; the readers then leave their output,
// and so the default, as it was.
const char* ChildText(TiXmlElement* root, const char* name) {
    TiXmlElement* e = root->FirstChildElement(name);
    return e ? e->GetText() : nullptr;
}

void ReadU32(TiXmlElement* root, const char* name, uint32_t& out) {
    const char* t = ChildText(root, name);
    if (t) out = static_cast<uint32_t>(std::atoi(t));
}

// Scales outside 0..ceiling (or not numbers at all) would drive the parity count beyond what the
// stream's code can carry; such values are ignored.
void ReadScale(TiXmlElement* root, const char* name, double ceiling, double& out) {
    const char* t = ChildText(root, name);
    if (!t) return;
    char text[65];
    std::strncpy(text, t, 64);
    // strncpy adds no terminator when the text has 64 characters or more.
    text[64] = '\0';
    double v = std::atof(text);
    if (!std::isfinite(v) || v < 0) return;
    // With a ceiling of 0.75, "0.9" becomes 0.75, while "-1" or "nan" has already returned and
    // keeps the default.
    out = v > ceiling ? ceiling : v;
}

}  // namespace

std::string CParamConfig::FilePath() {
    return platform::paths::join(platform::paths::documentsFolder(), "QosCfg.xml");
}

void CParamConfig::LoadParam() {
    ZARIVUVE::WMutexLock guard(m_lock);
    m_param = Defaults();
    try {
        LoadFileLocked();
    } catch (const std::bad_alloc&) {
        // Memory may run out after some fields were read; going back to the defaults avoids a mix
        // of both.
        m_param = Defaults();
    }
}

void CParamConfig::LoadFileLocked() {
    TiXmlDocument doc;
    if (!ZARIVUVE::TiXmlLoadFile(doc, FilePath())) return;
    TiXmlElement* root = doc.FirstChildElement("root");
    if (!root) return;
    ReadU32(root, "ALostDuration", m_param.ALostDuration);
    ReadU32(root, "VLostDuration", m_param.VLostDuration);
    ReadScale(root, "ARScale", 1.0, m_param.ARScale);
    ReadScale(root, "VRScale", 0.75, m_param.VRScale);
}

void CParamConfig::SaveLocked() {
    try {
        SaveFileLocked();
    } catch (const std::bad_alloc&) {
        // Saving failures are not reported; the values stay in memory.
    }
}

void CParamConfig::SaveFileLocked() {
    TiXmlDocument doc;
    doc.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    auto* root = new TiXmlElement("root");
    doc.LinkEndChild(root);
    // LinkEndChild passes ownership to the parent, so the document frees all nodes when it goes
    // out of scope.
    auto add = [root](const char* name, const char* text) {
        auto* e = new TiXmlElement(name);
        e->LinkEndChild(new TiXmlText(text));
        root->LinkEndChild(e);
    };
    char buf[64];
    snprintf(buf, sizeof(buf), "%d", static_cast<int>(m_param.ALostDuration));
    add("ALostDuration", buf);
    snprintf(buf, sizeof(buf), "%d", static_cast<int>(m_param.VLostDuration));
    add("VLostDuration", buf);
    // Three decimals are kept: 0.12345 reads back as 0.123 on the next load, while memory holds
    // the full value.
    snprintf(buf, sizeof(buf), "%.3f", m_param.ARScale);
    add("ARScale", buf);
    snprintf(buf, sizeof(buf), "%.3f", m_param.VRScale);
    add("VRScale", buf);
    doc.SaveFile(FilePath().c_str());  // a failed save is not reported
}

void CParamConfig::SaveParam() {
    ZARIVUVE::WMutexLock guard(m_lock);
    SaveLocked();
}

void CParamConfig::ReadQosClientSParam(QosClientSParam& out) {
    ZARIVUVE::WMutexLock guard(m_lock);
    out = m_param;
}

void CParamConfig::WriteQosClientSParam(const QosClientSParam& in) {
    ZARIVUVE::WMutexLock guard(m_lock);
    m_param = in;
    SaveLocked();
}

// Changing one half under the lock keeps two streams from undoing each other's values, which a
// separate read and write could do. Any type other than audio goes to the video half.
void CParamConfig::WriteMediaParam(int mediaType, uint32_t lostDuration, double scale) {
    ZARIVUVE::WMutexLock guard(m_lock);
    if (mediaType == QOS_MEDIA_AUDIO) {
        m_param.ALostDuration = lostDuration;
        m_param.ARScale = scale;
    } else {
        m_param.VLostDuration = lostDuration;
        m_param.VRScale = scale;
    }
    SaveLocked();
}

}  // namespace AVQOS_TRANSFER
