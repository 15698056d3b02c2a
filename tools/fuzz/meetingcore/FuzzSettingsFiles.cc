// The files a client reads back: the first byte picks the file (0 the
// settings file configData.xml, 1 config.xml, 2 QosCfg.xml, 3 qos.data, 4 a
// vote file, 5 a saved password as the settings file holds it), the rest is
// its content. Each is written where the client keeps it (under a private
// HOME) and read by the code that reads it there.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "AVCore/avqostransfer/AVAutoAdjustParam.h"
#include "AVCore/avqostransfer/ParamConfig.h"
#include "meetingcore/config/ConfConfig.h"
#include "meetingcore/config/PasswordCipher.h"
#include "meetingcore/vote/VoteInfo.h"
#include "platform/paths/Paths.h"

namespace {

void Require(bool ok) {
    if (!ok) std::abort();
}

std::string Put(const std::string& name, const uint8_t* data, size_t size) {
    const std::string path = platform::paths::join(platform::paths::documentsFolder(), name);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

void Settings(int which, const uint8_t* data, size_t size) {
    const std::string docs = platform::paths::documentsFolder() + "/";
    const std::string config = docs + "config.xml";
    if (which == 0) {
        Put("configData.xml", data, size);
        std::filesystem::remove(config);
    } else {
        Put("config.xml", data, size);
        std::filesystem::remove(docs + "configData.xml");
    }
    CConfConfig c;
    c.SetConfigPath(config.c_str(), docs.c_str());
    c.LoadConfig(nullptr);
    ClientConfig cc;
    c.ReadClientConfig(cc);
    LoginParam login;
    c.ReadLoginParam(login);
}

void Password(const uint8_t* data, size_t size) {
    const std::string stored(reinterpret_cast<const char*>(data), size);
    const std::string keys = platform::paths::documentsFolder() + "/key";
    std::filesystem::create_directories(keys);
    CPasswordCipher cipher(keys);
    std::string clear;
    const CPasswordCipher::Reveal r = cipher.Open(stored, clear);
    Require((r == CPasswordCipher::Reveal::Plain) == !CPasswordCipher::IsProtected(stored));
    if (r == CPasswordCipher::Reveal::Plain) Require(clear == stored);
    // What it opens it protects again, and that opens to the same.
    if (r != CPasswordCipher::Reveal::Failed) {
        std::string again, back;
        Require(cipher.Protect(clear, again));
        Require(cipher.Open(again, back) == CPasswordCipher::Reveal::Opened && back == clear);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // config.xml's reader prints what it reads.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 262144) return 0;
    const uint8_t* p = data + 1;
    const size_t n = size - 1;
    switch (data[0]) {
        case 0:
        case 1:
            Settings(data[0], p, n);
            break;
        case 2: {
            Put("QosCfg.xml", p, n);
            AVQOS_TRANSFER::CParamConfig::LoadParam();
            AVQOS_TRANSFER::QosClientSParam param;
            AVQOS_TRANSFER::CParamConfig::ReadQosClientSParam(param);
            break;
        }
        case 3:
            Put("qos.data", p, n);
            WMultiAVMP::CAVAutoAdjustParam::InitParam();
            WMultiAVMP::CAVAutoAdjustParam::LoadParam();
            break;
        case 4: {
            CVoteInfo vote;
            vote.Load(Put("vote.xml", p, n).c_str());
            break;
        }
        case 5:
            Password(p, n);
            break;
        default:
            break;
    }
    return 0;
}
