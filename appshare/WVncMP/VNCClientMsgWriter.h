// The viewer's client-message writer: the version-3 writer as it stands,
// over the session out-stream, so every message is one VncData message.
// Viewer thread only.
#pragma once

#include "appshare/rfb/CMsgWriterV3.h"

class CVNCClientMsgWriter : public rfb::CMsgWriterV3 {
public:
    CVNCClientMsgWriter(rfb::ConnParams* cp, rdr::OutStream* os) : rfb::CMsgWriterV3(cp, os) {}
};
