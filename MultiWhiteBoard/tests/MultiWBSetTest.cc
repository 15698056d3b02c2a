// The board set with its server session, the shared-document mapping and
// the component, against an in-memory session manager: the join sequence,
// the notifications, the exact paths and XML written, what received nodes
// do (with the follow rule), the set's limits and naming, and the page
// containers' layout. Frames are written and read here from the wire
// tables.
#include <gtest/gtest.h>
#include <tinyxml.h>
#include <zlib.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "MultiWhiteBoard/IWMultiWhiteBoardImp.h"
#include "MultiWhiteBoard/MultiWBController.h"
#include "MultiWhiteBoard/MultiWBMsgParser.h"
#include "MultiWhiteBoard/MultiWBViewCppAdaptor.h"
#include "MultiWhiteBoard/WBController.h"
#include "MultiWhiteBoard/WBDoc.h"
#include "MultiWhiteBoard/WBObject.h"
#include "MultiWhiteBoard/WBPage.h"
#include "MultiWhiteBoard/tests/WBSessionDoubles.h"
#include "framecore/framework/CMemoryAllocator.h"
#include "framecore/frameworksdk/IComponentFactory.h"
#include "framecore/sessionmanager/testing/FakeSessionManager.h"
#include "platform/graphics/testing/ImageTools.h"
#include "platform/runloop/RunLoop.h"

namespace {

using wbtest::Factory;
using wbtest::Files;
using Bytes = std::vector<uint8_t>;

// The meeting window's side: boards shown as tabs in order.
class Delegate : public MultiWBViewProtocol {
public:
    std::vector<uint64_t> tabs;
    std::vector<std::string> boxes;
    bool refuse = false;
    // The delegate itself stands for the window of each board, so the handle is not null.
    void* GetWndHandle(uint64_t) override { return this; }
    // Accepts documents of type 1 and appends the tab, so the order of tabs is the order in which
    // boards were added.
    bool AddWB(uint64_t id, char const*, int docType) override {
        if (refuse || docType != 1) return false;
        tabs.push_back(id);
        return true;
    }
    // The tabs behind a closed one move down by one index, which the choice of the next active
    // board depends on.
    void CloseWB(uint64_t id) override { std::erase(tabs, id); }
    // An index outside the tabs, negative ones included, answers 0, the value that stands for no
    // board.
    uint64_t GetWBID(int index) override {
        return index >= 0 && index < static_cast<int>(tabs.size()) ? tabs[static_cast<size_t>(index)] : 0;
    }
    // Keeps the text in place of showing it, so a test can check which message the user would have
    // seen.
    uint32_t MessageBox(char const* text, uint32_t) override {
        boxes.push_back(text);
        return 0;
    }
};

void Put16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutStr(Bytes& b, char const* s) {
    // Null is a bare zero length. An empty string would be the length 1 and a zero byte, which the
    // other side reads as present.
    if (!s) return Put16(b, 0);
    Put16(b, static_cast<uint16_t>(std::strlen(s) + 1));
    b.insert(b.end(), s, s + std::strlen(s) + 1);
}
// A string, because injected events carry their data as one. It is built with a count, since a
// literal "\0" would be taken as an empty string and the flag byte would be lost.
std::string Plain(Bytes const& body) {
    std::string p(1, '\0');
    p.append(body.begin(), body.end());
    return p;
}
// Undoes the packing of a sent payload: flag 0 is copied without the flag, anything else goes
// through zlib. Data that does not inflate gives an empty body, which Describe then shows as
// "frame 0000".
Bytes Body(std::vector<uint8_t> const& payload) {
    if (payload.empty()) return {};
    if (payload[0] == 0) return Bytes(payload.begin() + 1, payload.end());
    Bytes out(65536);
    uLongf n = out.size();
    if (uncompress(out.data(), &n, payload.data() + 1, payload.size() - 1) != Z_OK) return {};
    out.resize(n);
    return out;
}
// Fewer than two bytes give 0, so Describe can be called on an empty body.
uint16_t Id(Bytes const& b) {
    return b.size() < 2 ? 0 : static_cast<uint16_t>(b[0] | (b[1] << 8));
}
// "insert <path> <xml>", "modify <path> <xml>", "delete <path>" or the id.
std::string Describe(Bytes const& b) {
    // Reads one string and moves at past it, so calls in a row walk through the frame. The length
    // counts the closing zero, hence n - 1 characters. It relies on lengths that are right, as in
    // frames the code under test has built.
    auto str = [&](size_t& at) {
        uint16_t n = static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
        at += 2;
        std::string s = n ? std::string(reinterpret_cast<char const*>(&b[at]), n - 1) : "(null)";
        at += n;
        return s;
    };
    size_t at = 0;
    switch (Id(b)) {
        case 0x1505: {
            // Skips the id and the two bytes shown in brackets.
            at = 4;
            // The three strings are read in this order, one after another. name is not printed but
            // has to be read, or xml would start at the wrong place.
            std::string path = str(at), name = str(at), xml = str(at);
            return "insert[" + std::to_string(b[2]) + "," + std::to_string(b[3]) + "] \"" + path + "\" " +
                   xml;
        }
        case 0x1506: {
            at = 2;
            std::string path = str(at), xml = str(at);
            return "modify \"" + path + "\" " + xml;
        }
        case 0x1507: {
            at = 2;
            return "delete \"" + str(at) + "\"";
        }
        default: {
            // Four hex digits and the zero need five bytes. Frames such as the login, the document
            // request and the goodbye appear by id alone.
            char hex[8];
            std::snprintf(hex, sizeof hex, "%04x", Id(b));
            return std::string("frame ") + hex;
        }
    }
}

// Global because the notification is a plain function pointer with no object to collect in. The
// BoardSet constructor empties it, so codes do not leak from one test into the next.
std::vector<uint32_t> g_codes;
// Keeps the codes of message 204, the number the fixtures register in dwNotifyMsg, and passes over
// any other.
int8_t OnCode(uint32_t msg, uint64_t code, int64_t, uint32_t, uint64_t) {
    if (msg == 204) g_codes.push_back(static_cast<uint32_t>(code));
    return 1;
}

constexpr uint16_t kAppID = 42;
constexpr char kLink[] = "TCP:127.0.0.1:1093";
// The same value on each call, so every Create in these tests names the same GUID.
GUID ServerGuid() {
    return GUID{0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};
}

// Drives a board set without a network. Tests inject session events and server frames, let the run
// loop finish, then look at the frames the set sent, the codes it notified and the tabs of the
// delegate. The set is declared last and so is destroyed before everything it points to.
class BoardSet : public ::testing::Test {
protected:
    // factory takes the address of allocator, so allocator has to be declared and built first.
    BoardSet() : allocator(nullptr, nullptr), factory(&allocator) {
        allocator.AddRef();
        allocator.Init2(128, 0x400000, 4);
        g_codes.clear();
        WBASE_NOTIFY n{};
        // With the callback type, notifications arrive as direct calls of OnCode.
        n.nNotifyType = WBASE_NOTIFY_TYPE_CALLBACK;
        n.pNotifyProc = &OnCode;
        n.dwNotifyMsg = 204;
        EXPECT_TRUE(set.Init(&sessions, &factory, &files, n));
        // The bridge sits between both sides: the set shows its tabs through the delegate, and the
        // delegate's side reaches the set through the controller pointer.
        bridge.SetDelegate(&delegate);
        bridge.SetController(&set);
    }
    // Closes while the bridge, the delegate and the session manager still exist, since closing can
    // still send a goodbye and remove tabs.
    ~BoardSet() override { set.Close(); }

