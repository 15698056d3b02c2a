// The chat panel over a room of the test's own: the line forms piece by
// piece, sending and receiving, the room's switches, the target list and
// the links. Screenshots in two languages go to the artefacts.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>

#include "MainFrame/CenterArea/LeftArea/QVViewChatCtrl.h"
#include "MainFrame/Host/tests/PanelTestWorld.h"
#include "app/QVCommonString.h"
#include "platform/ui/testing/UiTesting.h"

namespace mainframe {
namespace {

namespace uit = platform::ui::testing;
using paneltest::PanelWorld;
using Strings = std::vector<std::string>;

// The lookup happens at the call, so an expectation built with it follows the language set last by
// useLanguage.
std::string T(const std::string& key) {
    return app::QVCommonString::getCommonStringByKey(key);
}

// The string table is shared by the whole process, so a test that switches language must switch
// back. A panel that already exists keeps its old texts until its own languageChanged is called as
// well, after this.
void useLanguage(const std::string& code) {
    app::QVCommonString::setLanguageCodeSource([code] { return code; });
    app::QVCommonString::instance().languageChanged();
}

// A line of the transcript: its text and its links as "name->href".
struct Line {
    std::string text;
    Strings links;
};

// Reads the document block by block. A fragment is a run of text in one character format, so a
// link with uniform formatting yields one entry in links. Blocks without text are skipped, which
// keeps an empty document at zero lines.
std::vector<Line> transcript(QTextBrowser* view) {
    std::vector<Line> lines;
    for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next()) {
        Line line;
        line.text = b.text().toStdString();
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.charFormat().isAnchor())
                line.links.push_back(f.text().toStdString() + "->" +
                                     f.charFormat().anchorHref().toStdString());
        }
        if (!line.text.empty()) lines.push_back(line);
    }
    return lines;
}

