// The version-3 client writer: every message starts with its type byte and
// ends with a flush of the out-stream. Viewer thread only.
#pragma once

#include "appshare/rfb/CMsgWriter.h"

namespace rfb {

class CMsgWriterV3 : public CMsgWriter {
public:
    CMsgWriterV3(ConnParams* cp, rdr::OutStream* os);
    ~CMsgWriterV3() override;

    void writeClientInit(bool shared) override;
    void startMsg(int type) override;
    void endMsg() override;
};

}  // namespace rfb
