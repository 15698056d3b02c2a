// Feeds arbitrary payloads to a joined board set as the whiteboard server's
// session data: the frame reader (packing, lengths, strings, document
// chunks) and the shared-document mapping behind it (paths, boards, pages,
// objects, files, selection). The input is a run of payloads, each a
// little-endian u16 length and that many bytes. Checks: no crash, no
// undefined behaviour, no hang, no unbounded growth.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FileManager/IFileManager.h"
#include "MultiWhiteBoard/MultiWBController.h"
#include "MultiWhiteBoard/MultiWBViewCppAdaptor.h"
#include "MultiWhiteBoard/tests/WBSessionDoubles.h"
#include "framecore/framework/CMemoryAllocator.h"
#include "framecore/frameworksdk/IComponentFactory.h"
#include "framecore/sessionmanager/testing/FakeSessionManager.h"

namespace {

using wbtest::Factory;
using wbtest::Files;

class Delegate : public MultiWBViewProtocol {
public:
    void* GetWndHandle(uint64_t) override { return this; }
    bool AddWB(uint64_t, char const*, int) override { return true; }
};

struct World {
    World() : allocator(nullptr, nullptr), factory(&allocator) {
        allocator.AddRef();
        allocator.Init2(128, 0x400000, 4);
        WBASE_NOTIFY n{};
        set.Init(&sessions, &factory, &files, n);
        bridge.SetDelegate(&delegate);
        bridge.SetController(&set);
    }
    CMemoryAllocator allocator;
    Factory factory;
    qvtest::FakeSessionManager sessions;
    Files files;
    Delegate delegate;
    MultiWBViewCppAdaptor bridge;
    CMultiWBController set;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    static World* w = new World;
    w->set.Close();
    w->files.recvs.clear();
    w->files.subFiles.clear();
    GUID g{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    if (!w->set.Create(&w->bridge, 2, &g, 1001, 7, 42, "TCP:127.0.0.1:1")) return 0;
    w->set.SetAccessMode(0xFFFF);
    // Logged in: the payloads may be anything the server could send.
    static const uint8_t kLoginOk[] = {0, 0x10, 0x15, 0, 0, 0, 0};
    w->set.Processor().ProcessMsg(kLoginOk, sizeof kLoginOk);
    size_t at = 0;
    while (at + 2 <= size) {
        const size_t n = data[at] | (data[at + 1] << 8);
        at += 2;
        if (n > size - at) break;
        std::vector<uint8_t> payload(data + at, data + at + n);
        w->set.Processor().ProcessMsg(payload.data(), static_cast<uint32_t>(payload.size()));
        at += n;
    }
    // Whatever came, the boards can be drawn and written back.
    for (uint32_t id : w->set.GetWBIDs()) w->set.Parser().OnDocOpened(id, false);
    return 0;
}
