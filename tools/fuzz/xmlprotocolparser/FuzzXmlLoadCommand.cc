// Feeds arbitrary bytes to WXmlParser_LoadCommand as a buffer without a
// terminator, reads every field of what loads, and checks that a loaded
// command printed by TinyXML loads again with the same id.
#include <tinyxml.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "framecore/xmlprotocolparser/WXmlParser.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    if (size > 1 << 20) return 0;
    // An exact-size copy: any read past `size` is a heap overflow.
    auto buf = std::make_unique<char[]>(size ? size : 1);
    std::memcpy(buf.get(), data, size);
    TiXmlElement e("");
    char const* end = WXmlParser_LoadCommand(e, buf.get(), static_cast<int>(size));
    if (!end) return 0;
    if (end < buf.get() || end > buf.get() + size) __builtin_trap();

    uint16_t id = 0;
    bool hasId = WXmlParser_GetCommand(&e, id) != nullptr;
    int seq = 0;
    WXmlParser_GetSeqnum(&e, seq);
    WXmlParser_GetVersion(&e);
    int fields = 0;
    for (TiXmlElement* f = e.FirstChildElement(); f && fields < 32; f = f->NextSiblingElement(), ++fields) {
        char const* name = f->Value();
        char text[64];
        wchar_t wide[64];
        int n = 0;
        _GUID g = {};
        WXmlParser_GetFieldValue(&e, name, text, sizeof(text));
        WXmlParser_GetFieldValue(&e, name, wide, 64);
        WXmlParser_GetFieldValue(&e, name, n);
        WXmlParser_GetFieldValue(&e, name, g);
    }

    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    e.Accept(&printer);
    TiXmlElement again("");
    if (!WXmlParser_LoadCommand(again, printer.CStr(), static_cast<int>(printer.Size()))) __builtin_trap();
    uint16_t id2 = 0;
    if (hasId && (!WXmlParser_GetCommand(&again, id2) || id2 != id)) __builtin_trap();
    return 0;
}