class ChatPanel : public ::testing::Test {
protected:
    // The language is set before the panel is created, and the clock is fixed so that whole lines
    // can be compared. Ann (1001) is the local user. Bob (1002) is known to the room but not yet
    // reported to the panel, so he is no chat target until an event names him. OnSyncOver(true)
    // puts the panel in the state where later arrivals are announced.
    ChatPanel() {
        useLanguage("en");
        world.put(PanelWorld::User(1001, "Ann"));
        world.setLocal(1001);
        world.put(PanelWorld::User(1002, "Bob"));
        chat = QVViewChatCtrl::create();
        chat->nowText = [] { return std::string("12:00:00"); };
        chat->languageChanged();
        chat->OnSyncOver(true);
        world.host.chat = chat.get();
        chat->view()->resize(260, 380);
        chat->view()->show();
    }
    // An empty transcript gives an empty Line, so a missing line shows up as a failed comparison
    // and not as a crash on back().
    Line last() {
        auto lines = transcript(chat->textView_Chat);
        return lines.empty() ? Line{} : lines.back();
    }
    size_t lineCount() { return transcript(chat->textView_Chat).size(); }
    // Replaces the whole input, then puts the cursor at the end, so that a line break typed next
    // lands after the text.
    void type(const std::string& text) {
        chat->textView_Msg->setPlainText(QString::fromStdString(text));
        chat->textView_Msg->moveCursor(QTextCursor::End);
    }
    // sendEvent delivers the key at once and straight to the input, whether or not the window has
    // the focus. The result can be checked on the next line.
    void press(Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent e(QEvent::KeyPress, Qt::Key_Return, mods);
        QCoreApplication::sendEvent(chat->textView_Msg, &e);
    }
    // Clicks the last link titled `name` in the transcript, as the user does.
    void clickLink(const std::string& name) {
        // Each match overwrites the position, so the last link of that title wins. The +1 puts the
        // cursor behind the first character: for "Bob" the click falls between B and o, inside the
        // link and not on its edge. A title of one character would put it on the far edge.
        QTextBrowser* v = chat->textView_Chat;
        int at = -1;
        for (QTextBlock b = v->document()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isAnchor() && it.fragment().text().toStdString() == name)
                    at = it.fragment().position() + 1;
        // ASSERT leaves only this helper; the calling test goes on and must check the effect of
        // the click itself.
        ASSERT_GE(at, 0) << name;
        QTextCursor c(v->document());
        c.setPosition(at);
        // cursorRect gives viewport coordinates, which is why both events go to the viewport and
        // not to the browser. Press and release share one point, so they count as a click and not
        // as a drag that selects text.
        const QPoint p = v->cursorRect(c).center();
        QMouseEvent press(QEvent::MouseButtonPress, p, v->viewport()->mapToGlobal(p), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, p, v->viewport()->mapToGlobal(p), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(v->viewport(), &press);
        QCoreApplication::sendEvent(v->viewport(), &release);
    }
    std::string input() { return chat->textView_Msg->toPlainText().toStdString(); }
    // Gives each entry as "title:tag" in list order, for example "Bob:1002", so that one
    // comparison covers titles, user ids, order and duplicates.
    Strings targets() {
        Strings out;
        for (int i = 0; i < chat->targetCount(); ++i)
            out.push_back(chat->targetTitle(i) + ":" + std::to_string(chat->targetTag(i)));
        return out;
    }
    // Returns -1 when nothing is selected, which keeps that case apart from 0, the tag of the
    // entry for all users.
    int64_t selectedTag() {
        const int i = chat->popBtn_ChatUser->currentIndex();
        return i < 0 ? -1 : int64_t(chat->targetTag(i));
    }

    PanelWorld world;
    std::shared_ptr<QVViewChatCtrl> chat;
};

// The lines read as sentences in each language: the string table's pieces
// one blank apart, the colon right after the destination, no blank opening
// the line.
TEST_F(ChatPanel, TheThreeLineFormsAndTheSystemLineReadAsSentences) {
    // The forms are built once but run in each language, so a leading '*' in a link stands for the
    // title of the all-users entry and is replaced when the form is checked. The actions also look
    // up their texts only when they run.
    struct Form {
        const char* name;
        std::function<void()> act;
        Strings links;
    };
    const Form forms[] = {
        {"from a participant to everyone",
         [&] { chat->OnChatMsg(1002, 0, 0, std::string("hello all")); },
         {"Bob->qvChat://1002", "*->qvChat://0"}},
        {"the local user's own, to everyone",
         [&] {
             type("my news");
             press();
         },
         {"*->qvChat://0"}},
        {"a private message",
         [&] { chat->OnChatMsg(1002, 1001, 0, std::string("psst")); },
         {"Bob->qvChat://1002"}},
        {"a system line", [&] { chat->OnSysMsg("The room is recorded."); }, {}},
        {"the local user may speak", [&] { chat->OnUserAudioState(1001, 2); }, {}},
        {"the camera switched off", [&] { chat->OnSysMsg(T("statusbarView_disable_Camera")); }, {}},
    };
    // lines[i] belongs to forms[i]. The loop counts the forms, so a new form needs a line at the
    // same index in each language, or the loop reads past the end of the list. Message texts stay
    // the same in both languages; only the pieces around them and the texts from the string table
    // change.
    const struct {
        const char* language;
        Strings lines;
    } languages[] = {
        {"en",
         {"Bob to Everyone: hello all [12:00:00]", "Me to Everyone: my news [12:00:00]",
          "Bob to Me: psst [12:00:00]", "System: The room is recorded. [12:00:00]",
          "System: You may now speak. [12:00:00]", "System: Your camera is off. [12:00:00]"}},
        {"de",
         {"Bob an Alle: hello all [12:00:00]", "Sie an Alle: my news [12:00:00]",
          "Bob an Sie: psst [12:00:00]", "System: The room is recorded. [12:00:00]",
          "System: Sie dürfen jetzt sprechen. [12:00:00]", "System: Ihre Kamera ist aus. [12:00:00]"}},
    };
    for (const auto& l : languages) {
        // The table changes first and the panel is told second; the other way round the panel
        // would take up the old strings again.
        useLanguage(l.language);
        chat->languageChanged();
        for (size_t i = 0; i < std::size(forms); ++i) {
            forms[i].act();
            EXPECT_EQ(last().text, l.lines[i]) << l.language << ": " << forms[i].name;
            Strings links;
            for (const std::string& link : forms[i].links)
                links.push_back(link[0] == '*' ? T("chatView_menu_Item_AllUser") + link.substr(1) : link);
            EXPECT_EQ(last().links, links) << l.language << ": " << forms[i].name;
        }
        uit::saveArtefact(chat->view(), std::string("chat-panel-lines-") + l.language);
    }
    useLanguage("en");
}

// Who was in the room before the local user gets no "joined" line; who
// comes once the room's list is in, does.
TEST_F(ChatPanel, OnlyThoseWhoJoinLaterGetAJoinedLine) {
    chat->destroy();  // a new meeting: the room's list has not come yet
    world.put(PanelWorld::User(1003, "Cleo"));
    world.put(PanelWorld::User(1004, "Dan"));
    // The number of lines is compared, since last() could not tell a silent entry from one that
    // repeats an equal line.
    const size_t before = lineCount();
    chat->OnUserEnter(world.mirror(1003));
    EXPECT_EQ(lineCount(), before);
    EXPECT_GE(chat->targetIndexOfTag(1003), 0) << "Cleo is still a chat target";
    // From here on an entry counts as an arrival: Cleo, reported before this call, got no line,
    // while Dan, reported after it, does.
    chat->OnSyncOver(true);
    chat->OnUserEnter(world.mirror(1004));
    EXPECT_EQ(last().text, "System: Participant Dan joined the meeting. [12:00:00]");
}

TEST_F(ChatPanel, ReturnSendsShiftReturnBreaksTheLineAndEmptyInputSendsNothing) {
    press();
    EXPECT_TRUE(world.requests().empty());
    type("first");
    press(Qt::ShiftModifier);
    EXPECT_TRUE(world.requests().empty());
    EXPECT_EQ(input(), "first\n");
    // insertPlainText adds at the cursor, whereas type() would replace the input and lose the line
    // break just tested.
    chat->textView_Msg->moveCursor(QTextCursor::End);
    chat->textView_Msg->insertPlainText("second");
    press();
    // requests() hands over what was sent since it was last asked: the check after the second send
    // sees only that one. The second value is the target, 0 for everyone here and 1002 for Bob
    // below.
    EXPECT_EQ(world.requests(), Strings{"ChatMsg(1001,0,0,first\nsecond,font)"});
    EXPECT_EQ(input(), "");

    // To one participant, picked by a link in the transcript.
    chat->OnChatMsg(1002, 0, 0, std::string("hi"));
    clickLink("Bob");
    EXPECT_EQ(selectedTag(), 1002);
    type("just you");
    chat->onSendMsg();
    EXPECT_EQ(world.requests(), Strings{"ChatMsg(1001,1002,0,just you,font)"});
    // The local user's own name is not a link, so a private line sent by the local user carries
    // just the link to the receiver.
    EXPECT_EQ(last().links, Strings{"Bob->qvChat://1002"});
}

TEST_F(ChatPanel, AMessageArrivingKeepsWhatIsTypedAndAnUnknownSenderLeavesNoTrace) {
    type("half a sent");
    chat->OnChatMsg(1002, 0, 0, std::string("interrupting"));
    EXPECT_EQ(input(), "half a sent");
    // Two messages must leave the transcript as it was: one from an id the room does not know, and
    // one from Bob that has no text.
    const size_t before = lineCount();
    chat->OnChatMsg(4242, 0, 0, std::string("ghost"));
    chat->OnChatMsg(1002, 0, 0, std::nullopt);
    EXPECT_EQ(lineCount(), before);
    // A private message's sender becomes a target.
    world.put(PanelWorld::User(1003, "Cleo"));
    chat->OnChatMsg(1003, 1001, 0, std::string("private"));
    // Bob is listed because of his public message above, Cleo because of her private one; neither
    // was reported as entering the room.
    EXPECT_EQ(targets(), (Strings{T("chatView_menu_Item_AllUser") + ":0", "Bob:1002", "Cleo:1003"}));
}

TEST_F(ChatPanel, TextFromTheRoomIsNeverReadAsMarkupAndOpensNothing) {
    world.put(PanelWorld::User(1003, "<b>Eve"));
    // Both the nickname and the message hold markup. The line must contain the message character
    // for character, so even "&amp;" stays undecoded.
    const std::string evil = "<a href=\"http://example.invalid/\">click</a> <img src=x> &amp;";
    chat->OnChatMsg(1003, 0, 0, evil);
    EXPECT_NE(last().text.find(evil), std::string::npos);
    // The list is compared as a whole: the sender and the destination are the only links, and the
    // address inside the message has not become a third.
    EXPECT_EQ(last().links,
              (Strings{"<b>Eve->qvChat://1003", T("chatView_menu_Item_AllUser") + "->qvChat://0"}));
    // Only the panel's own links are handled; no other link is followed.
    EXPECT_FALSE(chat->textView_clickedOnLink("http://example.invalid/"));
    // What follows the scheme must be a user id. "Bob" is not a number and the link is reported as
    // not handled, while 4242 is well formed and handled, though it matches no target and the
    // selection stays at 0.
    EXPECT_FALSE(chat->textView_clickedOnLink("qvChat://Bob"));
    EXPECT_TRUE(chat->textView_clickedOnLink("qvChat://4242"));  // departed: nothing changes
    EXPECT_EQ(selectedTag(), 0);
    // With openLinks off, QTextBrowser does not navigate by itself when a link is clicked.
    EXPECT_FALSE(chat->textView_Chat->openLinks());
}

TEST_F(ChatPanel, AnOverLongMessageIsRefusedAndASendWithoutARoomIsShownAsFailed) {
    // The limit counts bytes. 'x' takes one byte in UTF-8, so this text is exactly one over. It is
    // not sent, it stays in the input to be shortened, and the line shown names the limit.
    type(std::string(QVViewChatCtrl::kMaxChatTextBytes + 1, 'x'));
    press();
    EXPECT_TRUE(world.requests().empty());
    EXPECT_EQ(input().size(), QVViewChatCtrl::kMaxChatTextBytes + 1);
    EXPECT_NE(last().text.find(std::to_string(QVViewChatCtrl::kMaxChatTextBytes)), std::string::npos);

    // A text of exactly the limit is still sent, so the limit is inclusive.
    type(std::string(QVViewChatCtrl::kMaxChatTextBytes, 'y'));
    press();
    EXPECT_EQ(world.requests().size(), 1u);

    // The local copy keeps the room alive while the host has none, and it is put back at the end
    // so that the fixture is torn down with its room in place. The failed send must leave the text
    // in the input.
    auto adaptor = world.host.adaptor;
    world.host.adaptor.reset();
    type("nobody hears");
    press();
    EXPECT_EQ(input(), "nobody hears");
    EXPECT_NE(last().text.find(T("chatView_msg_SendFailed")), std::string::npos);
    world.host.adaptor = adaptor;
}

// The room's switches, one event after another, with what the controls show.
TEST_F(ChatPanel, TheRoomsChatSwitchesEnableTheControls) {
    chat->OnChatMsg(1002, 0, 0, std::string("hi"));  // Bob is a target
    struct Step {
        const char* name;
        bool chat, p2p, pub;
        std::function<void()> event;
        bool canType, canSend, listEnabled;
        int64_t selected;  // target tag, -1 for none (a public line never turns private)
        bool hasAllUsers;
    };
    // The returned function runs later, when the parameters of this lambda are gone, so f and v
    // are captured by copy. chat is reached through this.
    auto on = [&](void (QVViewChatCtrl::*f)(bool), bool v) { return [=, this] { (chat.get()->*f)(v); }; };
    // The steps build on each other: each starts from the controls and the selection that the one
    // before left, so they cannot be reordered or run alone. For example, switching private chat
    // off moves the selection from Bob (1002) to 0 only because the step before chose Bob.
    const Step steps[] = {
        {"room chat off", false, true, true, on(&QVViewChatCtrl::OnRoomEnableChat, false), false, false, true,
         -1, false},
        {"room chat on", true, true, true, on(&QVViewChatCtrl::OnRoomEnableChat, true), true, true, true, 0,
         true},
        {"public chat off", true, true, false, on(&QVViewChatCtrl::OnRoomEnablePubChat, false), true, true,
         true, -1, false},
        {"public chat on", true, true, true, on(&QVViewChatCtrl::OnRoomEnablePubChat, true), true, true, true,
         0, true},
        {"choose Bob", true, true, true, [&] { chat->textView_clickedOnLink("qvChat://1002"); }, true, true,
         true, 1002, true},
        {"private chat off while Bob is the target", true, false, true,
         on(&QVViewChatCtrl::OnRoomEnableP2PChat, false), true, true, false, 0, true},
        {"own chat right off", true, false, true, [&] { chat->OnUserEnableChat(1001, false); }, false, false,
         false, 0, true},
        {"another user's right off changes nothing", true, false, true,
         [&] { chat->OnUserEnableChat(1002, true); }, false, false, false, 0, true},
        {"the next switch sets them from the room", true, true, true,
         on(&QVViewChatCtrl::OnRoomEnableP2PChat, true), true, true, true, 0, true},
    };
    for (const Step& s : steps) {
        // The room's switches change before the event is delivered, so that a panel which reads
        // the room while handling the event finds the new values.
        world.setRoomChat(s.chat, s.p2p, s.pub);
        s.event();
        EXPECT_EQ(!chat->textView_Msg->isReadOnly(), s.canType) << s.name;
        EXPECT_EQ(chat->btn_SendMsg->isEnabled(), s.canSend) << s.name;
        EXPECT_EQ(chat->popBtn_ChatUser->isEnabled(), s.listEnabled) << s.name;
        EXPECT_EQ(selectedTag(), s.selected) << s.name;
        EXPECT_EQ(chat->targetIndexOfTag(0) >= 0, s.hasAllUsers) << s.name;
    }
    EXPECT_NE(last().text.find(T("chatView_systemMsg_Part1_EnableP2PChat")), std::string::npos);
}

TEST_F(ChatPanel, TargetsAreKeyedByUserID) {
    // The record goes into the room before the event, because mirror() is asked for that id right
    // after.
    auto add = [&](uint32_t id, const std::string& nick, int terminal = 0) {
        RoomUserInfo u = PanelWorld::User(id, nick);
        u.TerminalType = terminal;
        world.put(u);
        chat->OnUserOnline(world.mirror(id));
    };
    add(0x7FFFFFFF, "dial-in:12");
    add(1005, "Phone", 4);
    add(1003, "Sam");
    add(1004, "Sam");
    add(1003, "Sam");  // reported again
    const std::string all = T("chatView_menu_Item_AllUser");
    // Five reports give two participants. The aggregate id 0x7FFFFFFF and the user with terminal
    // type 4 are left out, and the second report of 1003 adds nothing. 1004 stays although its
    // nickname equals that of 1003, since entries are told apart by id.
    EXPECT_EQ(targets(), (Strings{all + ":0", "Sam:1003", "Sam:1004"}));
    // The second Sam's link leads to the second Sam.
    chat->textView_clickedOnLink("qvChat://1004");
    EXPECT_EQ(selectedTag(), 1004);
    // The selected participant leaves: everyone becomes the target.
    chat->OnUserLeave(1004);
    EXPECT_EQ(targets(), (Strings{all + ":0", "Sam:1003"}));
    EXPECT_EQ(selectedTag(), 0);
    EXPECT_NE(last().text.find("Sam " + T("chatView_systemMsg_Part2_Logout")), std::string::npos);
    // A new nickname retitles the participant's own entry.
    RoomUserInfo renamed = PanelWorld::User(1003, "Samuel");
    world.put(renamed);
    // The entry is found by its id, so the title changes from "Sam" to "Samuel" without a second
    // entry appearing.
    chat->OnUserUpdateInfo(world.mirror(1003));
    EXPECT_EQ(targets(), (Strings{all + ":0", "Samuel:1003"}));
    // Into a group and back.
    chat->OnUserGroupStateMsg(1003, 2);
    EXPECT_EQ(targets(), Strings{all + ":0"});
    chat->OnUserGroupStateMsg(1003, 0);
    EXPECT_EQ(targets(), (Strings{all + ":0", "Samuel:1003"}));
    // Online, not offline, users are announced on entry.
    RoomUserInfo offline = PanelWorld::User(1006, "Away");
    offline.bUserState = 1;
    world.put(offline);
    const size_t before = lineCount();
    // The room's list is already in at this point, so the missing line is due to the user's state
    // and not to the time of entry.
    chat->OnUserEnter(world.mirror(1006));
    EXPECT_EQ(lineCount(), before);
}

TEST_F(ChatPanel, TheLocalUsersStatesAreAnnouncedOthersAreNot) {
    chat->OnUserAudioState(1001, 2);
    EXPECT_NE(
        last().text.find(T("chatView_systemMsg_Part1_Yourself") + T("chatView_systemMsg_Part2_EnableSpeak")),
        std::string::npos);
    chat->OnUserDataState(1001, 0);
    EXPECT_NE(last().text.find(T("chatView_systemMsg_Part2_DisableMain")), std::string::npos);
    const size_t before = lineCount();
    // The same kinds of event as above, now for Bob. The count shows that neither adds a line.
    chat->OnUserAudioState(1002, 2);
    chat->OnUserDataState(1002, 2);
    EXPECT_EQ(lineCount(), before);
}

TEST_F(ChatPanel, ALanguageChangeRetitlesTheAllUsersEntryAndTheControls) {
    chat->OnChatMsg(1002, 0, 0, std::string("Guten Tag"));
    type("Hallo zusammen");
    chat->onSendMsg();
    useLanguage("de");
    chat->languageChanged();
    // Index 0 is the all-users entry, whose title comes from the string table. Bob's title at
    // index 1 is a nickname and must survive the change of language.
    EXPECT_EQ(chat->targetTitle(0), T("chatView_menu_Item_AllUser"));
    EXPECT_EQ(chat->targetTitle(1), "Bob");
    EXPECT_EQ(chat->btn_SendMsg->text().toStdString(), T("chatView_btn_SendMsg"));
    chat->OnChatMsg(1002, 1001, 0, std::string("nur für dich"));
    uit::saveArtefact(chat->view(), "chat-panel-de");
    useLanguage("en");
    chat->languageChanged();
    EXPECT_EQ(chat->targetTitle(0), T("chatView_menu_Item_AllUser"));
    uit::saveArtefact(chat->view(), "chat-panel-en");
    // The end of the meeting keeps the transcript and resets the targets.
    const size_t lines = lineCount();
    type("unsent");
    chat->destroy();
    EXPECT_EQ(input(), "");
    EXPECT_EQ(chat->targetCount(), 1);
    EXPECT_EQ(selectedTag(), 0);
    EXPECT_EQ(lineCount(), lines);
}

}  // namespace
}  // namespace mainframe
