// The control commands as the media server sees them, byte for byte, and the
// readers' defaults and refusals.
#include "AVCore/wmultiavmp/ControlCommands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AVCore/wmultiavmp/AddrLinkFilter.h"

namespace WMultiAVMP {
namespace {

// Compares what goes to and comes from the media server with literal text and bytes: built
// commands as whole strings, parsed replies by result code and field, channel messages byte by
// byte. Reading a reply gives two separate answers: a ReadResult for whether the text could be
// taken as a server command, and the filled ServerCommand, whose Accepted() or On() tells what the
// server decided. One GUID and its text form serve both the building and the reading tests. The
// last test covers the address link filter, which takes no part in the commands.
const GUID kConf = {0x01234567, 0x89ab, 0xcdef, {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}};
// Lower-case hex in braces; the first two bytes of the GUID's last array form a group of their
// own, "0123", before the remaining six.
const std::string kConfText = "{01234567-89ab-cdef-0123-456789abcdef}";

// Whole strings are compared, so field order, quoting and the space before "/>" are part of the
// contract. Unsigned values are printed as signed 32-bit numbers: 0xFFFFFFFF becomes -1, and
// 3000000000 - 4294967296 gives -1294967296. Mind the argument order when adding rows:
// BuildRecvReq takes the on/off flag before the source user, BuildRecvPauseReq takes its flag
// after it.
TEST(ControlCommands, ClientCommandsCarryTheirFieldsInOrder) {
    const struct {
        std::string built, expected;
    } rows[] = {
        {BuildLoginReq(kConf, 1001, 0xFFFFFFFFu),
         "<cmd id=\"8701\"><Guid val=\"" + kConfText +
             "\" /><FrontUserID val=\"1001\" /><CheckCode val=\"-1\" /></cmd>"},
        // User ids above 2^31 go out negative; the check code is not written.
        {BuildRecvReq(2, 3, kConf, 3000000000u, 1, 1002),
         "<cmd id=\"8703\"><Recv val=\"1\" /><MediaType val=\"2\" /><Guid val=\"" + kConfText +
             "\" /><MediaID val=\"3\" /><FrontUserID val=\"-1294967296\" /><SrcUserID val=\"1002\" /></cmd>"},
        {BuildRecvReq(1, 0, kConf, 1001, 0, 1002),
         "<cmd id=\"8703\"><Recv val=\"0\" /><MediaType val=\"1\" /><Guid val=\"" + kConfText +
             "\" /><MediaID val=\"0\" /><FrontUserID val=\"1001\" /><SrcUserID val=\"1002\" /></cmd>"},
        {BuildSendEnableRep(2, 0, kConf, 1001, 1),
         "<cmd id=\"8706\"><Send val=\"1\" /><MediaType val=\"2\" /><MediaID val=\"0\" /><Result val=\"0\" "
         "/><Guid val=\"" +
             kConfText + "\" /><FrontUserID val=\"1001\" /></cmd>"},
        {BuildRecvPauseReq(1, 0, kConf, 1001, 1002, 1),
         "<cmd id=\"8707\"><Pause val=\"1\" /><MediaType val=\"1\" /><MediaID val=\"0\" /><Guid val=\"" +
             kConfText + "\" /><FrontUserID val=\"1001\" /><SrcUserID val=\"1002\" /></cmd>"},
        {BuildBye(kConf, 7),
         "<cmd id=\"8709\"><Guid val=\"" + kConfText + "\" /><FrontUserID val=\"7\" /></cmd>"},
    };
    for (auto const& r : rows) EXPECT_EQ(r.built, r.expected);
}

// Hands over exactly text.size() bytes, without counting the terminating zero, so the cut-off
// texts below end where their literals end. A caller that doesn't need the name of the missing
// field leaves `why` null.
ReadResult Read(std::string const& text, ServerCommand& out, std::string* why = nullptr) {
    return ReadServerCommand(reinterpret_cast<uint8_t const*>(text.data()), text.size(), out, why);
}

// A refused login is still a well-formed reply: reading returns kOk in these rows, and only
// Accepted() tells the outcome. 65536 is 0x10000, whose low 16 bits are 0, so it counts as success
// like a plain 0. An absent MixerUserID reads as 0, and -2 wraps to 0xFFFFFFFE.
TEST(ControlCommands, LoginReplyResultCountsByItsLow16Bits) {
    const struct {
        std::string fields;
        bool accepted;
        uint32_t mixer;
    } rows[] = {
        {"<Result val=\"0\"/><MixerUserID val=\"-2\"/>", true, 0xFFFFFFFEu},
        {"<Result val=\"65536\"/>", true, 0},
        {"<Result val=\"1\"/><MixerUserID val=\"5\"/>", false, 5},
        {"<MixerUserID val=\"5\"/>", false, 5},  // no Result: refused
        {"<Result val=\"x\"/>", false, 0},       // no number: refused
    };
    for (auto const& r : rows) {
        // A fresh command for each row, so that a mixer id left by an earlier row can't pass for
        // the default.
        ServerCommand c;
        ASSERT_EQ(Read("<cmd id=\"8702\">" + r.fields + "</cmd>", c), ReadResult::kOk) << r.fields;
        EXPECT_EQ(c.id, kCmdLoginRep);
        EXPECT_EQ(c.login.Accepted(), r.accepted) << r.fields;
        EXPECT_EQ(c.login.mixerUserID, r.mixer) << r.fields;
    }
}

// What is mandatory depends on the command and on its flag: a receive reply that switches on needs
// its channel fields, one that switches off does not, but it still needs SrcUserID. Guid and
// FrontUserID may be absent, as the accepted 8705 and 8708 rows show. A value out of range is also
// reported as kMissingField, with the reason in `why`.
TEST(ControlCommands, ChannelRepliesNeedTheirMandatoryFields) {
    // Leaves out Recv and the channel fields, so that a row can add them or omit one to provoke a
    // refusal.
    const std::string recvAll =
        "<Guid val=\"" + kConfText +
        "\"/><FrontUserID val=\"1001\"/><MediaID val=\"0\"/><MediaType val=\"2\"/><SrcUserID val=\"1002\"/>";
    const struct {
        std::string text;
        ReadResult result;
        std::string missing;
    } rows[] = {
        {"<cmd id=\"8704\">" + recvAll +
             "<Recv val=\"1\"/><ChannelID val=\"77\"/><ChannelCheckCode val=\"-5\"/></cmd>",
         ReadResult::kOk, ""},
        {"<cmd id=\"8704\">" + recvAll + "<Recv val=\"1\"/><ChannelCheckCode val=\"5\"/></cmd>",
         ReadResult::kMissingField, "ChannelID"},
        // Stopping needs no channel.
        {"<cmd id=\"8704\">" + recvAll + "<Recv val=\"0\"/></cmd>", ReadResult::kOk, ""},
        {"<cmd id=\"8704\"><MediaID val=\"0\"/><MediaType val=\"2\"/><Recv val=\"0\"/></cmd>",
         ReadResult::kMissingField, "SrcUserID"},
        {"<cmd id=\"8704\"><SrcUserID val=\"1\"/><MediaID val=\"300\"/><MediaType val=\"2\"/><Recv "
         "val=\"0\"/></cmd>",
         ReadResult::kMissingField, "MediaID out of range"},
        {"<cmd id=\"8705\"><MediaID val=\"1\"/><MediaType val=\"2\"/><Send val=\"1\"/><ChannelID "
         "val=\"9\"/><ChannelCheckCode val=\"10\"/></cmd>",
         ReadResult::kOk, ""},
        {"<cmd id=\"8705\"><MediaID val=\"1\"/><MediaType val=\"2\"/><Send val=\"1\"/><ChannelID "
         "val=\"9\"/></cmd>",
         ReadResult::kMissingField, "ChannelCheckCode"},
        {"<cmd id=\"8705\"><MediaID val=\"1\"/><MediaType val=\"2\"/></cmd>", ReadResult::kMissingField,
         "Send"},
        {"<cmd id=\"8708\"><SrcUserID val=\"1\"/><MediaID val=\"1\"/><MediaType val=\"2\"/><Pause "
         "val=\"1\"/></cmd>",
         ReadResult::kOk, ""},
        {"<cmd id=\"8709\"/>", ReadResult::kOk, ""},
        // Client commands and foreign ids are not read.
        {"<cmd id=\"8703\"><Recv val=\"1\"/></cmd>", ReadResult::kNotForClient, ""},
        {"<cmd id=\"6601\"/>", ReadResult::kNotForClient, ""},
        {"<cmd><Recv val=\"1\"/></cmd>", ReadResult::kNotCommand, ""},
        {"<cm id=\"8702\"/>", ReadResult::kNotCommand, ""},
        {"<c", ReadResult::kShort, ""},
        {"<cmd id=\"8702\"", ReadResult::kNotCommand, ""},
    };
    for (auto const& r : rows) {
        ServerCommand c;
        std::string why;
        EXPECT_EQ(Read(r.text, c, &why), r.result) << r.text;
        // `why` is compared only for this result; the empty text in the other rows is a filler and
        // says nothing about what the reader leaves there.
        if (r.result == ReadResult::kMissingField) {
            EXPECT_EQ(why, r.missing) << r.text;
        }
    }
    ServerCommand c;
    // 256 is 0x100, so its low byte is 0. The channel fields are supplied here so that the read
    // succeeds whether Recv counts as on or off, which leaves the decision to On().
    ASSERT_EQ(Read("<cmd id=\"8704\">" + recvAll +
                       "<Recv val=\"256\"/><ChannelID val=\"77\"/><ChannelCheckCode val=\"-5\"/></cmd>",
                   c),
              ReadResult::kOk);
    EXPECT_FALSE(c.recv.On());  // only the low byte of Recv counts
    ASSERT_EQ(Read("<cmd id=\"8704\">" + recvAll +
                       "<Recv val=\"1\"/><ChannelID val=\"77\"/><ChannelCheckCode val=\"-5\"/></cmd>",
                   c),
              ReadResult::kOk);
    EXPECT_EQ(c.recv.guid, kConf);
    EXPECT_EQ(c.recv.channelID, 77u);
    // The text said -5, which is kept as the unsigned 2^32 - 5.
    EXPECT_EQ(c.recv.channelCheckCode, 0xFFFFFFFBu);
    EXPECT_EQ(c.recv.srcUserID, 1002u);
    EXPECT_EQ(c.recv.mediaType, 2);
}

// A login is ten bytes: two that identify the message, then the two numbers in argument order with
// the high byte first, so 7 ends up as 00 00 00 07. A bye is the two leading bytes alone.
TEST(ControlCommands, ChannelMessagesByteByByte) {
    auto login = BuildChannelLogin(kChanSendLoginReq, 0x01020304u, 0xA0B0C0D0u);
    // Comparing vectors also checks the length. The parentheses around the expected vector keep
    // the macro from splitting its braces at the commas.
    EXPECT_EQ(std::vector<uint8_t>(login.begin(), login.end()),
              (std::vector<uint8_t>{0x01, 0x00, 0x01, 0x02, 0x03, 0x04, 0xA0, 0xB0, 0xC0, 0xD0}));
    auto recv = BuildChannelLogin(kChanRecvLoginReq, 7, 0);
    EXPECT_EQ(std::vector<uint8_t>(recv.begin(), recv.end()),
              (std::vector<uint8_t>{0x02, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00}));
    auto bye = BuildChannelBye(kChanRecvBye);
    EXPECT_EQ(std::vector<uint8_t>(bye.begin(), bye.end()), (std::vector<uint8_t>{0x04, 0x00}));
}

// The prefix matches in either case and is returned as it was written, so "tcp:" stays lower-case.
// With both flags false the list comes back unfiltered, not empty. A last entry without a
// separator gets none added, and a null link gives an empty string.
TEST(AddrLinkFilter, KeepsTcpAndUdpEntriesWithTheirSeparators) {
    CAddrLinkFilter f;
    const struct {
        char const* link;
        bool tcp, udp;
        std::string expected;
    } rows[] = {
        {"tcp:10.0.0.1:1095;UDP:10.0.0.1:1095;HTTP:10.0.0.1:80", true, true,
         "tcp:10.0.0.1:1095;UDP:10.0.0.1:1095;"},
        {"TCP:a:1;UDP:b:2;", true, false, "TCP:a:1;"},
        {"TCP:a:1;UDP:b:2;", false, true, "UDP:b:2;"},
        {"TCP:a:1;UDP:b:2;", false, false, "TCP:a:1;UDP:b:2;"},
        // Entries under 6 characters (a final one of 5, one of 5 with its ";").
        {"TCP:a:1;UDP:;TCP:5", true, true, "TCP:a:1;"},
        {"UDP:x:9", true, true, "UDP:x:9"},
        {nullptr, true, true, ""},
        {"", true, true, ""},
    };
    for (auto const& r : rows)
        EXPECT_EQ(f.FilterAddrLink(r.link, r.tcp, r.udp), r.expected) << (r.link ? r.link : "null");
}

}  // namespace
}  // namespace WMultiAVMP