    // The newest session. After a Close and another Create the older ones are still listed, and
    // events for those would not reach the running set.
    uint16_t Session() {
        auto created = sessions.Created();
        return created.empty() ? 0 : created.back().id;
    }
    // Runs what is waiting on the run loop, so the results of an event can be checked straight
    // afterwards.
    void Pump() { platform::runloop::runUntilIdle(); }
    void Event(uint32_t code, std::string const& data = {}) {
        sessions.InjectEvent(Session(), code, data);
        Pump();
    }
    // 0x1004 is the event that carries received data; the others used here have an empty string.
    void Frame(Bytes const& body) { Event(0x1004, Plain(body)); }
    // Describes the frames from index from on. A test takes SentCount first and passes it, so that
    // frames of the join do not get in the way. Tries that the session answered with busy are in
    // this list as well.
    std::vector<std::string> Sent(size_t from = 0) {
        std::vector<std::string> out;
        auto all = sessions.SentData();
        for (size_t i = from; i < all.size(); ++i) out.push_back(Describe(Body(all[i].data)));
        return out;
    }
    size_t SentCount() { return sessions.SentData().size(); }
    // Result 0 admits the client; the other results used in these tests are refusals.
    static Bytes LoginRep(uint16_t result) {
        Bytes b;
        Put16(b, 0x1510);
        Put16(b, result);
        Put16(b, 0);
        return b;
    }
    // The whole document as a single chunk: the total size and the length of the chunk are equal
    // and the number is 0. The text must fit the 16-bit chunk length.
    static Bytes Doc(std::string const& text) {
        Bytes b;
        Put16(b, 0x1513);
        Put32(b, static_cast<uint32_t>(text.size()));
        Put16(b, 0);
        Put16(b, static_cast<uint16_t>(text.size()));
        b.insert(b.end(), text.begin(), text.end());
        return b;
    }
    // What another member's insert looks like: the bytes 2 and 0, the path of the parent, no name,
    // then the xml. An empty path means the top of the document.
    static Bytes Insert(char const* path, char const* xml) {
        Bytes b;
        Put16(b, 0x1505);
        b.push_back(2);
        b.push_back(0);
        PutStr(b, path);
        PutStr(b, nullptr);
        PutStr(b, xml);
        return b;
    }
    // The path names the node itself and the xml is its new form, unlike Insert, where the path
    // names the parent.
    static Bytes Modify(char const* path, char const* xml) {
        Bytes b;
        Put16(b, 0x1506);
        PutStr(b, path);
        PutStr(b, xml);
        return b;
    }
    static Bytes Delete(char const* path) {
        Bytes b;
        Put16(b, 0x1507);
        PutStr(b, path);
        return b;
    }
    // Created, logged in, and the document received.
    void Join(std::string const& doc = "<WBDoc><WBSel Sel=\"0\"/></WBDoc>", uint32_t mode = 0xFFFF) {
        GUID g = ServerGuid();
        // Type 2 is the set with a server session; it needs the address link and the application
        // id.
        ASSERT_TRUE(set.Create(&bridge, 2, &g, 1001, 77, kAppID, kLink));
        set.SetAccessMode(mode);
        // The order is fixed: the created event makes the set send its login, the reply makes it
        // ask for the document, and the document makes it ready.
        Event(0x1001);
        Frame(LoginRep(0));
        Frame(Doc(doc));
        // ASSERT in a helper returns from Join alone. A test that goes on after a failed join will
        // report further failures.
        ASSERT_TRUE(set.IsDocReceived());
    }

    CMemoryAllocator allocator;
    Factory factory;
    qvtest::FakeSessionManager sessions;
    Files files;
    Delegate delegate;
    MultiWBViewCppAdaptor bridge;
    CMultiWBController set;
};

TEST_F(BoardSet, TheJoinSequenceGoesCreatedLoginDocumentSelection) {
    GUID g = ServerGuid();
    ASSERT_TRUE(set.Create(&bridge, 2, &g, 1001, 77, kAppID, kLink));
    // Access is given before the events, so the set already has it when the document arrives and
    // it writes its own selection.
    set.SetAccessMode(0xFFFF);
    auto created = sessions.Created();
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].addrLink, kLink);
    EXPECT_EQ(created[0].dstAppId, kAppID);
    EXPECT_EQ(SentCount(), 0u) << "nothing before the session is created";
    Event(0x1001);
    auto sent = sessions.SentData();
    ASSERT_EQ(sent.size(), 1u);
    Bytes login = Body(sent[0].data);
    // 4 bytes of header, two 4-byte numbers and a 16-byte GUID.
    ASSERT_EQ(login.size(), 28u);
    EXPECT_EQ(Id(login), 0x1500);
    // Low 16 bits of the first number, the 1001 given to Create. The 77 below it fits in one byte,
    // so byte 8 is enough.
    EXPECT_EQ(login[4] | (login[5] << 8), 1001);
    EXPECT_EQ(login[8], 77);
    Frame(LoginRep(0));
    // Index 0 is the login, so this is the document request and nothing besides.
    EXPECT_EQ(Sent(1), std::vector<std::string>{"frame 1503"});
    Frame(Doc("<WBDoc><WBSel Sel=\"0\"/></WBDoc>"));
    // The set answers the document with its own selection, inserted at the top. The second flag is
    // 1 here, while boards and objects are inserted with 0.
    EXPECT_EQ(Sent(2), std::vector<std::string>{"insert[2,1] \"\" <WBSel Sel=\"0\" />"});
    // A join that goes well notifies no code; codes report failures and endings.
    EXPECT_TRUE(g_codes.empty());
}

// The created event may be notified before CreateSession has returned and
// its id is stored: it is still taken.
TEST_F(BoardSet, ACreatedEventNotifiedBeforeTheIdIsStoredIsNotLost) {
    // Makes the session manager send the created event from inside CreateSession, when the set
    // does not yet know the id of its session.
    sessions.NotifyOnCreate(0x1001);
    GUID g = ServerGuid();
    ASSERT_TRUE(set.Create(&bridge, 2, &g, 1001, 77, kAppID, kLink));
    Pump();
    // One login exactly: the early event is neither dropped nor handled twice.
    ASSERT_EQ(SentCount(), 1u);
    EXPECT_EQ(Id(Body(sessions.SentData()[0].data)), 0x1500);
}

