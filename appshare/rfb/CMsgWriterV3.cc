/*
 * Supplies the type byte and the flush that the base class's message methods put around their
 * fields.
 */
#include "appshare/rfb/CMsgWriterV3.h"

#include "appshare/rdr/OutStream.h"

namespace rfb {

CMsgWriterV3::CMsgWriterV3(ConnParams* cp_, rdr::OutStream* os_) : CMsgWriter(cp_, os_) {}

CMsgWriterV3::~CMsgWriterV3() = default;

void CMsgWriterV3::writeClientInit(bool shared) {
    // Checked here as well, because this message does not go through startMsg.
    QV_DCHECK_RUN_ON(&m_thread);
    os->writeU8(shared ? 1 : 0);
    endMsg();
}

void CMsgWriterV3::startMsg(int type) {
    QV_DCHECK_RUN_ON(&m_thread);
    os->writeU8(static_cast<rdr::U8>(type));
}

void CMsgWriterV3::endMsg() {
    os->flush();
}

}  // namespace rfb