// The codes seen by the application: 1 when the session could not be created, 2 when the login was
// refused, 3 when the session closed or the server said goodbye. A goodbye before the document
// arrived stays silent, and so do reconnecting and writable events.
TEST_F(BoardSet, NotificationCodesTable) {
    struct Case {
        char const* what;
        std::vector<std::pair<uint32_t, Bytes>> events;  // code, frame for 0x1004
        std::vector<uint32_t> codes;
    };
    std::vector<Case> cases = {
        {"create failed", {{0x1002, {}}}, {1}},
        {"login refused", {{0x1001, {}}, {0x1004, LoginRep(9)}}, {2}},
        {"closed", {{0x1001, {}}, {0x1003, {}}}, {3}},
        {"goodbye before the document",
         {{0x1001, {}}, {0x1004, LoginRep(0)}, {0x1004, {0x01, 0x15, 0, 0}}},
         {}},
        {"goodbye after the document",
         {{0x1001, {}}, {0x1004, LoginRep(0)}, {0x1004, Doc("<WBDoc/>")}, {0x1004, {0x01, 0x15, 0, 0}}},
         {3}},
        {"reconnecting and writable", {{0x1005, {}}, {0x1006, {}}, {0x1007, {}}}, {}},
    };
    for (auto const& c : cases) {
        // The set still runs from the row before and would refuse a second Create. The codes are
        // cleared after the Close, so nothing it notifies counts for this row.
        set.Close();
        g_codes.clear();
        GUID g = ServerGuid();
        ASSERT_TRUE(set.Create(&bridge, 2, &g, 1001, 77, kAppID, kLink)) << c.what;
        // Frames go along with 0x1004 alone. Each event is pumped before the next one is injected,
        // so the rows also fix the order.
        for (auto const& [code, frame] : c.events) Event(code, code == 0x1004 ? Plain(frame) : std::string());
        EXPECT_EQ(g_codes, c.codes) << c.what;
    }
}

TEST_F(BoardSet, CloseSaysGoodbyeOnlyAfterTheDocumentAndCreateWorksAgain) {
    GUID g = ServerGuid();
    ASSERT_TRUE(set.Create(&bridge, 2, &g, 1001, 77, kAppID, kLink));
    Event(0x1001);
    set.Close();
    // The session is closed even though the join had not finished.
    EXPECT_EQ(sessions.Closed().size(), 1u);
    EXPECT_EQ(Sent(1), std::vector<std::string>{}) << "no goodbye before the document";
    // The same set joins again after Close, with a new session, and Session() now answers that
    // newer one.
    Join();
    const size_t before = SentCount();
    set.Close();
    // Once the document is there, Close writes one goodbye, and no deletes for boards.
    EXPECT_EQ(Sent(before), std::vector<std::string>{"frame 1501"});
    EXPECT_EQ(sessions.Created().size(), 2u);
    // A type-2 set needs its address link; a running set refuses a second one.
    EXPECT_FALSE(set.Create(&bridge, 2, &g, 1001, 77, kAppID, nullptr));
    set.Close();
    // Brings the set back to a running state, so the refusal that follows is due to that and not
    // to the arguments.
    Join();
    EXPECT_FALSE(set.Create(&bridge, 2, &g, 1001, 77, kAppID, kLink));
}

TEST_F(BoardSet, ABoardOpenedHereIsWrittenWithItsChildrenInOrder) {
    Join();
    const size_t before = SentCount();
    // A null file opens a blank board. The answer is its id, with 0 for failure.
    const uint32_t id = set.OnOpen(nullptr, 1);
    ASSERT_NE(id, 0u);
    auto sent = Sent(before);
    ASSERT_GE(sent.size(), 2u);
    const std::string item = sent[0];
    // Ids are unsigned in the code but written as signed decimals, so an id with the top bit set
    // appears as a negative number.
    const std::string sid = std::to_string(static_cast<int32_t>(id));
    EXPECT_EQ(item.rfind("insert[2,0] \"\" <WBItem ", 0), 0u) << item;
    // The children in their order, the Tool with only Sel.
    const char* order[] = {"<FileList />",  "<Tool Sel=", "<Rotate Angle=", "<BkColor color=",
                           "<Indicator X=", "<Doc ",      "<Scroll ptX=",   "<Action Name=\"\" />"};
    // The board is the first new1 of this set. Its opening tag must match whole, so no further
    // attribute may slip in.
    size_t at = item.find("<WBItem ID=\"" + sid + "\" Name=\"new1\">");
    ASSERT_NE(at, std::string::npos) << item;
    for (char const* child : order) {
        // Each search begins where the previous child was found. A child that is present but too
        // early is not found, which makes this a check of the order.
        const size_t next = item.find(child, at);
        ASSERT_NE(next, std::string::npos) << child << " in " << item;
        at = next;
    }
    // No page is announced for the fresh board: Zoom is left out of its Tool.
    EXPECT_EQ(item.find("Zoom="), std::string::npos);
    // The insert comes first and the selection second, so receivers know the board before they are
    // told to select it.
    EXPECT_EQ(sent[1], "modify \"WBSel\" <WBSel Sel=\"" + sid + "\" />");
}

TEST_F(BoardSet, OutwardOperationsWriteTheirExactPaths) {
    Join();
    const uint32_t id = set.OnOpen(nullptr, 1);
    ASSERT_NE(id, 0u);
    // Called directly, so each row tests the path and xml of one operation without the
    // controller's own steps around it.
    CMultiWBMsgParser& p = set.Parser();
    // Every path below a board starts with this component.
    const std::string w = "WBItem ID=" + std::to_string(static_cast<int32_t>(id));
    GUID file{0xAABBCCDD, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    // Not put on any page: the test owns it and deletes it at the end. OnRemoveObject and
    // OnAddObject merely read it.
    CWBObject* o = CreateWBObject(40, WBOBJ_LINE);
    ASSERT_TRUE(
        o->Load(std::string("<Obj ID=\"40\" Type=\"1\" LS=\"0\" LW=\"3\" LC=\"0\"><Pt Id=\"1\" X=\"10\" "
                            "Y=\"20\"/><Pt Id=\"2\" X=\"30\" Y=\"40\"/></Obj>")));
    // These functions capture by reference, so page, file and the parser must outlive the table,
    // as they do in this scope.
    struct Case {
        std::function<bool()> write;
        std::string frame;
    };
    tagSIZE page{0, 0};
    // The height is needed below, where points are expected mirrored against it.
    set.GetWBController(id)->GetDoc().GetPageSize(page);
    std::vector<Case> cases = {
        {[&] { return p.OnModifyTool(id, 150, 2); },
         "modify \"" + w + "/Tool\" <Tool Sel=\"2\" Zoom=\"150\" />"},
        {[&] {
             return p.OnModifyScroll(id, 1, WB_CONTROL_SCROLL{5, 6});
         },
         "modify \"" + w + "/Scroll\" <Scroll ptX=\"5\" ptY=\"6\" />"},
        {[&] { return p.OnModifyIndicator(id, 7, 8); },
         "modify \"" + w + "/Indicator\" <Indicator X=\"7\" Y=\"8\" />"},
        {[&] { return p.OnAction(id, nullptr); }, "modify \"" + w + "/Action\" <Action Name=\"\" />"},
        {[&] { return p.OnRotateDoc(id, 90); }, "modify \"" + w + "/Rotate\" <Rotate Angle=\"90\" />"},
        {[&] { return p.OnSetViewBkColor(id, 3); }, "modify \"" + w + "/BkColor\" <BkColor color=\"3\" />"},
        {[&] { return p.OnAddFileItem(id, file, 9, 41, "TCP:h:1"); },
         "insert[2,0] \"" + w +
             "/FileList\" <File Guid=\"{aabbccdd-0001-0002-0304-05060708090a}\" Link=\"TCP:h:1\" "
             "AppID=\"41\" "
             "CheckCode=\"9\" />"},
        {[&] { return p.OnRemoveFile(id, file); },
         "delete \"" + w + "/FileList/File Guid={aabbccdd-0001-0002-0304-05060708090a}\""},
        {[&] { return p.OnRemoveObject(id, 1, o); }, "delete \"" + w + "/Doc/Page Id=1/Obj ID=40\""},
        {[&] { return p.OnCloseWB(id); }, "delete \"" + w + "\""},
        {[&] { return p.OnActiveWB(0x80000001u); }, "modify \"WBSel\" <WBSel Sel=\"-2147483647\" />"},
    };
    for (auto const& c : cases) {
        // Comparing the whole list with a single entry also proves that an operation writes no
        // second frame. 0x80000001 shows the signed form of an id again: -2147483647.
        const size_t before = SentCount();
        EXPECT_TRUE(c.write());
        EXPECT_EQ(Sent(before), std::vector<std::string>{c.frame});
    }
    // Objects go top-down: a line at y 20 and 40 here is at height - y there.
    const size_t before = SentCount();
    // The board is still there for this call: OnCloseWB in the table wrote a delete frame but did
    // not take the local board away.
    EXPECT_TRUE(p.OnAddObject(id, 1, o));
    auto sent = Sent(before);
    ASSERT_EQ(sent.size(), 1u);
    // With a height of 1024, for example, y 20 would be sent as 1004 and y 40 as 984.
    const std::string y1 = std::to_string(page.cy - 20), y2 = std::to_string(page.cy - 40);
    EXPECT_NE(sent[0].find("insert[2,0] \"" + w + "/Doc/Page Id=1\" <Obj ID=\"40\" Type=\"1\""),
              std::string::npos)
        << sent[0];
    EXPECT_NE(sent[0].find("X=\"10\" Y=\"" + y1 + "\""), std::string::npos) << sent[0];
    EXPECT_NE(sent[0].find("X=\"30\" Y=\"" + y2 + "\""), std::string::npos) << sent[0];
    // ... and the object here is left as it was.
    EXPECT_EQ(o->GetPoints()[0].y, 20);
    // Ownership stayed with the test through all the calls above.
    delete o;
}

// ParsePath takes one component per call: its name, and if there are any, an attribute and its
// value. It returns the rest of the path, or null after the last one. Spaces around the parts are
// dropped.
TEST_F(BoardSet, ParsePathSplitsComponents) {
    struct Case {
        std::string path;
        std::vector<std::string> parts;  // name|attr|value
    };
    std::vector<Case> cases = {
        {"WBItem ID=12/Doc/Page Id=3/Obj ID=40", {"WBItem|ID|12", "Doc||", "Page|Id|3", "Obj|ID|40"}},
        {"WBSel", {"WBSel||"}},
        {"File   Guid= {x}", {"File|Guid|{x}"}},
        {"Name Attr", {"Name|Attr|"}},
        {"a//b", {"a||", "||", "b||"}},
    };
    for (auto const& c : cases) {
        // ParsePath cuts the path in place and hands back pointers into it, so it needs a writable
        // copy with a closing zero that lives as long as the pointers are used.
        std::vector<char> buf(c.path.begin(), c.path.end());
        buf.push_back(0);
        char* rest = buf.data();
        std::vector<std::string> got;
        while (rest) {
            // Reset for each component, so a part that is missing reads as null and not as the
            // value of the component before.
            char *name = nullptr, *attr = nullptr, *value = nullptr;
            char* next = CMultiWBMsgParser::ParsePath(rest, &name, &attr, &value);
            // No name ends the walk and counts as one empty component. The gap in "a//b" is
            // different: it has an empty name, and the walk goes on to b.
            if (!name) {
                got.push_back("||");
                break;
            }
            got.push_back(std::string(name) + "|" + (attr ? attr : "") + "|" + (value ? value : ""));
            rest = next && *next ? next : (next ? next : nullptr);
            // ParsePath answers null for an empty path, so an empty rest is recorded here and not
            // passed on.
            if (next && !*next) {
                got.push_back("||");
                break;
            }
        }
        EXPECT_EQ(got, c.parts) << c.path;
    }
    char* none = nullptr;
    char *n = nullptr, *a = nullptr, *v = nullptr;
    // Null and empty paths both give null, and neither touches memory.
    EXPECT_EQ(CMultiWBMsgParser::ParsePath(none, &n, &a, &v), nullptr);
    char empty[] = "";
    EXPECT_EQ(CMultiWBMsgParser::ParsePath(empty, &n, &a, &v), nullptr);
}

// Two boards for the tests that join a running meeting. Board -5 has two pages of 800 by 600, a
// line with id 3 on page 1 and page 1 as the current one. Board 7 has one page and a Tool without
// Zoom. The selection is -5.
const char kTwoBoards[] =
    "<WBDoc><WBSel Sel=\"-5\"/>"
    "<WBItem ID=\"-5\" Name=\"first\"><FileList/><Tool Sel=\"1\" Zoom=\"100\"/><Rotate Angle=\"0\"/>"
    "<BkColor color=\"2\"/><Doc Count=\"2\" Width=\"800\" Height=\"600\"><Page Id=\"1\"><Obj ID=\"3\" "
    "Type=\"1\" LS=\"0\" LW=\"3\" LC=\"0\"><Pt Id=\"1\" X=\"10\" Y=\"100\"/><Pt Id=\"2\" X=\"20\" "
    "Y=\"200\"/></Obj>"
    "</Page><Page Id=\"2\"/></Doc><Scroll ptX=\"0\" ptY=\"0\"/><Action Name=\"\"/></WBItem>"
    "<WBItem ID=\"7\" Name=\"second\"><FileList/><Tool Sel=\"1\"/><Doc Count=\"1\" Width=\"640\" "
    "Height=\"480\"><Page Id=\"1\"/></Doc></WBItem></WBDoc>";

TEST_F(BoardSet, TheDocumentMakesItsBoardsMirrorsObjectsAndSelects) {
    Join(kTwoBoards);
    // Sorted as unsigned numbers: -5 is 4294967291 and so comes after 7.
    EXPECT_EQ(set.GetWBIDs(), (std::vector<uint32_t>{7, static_cast<uint32_t>(-5)}));
    EXPECT_EQ(set.GetActiveWBID(), static_cast<uint32_t>(-5));
    CWBController* first = set.GetWBController(static_cast<uint32_t>(-5));
    ASSERT_NE(first, nullptr);
    // Both pages count, although the second one is empty.
    EXPECT_EQ(first->GetTotalPage(), 2);
    EXPECT_EQ(first->GetCurPage(), 1);
    CWBObject* line = first->GetDoc().GetPage(1)->GetObject(3);
    ASSERT_NE(line, nullptr);
    // The document measures y from the top and the board from the bottom, so a received y becomes
    // the height minus y.
    EXPECT_EQ(line->GetPoints()[0].y, 500) << "600 - 100";
    // 600 - 200.
    EXPECT_EQ(line->GetPoints()[1].y, 400);
    // The second board's Tool has no Zoom: its page stays unset.
    EXPECT_EQ(set.GetWBController(7)->GetCurPage(), -1);
    // Boards that come with the document get their tabs through the same delegate as boards opened
    // here.
    EXPECT_EQ(delegate.tabs.size(), 2u);
}

// A member inserted elements nested far deeper than this reader goes under
// a page: a client joining later skips that part and keeps every board, page
// and object beside it.
TEST_F(BoardSet, AJoinerSkipsAPartNestedTooDeepAndKeepsTheRest) {
    std::string doc = kTwoBoards;
    std::string deep;
    // 70 open tags and as many closing ones make well-formed xml, so the part is skipped for its
    // depth and not for a syntax error.
    for (int i = 0; i < 70; ++i) deep += "<x>";
    for (int i = 0; i < 70; ++i) deep += "</x>";
    // Just behind the closing tag of the line, 6 characters long, which puts the deep part inside
    // page 1 next to an object that must survive.
    const size_t at = doc.find("</Obj>") + 6;
    doc.insert(at, deep);
    Join(doc);
    EXPECT_EQ(set.GetWBIDs(), (std::vector<uint32_t>{7, static_cast<uint32_t>(-5)}));
    CWBController* first = set.GetWBController(static_cast<uint32_t>(-5));
    ASSERT_NE(first, nullptr);
    // Page 2 stands after the deep part, so counting it shows that reading went on behind the
    // skipped elements.
    EXPECT_EQ(first->GetTotalPage(), 2);
    ASSERT_NE(first->GetDoc().GetPage(1)->GetObject(3), nullptr);
    EXPECT_EQ(first->GetDoc().GetPage(1)->GetObject(3)->GetPoints()[1].y, 400);
    EXPECT_EQ(set.GetActiveWBID(), static_cast<uint32_t>(-5));
}

TEST_F(BoardSet, ReceivedNodesTable) {
    Join(kTwoBoards);
    const uint32_t first = static_cast<uint32_t>(-5);
    // Stays valid for the whole table, as no row deletes board -5.
    CWBController* b = set.GetWBController(first);
    struct Case {
        char const* what;
        Bytes frame;
        std::function<bool()> holds;
    };
    // A change goes to a node that exists: the Indicator is moved by a modify and left alone by an
    // insert. Its y of 100 becomes 600 - 100 = 500. Board 11 is announced twice, and with -5 and 7
    // the count stays at 3.
    std::vector<Case> cases = {
        {"two objects back to back",
         Insert("WBItem ID=-5/Doc/Page Id=1",
                "<Obj ID=\"8\" Type=\"1\" LS=\"0\" LW=\"1\" LC=\"0\"><Pt Id=\"1\" X=\"0\" Y=\"0\"/><Pt "
                "Id=\"2\" X=\"1\" "
                "Y=\"1\"/></Obj><Obj ID=\"9\" Type=\"1\" LS=\"0\" LW=\"1\" LC=\"0\"><Pt Id=\"1\" X=\"0\" "
                "Y=\"0\"/>"
                "<Pt Id=\"2\" X=\"1\" Y=\"1\"/></Obj>"),
         [&] { return b->GetDoc().GetPage(1)->GetObjectCount() == 3; }},
        {"an object changed",
         Modify("WBItem ID=-5/Doc/Page Id=1/Obj ID=8",
                "<Obj ID=\"8\" Type=\"1\" LS=\"0\" LW=\"1\" LC=\"0\"><Pt Id=\"1\" X=\"5\" "
                "Y=\"0\"/><Pt Id=\"2\" X=\"6\" Y=\"1\"/></Obj>"),
         [&] { return b->GetDoc().GetPage(1)->GetObject(8)->GetPoints()[0].x == 5; }},
        {"an object deleted", Delete("WBItem ID=-5/Doc/Page Id=1/Obj ID=9"),
         [&] { return b->GetDoc().GetPage(1)->GetObjectCount() == 2; }},
        {"the page turned", Modify("WBItem ID=-5/Tool", "<Tool Sel=\"2\" Zoom=\"100\"/>"),
         [&] { return b->GetCurPage() == 2; }},
        {"an insert of an Indicator under the board does nothing",
         Insert("WBItem ID=-5", "<Indicator X=\"1\" Y=\"2\"/>"),
         [&] { return b->GetIndicator().GetPos().x != 1; }},
        {"the pointer moved", Modify("WBItem ID=-5/Indicator", "<Indicator X=\"30\" Y=\"100\"/>"),
         [&] { return b->GetIndicator().GetPos().x == 30 && b->GetIndicator().GetPos().y == 500; }},
        {"a path that is not a board's is ignored", Insert("Doc/Page Id=1", "<Obj ID=\"1\" Type=\"1\"/>"),
         [&] { return b->GetDoc().GetPage(1)->GetObjectCount() == 2; }},
        {"a page that does not exist is ignored",
         Insert("WBItem ID=-5/Doc/Page Id=9", "<Obj ID=\"1\" Type=\"1\"/>"),
         [&] { return b->GetDoc().GetPage(1)->GetObjectCount() == 2; }},
        {"a new board",
         Insert("",
                "<WBItem ID=\"11\" Name=\"third\"><FileList/><Tool Sel=\"1\" Zoom=\"100\"/><Doc "
                "Count=\"1\" Width=\"100\" Height=\"100\"><Page Id=\"1\"/></Doc></WBItem>"),
         [&] { return set.GetWBController(11) != nullptr; }},
        {"a board announced twice stays one",
         Insert("",
                "<WBItem ID=\"11\" Name=\"again\"><FileList/><Tool Sel=\"1\" "
                "Zoom=\"100\"/><Doc Count=\"1\" Width=\"100\" Height=\"100\">"
                "<Page Id=\"1\"/></Doc></WBItem>"),
         [&] { return set.GetControlCount() == 3; }},
        {"a board deleted", Delete("WBItem ID=11"), [&] { return set.GetWBController(11) == nullptr; }},
        {"the selection", Modify("WBSel", "<WBSel Sel=\"7\"/>"), [&] { return set.GetActiveWBID() == 7; }},
    };
    for (auto const& c : cases) {
        // The frame has been handled when Frame returns, so holds can look at the result directly.
        Frame(c.frame);
        EXPECT_TRUE(c.holds()) << c.what;
    }
}

TEST_F(BoardSet, WhoDoesNotFollowKeepsHisViewButSeesScrollAndPointer) {
    Join(kTwoBoards);
    // Following is on unless it is turned off: the table test above turns pages and changes the
    // selection without setting it.
    set.OnSetFollowPage(false);
    const uint32_t first = static_cast<uint32_t>(-5);
    CWBController* b = set.GetWBController(first);
    // This selection and the turned page and rotation that follow are held back from the local
    // view, as the checks below show.
    Frame(Modify("WBSel", "<WBSel Sel=\"7\"/>"));
    Frame(Modify("WBItem ID=-5/Tool", "<Tool Sel=\"2\" Zoom=\"100\"/>"));
    Frame(Modify("WBItem ID=-5/Rotate", "<Rotate Angle=\"90\"/>"));
    Frame(Modify("WBItem ID=-5/BkColor", "<BkColor color=\"4\"/>"));
    Frame(Modify("WBItem ID=-5/Indicator", "<Indicator X=\"30\" Y=\"100\"/>"));
    EXPECT_EQ(set.GetActiveWBID(), first);
    EXPECT_EQ(b->GetCurPage(), 1);
    EXPECT_EQ(b->GetRotationAngle(), 0);
    // The pointer is shared with everybody, whether they follow or not.
    EXPECT_EQ(b->GetIndicator().GetPos().x, 30);
    // A board with no page yet takes them even so.
    Frame(Modify("WBItem ID=7/Tool", "<Tool Sel=\"1\" Zoom=\"100\"/>"));
    // Board 7 came without a page and stood at -1. Without this exception it would have nothing to
    // show.
    EXPECT_EQ(set.GetWBController(7)->GetCurPage(), 1);
}

TEST_F(BoardSet, ChangesTheSessionCannotTakeNowGoOutWhenItCan) {
    Join();
    const uint32_t id = set.OnOpen(nullptr, 1);
    // From here on each attempt is answered with busy, until the result is set back.
    sessions.SetSendResult(E_SEND_BUFFER_FULL);
    const size_t before = SentCount();
    // The changes are made on the board at once; just their frames have to wait. The zoom travels
    // in the Tool node and the colour in its own.
    set.OnSetCurZoom(id, 150);
    set.OnSetViewBkColor(id, 2);
    EXPECT_EQ(set.Processor().QueuedFrames(), 2u);
    sessions.SetSendResult(S_OK);
    // 0x1007 says the session can take data again. The set flushes on this event, with no new
    // change needed to push the old ones out.
    Event(0x1007);
    EXPECT_EQ(set.Processor().QueuedFrames(), 0u);
    auto sent = Sent(before);
    // The list also holds the tries that were refused, so the two delivered frames are looked for
    // at its end, in the order in which they were made.
    ASSERT_GE(sent.size(), 2u);
    EXPECT_NE(sent[sent.size() - 2].find("/Tool"), std::string::npos);
    EXPECT_NE(sent.back().find("/BkColor"), std::string::npos);
}

TEST_F(BoardSet, LimitsNamingAndTheNeighbourOfAClosedBoard) {
    Join();
    set.SetMaxCount(5);
    std::vector<uint32_t> ids;
    // Each new board becomes the active one, which is why the fifth is active below.
    for (int i = 0; i < 5; ++i) ids.push_back(set.OnOpen(nullptr, 1));
    for (uint32_t id : ids) EXPECT_NE(id, 0u);
    std::vector<std::string> names;
    for (uint32_t id : ids) names.push_back(WideToUtf8(set.GetWBController(id)->GetName()));
    EXPECT_EQ(names, (std::vector<std::string>{"new1", "new2", "new3", "new4", "new5"}));
    // The sixth open fails with 0 and tells the user once. The five boards before it raised no
    // message.
    EXPECT_EQ(set.OnOpen(nullptr, 1), 0u);
    EXPECT_EQ(delegate.boxes, std::vector<std::string>{"wbnotmorethanfive"});
    // Closing the active last tab selects the one before it.
    ASSERT_EQ(set.GetActiveWBID(), ids[4]);
    // There is no tab behind the last one, so the selection moves back by one.
    set.OnClosingWB(ids[4]);
    EXPECT_EQ(set.GetActiveWBID(), ids[3]);
    // Closing a middle active tab selects the one now in its place.
    set.OnSelectingWB(ids[1]);
    set.OnClosingWB(ids[1]);
    // With index 1 removed, the board that had index 2 now sits at index 1 and is taken.
    EXPECT_EQ(set.GetActiveWBID(), ids[2]);
    // After Close the numbers start again.
    set.Close();
    GUID g = ServerGuid();
    // Type 1 is a local set: it needs no link and no server events, and boards can be opened right
    // after Create.
    ASSERT_TRUE(set.Create(&bridge, 1, &g, 1001, 0, 0, nullptr));
    EXPECT_EQ(WideToUtf8(set.GetWBController(set.OnOpen(nullptr, 1))->GetName()), "new1");
    // Without control nothing opens or closes.
    set.SetAccessMode(0);
    EXPECT_EQ(set.OnOpen(nullptr, 1), 0u);
}

TEST_F(BoardSet, AbsentBoardsAnswerDefaultsAndSharedSettingsReachLaterBoards) {
    // No board has the id 99, and the set has not even been created. The getters still answer
    // usable values, so callers need no check of their own.
    EXPECT_EQ(set.GetCurZoom(99), 100);
    EXPECT_EQ(set.GetLineWidth(99), 1);
    EXPECT_EQ(set.GetWBDocType(99), 1);
    // The id matches no board, but the width is kept as the shared setting. It survives the Create
    // that follows.
    set.OnSetLineWidth(99, 7);
    GUID g = ServerGuid();
    ASSERT_TRUE(set.Create(&bridge, 1, &g, 1001, 0, 0, nullptr));
    const uint32_t id = set.OnOpen(nullptr, 1);
    EXPECT_EQ(set.GetLineWidth(id), 7) << "boards opened later take the shared width";
}

TEST_F(BoardSet, EveryToolSettingReachesTheOpenBoardsAndTheLaterOnes) {
    // Each setting with a value no default has, read back through its own getter.
    struct Setting {
        // name goes into the failure messages. set takes no board id, since these settings belong
        // to all boards, while get reads one board.
        char const* name;
        std::function<void(CMultiWBController&)> set;
        std::function<uint32_t(CMultiWBController&, uint32_t)> get;
        uint32_t want;
    };
    // The setters are called with board id 0, which no open board has, and must reach all boards
    // all the same. A font height is negative, so its getter turns -31 into 31 to fit the unsigned
    // want.
    const Setting settings[] = {
        {"line style", [](CMultiWBController& s) { s.OnSetLineStyle(0, 4); },
         [](CMultiWBController& s, uint32_t id) { return s.GetLineStyle(id); }, 4},
        {"line width", [](CMultiWBController& s) { s.OnSetLineWidth(0, 9); },
         [](CMultiWBController& s, uint32_t id) { return uint32_t(s.GetLineWidth(id)); }, 9},
        {"line colour", [](CMultiWBController& s) { s.OnSetLineColor(0, 0x112233); },
         [](CMultiWBController& s, uint32_t id) { return s.GetLineColor(id); }, 0x112233},
        {"fill mode", [](CMultiWBController& s) { s.OnSetFillMode(0, WBFILL_FILL); },
         [](CMultiWBController& s, uint32_t id) { return s.GetFillMode(id); }, 2},
        {"brush style", [](CMultiWBController& s) { s.OnSetBrushStyle(0, 5); },
         [](CMultiWBController& s, uint32_t id) { return s.GetBrushStyle(id); }, 5},
        {"brush colour", [](CMultiWBController& s) { s.OnSetBrushColor(0, 0x445566); },
         [](CMultiWBController& s, uint32_t id) { return s.GetBrushColor(id); }, 0x445566},
        {"font",
         [](CMultiWBController& s) {
             tagLOGFONTA f{};
             f.lfHeight = -31;
             s.OnSetLogFont(0, f);
         },
         [](CMultiWBController& s, uint32_t id) {
             tagLOGFONTA f{};
             s.GetLogFont(id, f);
             return uint32_t(-f.lfHeight);
         },
         31},
        {"text colour", [](CMultiWBController& s) { s.OnSetTextColor(0, 0x778899); },
         [](CMultiWBController& s, uint32_t id) { return s.GetTextColor(id); }, 0x778899},
    };
    Join();
    const uint32_t open = set.OnOpen(nullptr, 1);
    ASSERT_NE(open, 0u);
    // Set between the two opens: the first board has to be updated in place, the second has to
    // pick the values up when it is made.
    for (Setting const& s : settings) s.set(set);
    const uint32_t later = set.OnOpen(nullptr, 1);
    ASSERT_NE(later, 0u);
    // All values are read after all of them were set, so a setter that overwrites another one's
    // value is caught too.
    for (Setting const& s : settings) {
        EXPECT_EQ(s.get(set, open), s.want) << s.name << " on the open board";
        EXPECT_EQ(s.get(set, later), s.want) << s.name << " on a board opened later";
    }
}

// The page keeps a margin of 20 on each side, and the document grows to the view where that is
// larger. For 600 by 500 at full scale it is 800 + 40 by 1024 + 40, with both scrollers. In 1000
// by 1200 the page is centred across at (1000 - 800) / 2 = 100. Its y counts from the bottom, so
// 1200 - 1024 - 20 = 156 puts it 20 below the top.
TEST(PageLayout, TheContainersNumbers) {
    struct Case {
        int viewW, viewH;
        double scale;
        WBPageLayout want;
    };
    std::vector<Case> cases = {
        {600, 500, 1.0, {840, 1064, 20, 20, 800, 1024, true, true}},
        {1000, 1200, 1.0, {1000, 1200, 100, 156, 800, 1024, false, false}},
        {600, 500, 0.5, {600, 552, 100, 20, 400, 512, false, true}},
    };
    for (auto const& c : cases) {
        // The page is 800 by 1024 in each row; just the scale and the view change.
        WBPageLayout l = WBComputePageLayout(800, 1024, c.scale, c.viewW, c.viewH);
        EXPECT_EQ(l.docWidth, c.want.docWidth);
        EXPECT_EQ(l.docHeight, c.want.docHeight);
        EXPECT_EQ(l.pageX, c.want.pageX);
        EXPECT_EQ(l.pageY, c.want.pageY);
        EXPECT_EQ(l.pageWidth, c.want.pageWidth);
        EXPECT_EQ(l.pageHeight, c.want.pageHeight);
        EXPECT_EQ(l.hScroller, c.want.hScroller);
        EXPECT_EQ(l.vScroller, c.want.vScroller);
    }
    WBPageContainerView v(tagSIZE{800, 1024}, 1, nullptr);
    // The frame has to be set first, because the window size and scroll range below are worked out
    // from it.
    v.SetFrameSize(600, 500);
    int w = 0, h = 0;
    v.GetWndSize(1, &w, &h);
    // The frame less a margin of 20 on both sides: 600 - 40 and 500 - 40.
    EXPECT_EQ(w, 560);
    EXPECT_EQ(h, 460);
    // Pages count from 1 and indexes from 0. Zero and negative pages are held at the first index,
    // which keeps the unsigned index from wrapping round.
    for (auto [page, index] : std::vector<std::pair<int, uint32_t>>{{1, 0}, {0, 0}, {-3, 0}, {3, 2}}) {
        v.SetCurPage(1, page);
        EXPECT_EQ(v.PageIndex(), index) << page;
    }
    // Zoom is in percent, so 50 makes the page 400 wide. With margins that is 440, less than the
    // frame's 600, so there is nothing to scroll sideways.
    v.SetCurZoom(1, 50);
    EXPECT_EQ(v.Layout().pageWidth, 400);
    EXPECT_EQ(v.ScrollX(), 0);
    // Far beyond the end on purpose. The document is 512 + 40 = 552 high, so the furthest position
    // is 552 - 500 = 52.
    int x = 0, y = 100000;
    v.SetScrollPosition(1, &x, &y);
    EXPECT_EQ(v.ScrollY(), v.Layout().docHeight - 500) << "past the range shows the bottom";
}

// The core bridge's side of the component's Create.
class TestAdaptor : public IMultiWBControllerCppAdaptor {
public:
    explicit TestAdaptor(MultiWBViewProtocol* delegate) : m_pDelegate(delegate) {}
    // Accepts the controller without keeping it. The tests talk to the component directly and need
    // just the way from the adaptor to the delegate.
    bool setIMultiWBController(void*) override { return true; }
    MultiWBViewProtocol* getMultiWBViewDelegate() override { return m_pDelegate; }

private:
    MultiWBViewProtocol* m_pDelegate;
};

// Binary mode keeps each byte as it is in the file. A file that cannot be opened reads as an empty
// string. The extra parentheses stop the line from being taken as a function declaration.
std::string FileText(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// True for folders as well as files, since stat answers for both.
bool Exists(std::string const& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The component with a local board set and one blank board holding a
// rectangle and a text, saved through its Save.
class ComponentSave : public ::testing::Test {
protected:
    ComponentSave() : allocator(nullptr, nullptr), factory(&allocator), adaptor(&delegate) {
        allocator.AddRef();
        allocator.Init2(128, 0x400000, 4);
        int result = 0;
        wb = static_cast<CMultiWhiteBoard*>(CMultiWhiteBoard::CreateInstance(nullptr, &factory, &result));
        // The test holds its own reference from here until the destructor.
        wb->NonDelegatingAddRef();
        WBASE_NOTIFY n{};
        n.nNotifyType = WBASE_NOTIFY_TYPE_CALLBACK;
        n.pNotifyProc = &OnCode;
        n.dwNotifyMsg = 204;
        // What Initialize does with the room's managers.
        EXPECT_TRUE(wb->Controller().Init(&sessions, &factory, &files, n));
        GUID g = ServerGuid();
        // A local set, so the link is null and the board can be opened without any session event.
        EXPECT_EQ(wb->Create(&adaptor, 1, &g, 1001, 0, 0, nullptr), S_OK);
        id = wb->Open(nullptr);
        EXPECT_NE(id, 0u);
        CWBController* board = wb->Controller().GetWBController(id);
        // ASSERT cannot be used in a constructor, because it returns from the function with a void
        // expression. The check and the early return do the same job.
        EXPECT_TRUE(board);
        if (!board) return;
        CWBPage* page = board->GetDoc().GetPage(1);
        CWBObject* rect = CreateWBObject(1, WBOBJ_RECT);
        rect->SetRect({100, 100, 300, 200});
        // The objects are handed to the page. Unlike an object that is never added to one, they
        // are not deleted by the test.
        page->AddObject(rect);
        CWBObject* text = CreateWBObject(2, WBOBJ_TEXT);
        // UTF-8 with letters outside ASCII, so saving and loading must keep the encoding intact.
        text->SetText("Pl\xC3\xA4ne f\xC3\xBCr Montag");
        tagLOGFONTA f{};
        f.lfHeight = -12;
        text->SetFont(f);
        text->SetRect({10, 10, 200, 40});
        page->AddObject(text);
    }
    ~ComponentSave() override {
        // Destroy comes before the release and inside the destructor body, while the session
        // manager, files and delegate members are still alive.
        wb->Destroy();
        wb->NonDelegatingRelease();
    }

    CMemoryAllocator allocator;
    Factory factory;
    qvtest::FakeSessionManager sessions;
    Files files;
    Delegate delegate;
    TestAdaptor adaptor;
    CMultiWhiteBoard* wb = nullptr;
    uint32_t id = 0;
    platform::graphics::testing::ScratchFolder dir;
};

TEST_F(ComponentSave, WritesTheBoardThatReadsBackTheSame) {
    const std::string path = dir.file("plan.wwb");
    std::string before;
    // The text form of the board before it goes to disk, kept to compare with the reloaded one at
    // the end.
    ASSERT_TRUE(wb->Controller().GetWBController(id)->GetDoc().Save(before));
    ASSERT_EQ(wb->Save(id, 1, Utf8ToWide(path).c_str()), S_OK);

    const std::string text = FileText(path);
    // rfind with position 0 can match at the start alone, so this checks that the file begins with
    // the declaration and the Doc element.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Doc ", 0), 0u) << text;
    // An independent reader sees the page and both objects.
    ASSERT_TRUE(platform::graphics::testing::run("xmllint --noout '" + path + "' 2>/dev/null"));
    const std::string count = dir.file("count.txt");
    ASSERT_TRUE(platform::graphics::testing::run("xmllint --xpath 'count(/Doc/Page/Obj)' '" + path + "' > '" +
                                                 count + "' 2>/dev/null"));
    // xmllint ends its answer with a newline.
    EXPECT_EQ(FileText(count), "2\n");
    // Top-down, as the board is shared: the rectangle 100 to 200 up from the
    // bottom of a 1,024-high page lies 824 to 924 down from its top.
    const std::string ys = dir.file("ys.txt");
    ASSERT_TRUE(
        platform::graphics::testing::run("xmllint --xpath 'concat(/Doc/Page/Obj[@ID=1]/Pt[@Id=1]/@Y, \",\", "
                                         "/Doc/Page/Obj[@ID=1]/Pt[@Id=2]/@Y)' '" +
                                         path + "' > '" + ys + "' 2>/dev/null"));
    // 1024 - 200 = 824 for the first point and 1024 - 100 = 924 for the second.
    EXPECT_EQ(FileText(ys), "824,924\n");

    // Read back, it is the board it was.
    CWBDoc back;
    // Loads the file's text as it is, declaration included.
    ASSERT_TRUE(back.Load(text));
    EXPECT_EQ(back.GetTotalPage(), 1);
    ASSERT_TRUE(back.GetPage(1));
    EXPECT_EQ(back.GetPage(1)->GetObjectCount(), 2);
    std::string again;
    ASSERT_TRUE(back.Save(again));
    // Equal text means that the mirroring on the way out was undone on the way in. A single flip
    // would show as different y values.
    EXPECT_EQ(again, before);

    // A second save replaces the file whole; no temporary stays behind.
    ASSERT_EQ(wb->Save(id, 2, Utf8ToWide(path).c_str()), S_OK);
    // The second save passes 2 where the first passed 1, and the content is the same. Text
    // appended to the old file would show here.
    EXPECT_EQ(FileText(path), text);
    EXPECT_FALSE(Exists(path + ".part"));
}

TEST_F(ComponentSave, WhatCannotBeWrittenFailsAndLeavesNothing) {
    const std::string plain = dir.file("plain.txt");
    // The stream is a temporary and closes at the end of this statement, so the text is on disk
    // before the first save is tried.
    std::ofstream(plain) << "kept";
    // nullPath stands apart because a null path and an empty one are two different inputs, and a
    // std::string cannot hold null.
    struct Case {
        char const* what;
        uint32_t board;
        std::string path;
        bool nullPath;
    };
    const Case cases[] = {
        {"a folder that does not exist", id, dir.file("missing/plan.wwb"), false},
        {"below a plain file", id, plain + "/plan.wwb", false},
        {"a folder in the way", id, dir.path(), false},
        {"an empty path", id, "", false},
        {"no path", id, "", true},
        {"no such board", id + 1, dir.file("other.wwb"), false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // Kept in a variable so that the pointer from c_str stays valid during the call.
        const std::wstring wide = Utf8ToWide(c.path);
        EXPECT_EQ(wb->Save(c.board, 1, c.nullPath ? nullptr : wide.c_str()),
                  static_cast<HRESULT>(0x80004005));
        // A save that got as far as its temporary file must have removed it again.
        EXPECT_FALSE(Exists(c.path + ".part"));
    }
    // For the board that does not exist no file may appear at all, not even an empty one.
    EXPECT_FALSE(Exists(dir.file("other.wwb")));
    // The file that was in the way of a path has kept its content.
    EXPECT_EQ(FileText(plain), "kept");
}

TEST(Component, ShellBehaviour) {
    int result = 0;
    // Without a factory no component is made, and the reason is reported through result.
    EXPECT_EQ(CMultiWhiteBoard::CreateInstance(nullptr, nullptr, &result), nullptr);
    EXPECT_NE(result, 0);
    // The result pointer is optional: a null one is not written to.
    EXPECT_EQ(CMultiWhiteBoard::CreateInstance(nullptr, nullptr, nullptr), nullptr);
    CMemoryAllocator allocator(nullptr, nullptr);
    allocator.AddRef();
    Factory factory(&allocator);
    auto* unknown = CMultiWhiteBoard::CreateInstance(nullptr, &factory, &result);
    ASSERT_NE(unknown, nullptr);
    auto* wb = static_cast<CMultiWhiteBoard*>(unknown);
    wb->NonDelegatingAddRef();
    // Null managers are refused with E_POINTER, and the component can still be used for the calls
    // below.
    EXPECT_EQ(wb->Initialize(nullptr, nullptr, nullptr), E_POINTER);
    // Each call returns a new array that belongs to the caller, who frees it with delete[]. The
    // pointers differ while the text is the same.
    wchar_t* a = wb->GetFileFilter();
    wchar_t* b = wb->GetFileFilter();
    EXPECT_NE(a, b);
    EXPECT_EQ(std::wstring(a), std::wstring(b));
    delete[] a;
    delete[] b;
    // The extension is given without its dot, and an empty one is not supported.
    EXPECT_EQ(wb->IsSupportFileExName(L""), 0);
    EXPECT_EQ(wb->IsSupportFileExName(L"jpg"), 1);
    EXPECT_EQ(wb->Save(1, 1, L"board.wwb"), E_FAIL) << "no board, nothing written";
    EXPECT_EQ(wb->SetDocShareSetting(nullptr), E_POINTER);
    EXPECT_EQ(wb->SetFileFixedFolder(nullptr), E_POINTER);
    // cbSize is still 0 here. The entry point checks it against kComponentDllSize and fails with
    // E_FAIL until the caller has filled it in.
    ComponentDll table{};
    EXPECT_EQ(QVDll_MultiWhiteBoard(nullptr), E_POINTER);
    EXPECT_EQ(QVDll_MultiWhiteBoard(&table), E_FAIL);
    table.cbSize = kComponentDllSize;
    EXPECT_EQ(QVDll_MultiWhiteBoard(&table), S_OK);
    // Gives back the reference taken above while the factory and the allocator still exist.
    wb->NonDelegatingRelease();
}

}  // namespace
