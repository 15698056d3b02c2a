/*
 * Checks the class that both keeps the room's file list and fans file events out to receivers. A
 * test feeds events into FileNotifyDispatcher, reads the list back through GetRoomFileList and
 * compares the calls noted by recording receivers. The two sides follow different rules: a refused
 * change or an unknown id leaves the list alone but is still passed on, while a null record or id
 * stops the event altogether.
 */
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "meetingcore/dispatch/FileNotifyDispatcher.h"
#include "meetingcore/testing/RecordingCallbacks.h"

using qvtest::GuidText;
using qvtest::RecordingConfMainNotify;
using Calls = std::vector<std::string>;

namespace {

GUID Id(uint32_t n) {
    // The remaining fields are zeroed, so two ids made from the same number compare equal. Id(0)
    // serves as the parent of items at the top level.
    GUID g{};
    g.Data1 = n;
    return g;
}

WFILELISTITEM Item(uint32_t id, uint32_t parent, const wchar_t* name) {
    WFILELISTITEM item{};
    item.guidFile = Id(id);
    item.guidParent = Id(parent);
    // The field holds 64 characters. Copying at most 63 into the zeroed item leaves the last one
    // as terminator, since wcsncpy adds none to a name that fills its limit.
    std::wcsncpy(item.FileDisplayName, name, 63);
    return item;
}

std::wstring NameOf(const FileNotifyDispatcher& d, uint32_t id) {
    WFILELISTITEM item{};
    // A missing record gives a text of its own, so it can be told from a record whose name is
    // empty.
    if (!d.GetRoomFileList().Find(Id(id), item)) return L"<none>";
    // The length is bounded by the field, so a name stored without a terminator would show as 64
    // characters instead of running past the end.
    return std::wstring(item.FileDisplayName, wcsnlen(item.FileDisplayName, 64));
}

// The room's shared file list follows the file server's events; every event
// is passed on to each receiver in order, whatever its result.
TEST(FileNotifyDispatcher, KeepsTheRoomFileListAndPassesEventsOn) {
    FileNotifyDispatcher d;
    RecordingConfMainNotify first, second;
    d.AddNotify(&first);
    d.AddNotify(&second);

    const WFILELISTITEM folder = Item(1, 0, L"Slides");
    const WFILELISTITEM file = Item(2, 1, L"plan.pdf");
    const WFILELISTITEM other = Item(3, 1, L"notes.txt");
    d.OnAddDir(&folder);
    d.OnAddFile(&file);
    d.OnAddFile(&other);
    ASSERT_EQ(d.GetRoomFileList().Count(), 3u);

    d.OnRenameRep(Id(2), L"plan-v2.pdf", 0);
    // The last argument is the server's result. With 7 the old name must stay, yet the receivers
    // still get the event with its refused name.
    d.OnRenameRep(Id(3), L"refused.txt", 7);
    EXPECT_EQ(NameOf(d, 2), L"plan-v2.pdf");
    EXPECT_EQ(NameOf(d, 3), L"notes.txt") << "a refused rename changes nothing";

    d.OnMoveFileRep(Id(3), Id(0), 0);
    d.OnMoveFileRep(Id(2), Id(9), 1);
    WFILELISTITEM item{};
    ASSERT_TRUE(d.GetRoomFileList().Find(Id(3), item));
    EXPECT_EQ(item.guidParent, Id(0));
    ASSERT_TRUE(d.GetRoomFileList().Find(Id(2), item));
    EXPECT_EQ(item.guidParent, Id(1)) << "a refused move changes nothing";

    d.OnDelFile(&file.guidFile);
    d.OnDelDir(&folder.guidFile);
    // Deleting 2 and then 1 leaves only record 3, which the move above had taken out of the
    // folder.
    EXPECT_EQ(d.GetRoomFileList().Count(), 1u);
    EXPECT_FALSE(d.GetRoomFileList().Find(Id(2), item));

    const Calls expected = {
        "OnAddDir(" + GuidText(Id(1)) + ")",
        "OnAddFile(" + GuidText(Id(2)) + ")",
        "OnAddFile(" + GuidText(Id(3)) + ")",
        "OnRenameRep(" + GuidText(Id(2)) + ",plan-v2.pdf,0)",
        "OnRenameRep(" + GuidText(Id(3)) + ",refused.txt,7)",
        "OnMoveFileRep(" + GuidText(Id(3)) + "," + GuidText(Id(0)) + ",0)",
        "OnMoveFileRep(" + GuidText(Id(2)) + "," + GuidText(Id(9)) + ",1)",
        "OnDelFile(" + GuidText(Id(2)) + ")",
        "OnDelDir(" + GuidText(Id(1)) + ")",
    };
    EXPECT_EQ(first.Calls(), expected);
    EXPECT_EQ(second.Calls(), expected);

    d.ClearRoomFileList();
    EXPECT_EQ(d.GetRoomFileList().Count(), 0u);
}

TEST(FileNotifyDispatcher, ARecordAnnouncedAgainReplacesTheOldOneInPlace) {
    FileNotifyDispatcher d;
    const WFILELISTITEM a = Item(1, 0, L"a");
    const WFILELISTITEM b = Item(2, 0, L"b");
    const WFILELISTITEM a2 = Item(1, 0, L"a again");
    d.OnAddFile(&a);
    d.OnAddFile(&b);
    d.OnAddFile(&a2);
    ASSERT_EQ(d.GetRoomFileList().Count(), 2u);
    // Record 1 is still first. Had it been removed and appended again, record 2 would be at index
    // 0.
    EXPECT_EQ(d.GetRoomFileList().Items()[0].guidFile, Id(1));
    EXPECT_EQ(NameOf(d, 1), L"a again");
}

TEST(FileNotifyDispatcher, BadInputChangesNothingAndIsNotPassedOn) {
    FileNotifyDispatcher d;
    RecordingConfMainNotify notify;
    d.AddNotify(&notify);
    EXPECT_EQ(d.OnAddFile(nullptr), 0);
    EXPECT_EQ(d.OnAddDir(nullptr), 0);
    EXPECT_EQ(d.OnDelFile(nullptr), 0);
    EXPECT_EQ(d.OnDelDir(nullptr), 0);
    EXPECT_TRUE(notify.Calls().empty());
    // Unknown ids: the list stays as it is, the event still goes on.
    const GUID unknown = Id(42);
    d.OnDelFile(&unknown);
    d.OnRenameRep(Id(42), L"x", 0);
    EXPECT_EQ(d.GetRoomFileList().Count(), 0u);
    EXPECT_EQ(notify.Calls().size(), 2u);
}

TEST(FileNotifyDispatcher, OverlongOrMissingNameIsCutToItsFieldAndTerminated) {
    FileNotifyDispatcher d;
    const WFILELISTITEM a = Item(1, 0, L"short");
    d.OnAddFile(&a);
    const std::wstring longName(300, L'x');
    // Of the 300 characters 63 are kept, and index 63 holds the terminator. A null name, further
    // down, empties the field rather than leaving the old text.
    d.OnRenameRep(Id(1), longName.c_str(), 0);
    WFILELISTITEM item{};
    ASSERT_TRUE(d.GetRoomFileList().Find(Id(1), item));
    EXPECT_EQ(item.FileDisplayName[63], L'\0');
    EXPECT_EQ(NameOf(d, 1), std::wstring(63, L'x'));
    d.OnRenameRep(Id(1), nullptr, 0);
    EXPECT_EQ(NameOf(d, 1), L"");
}

TEST(FileNotifyDispatcher, ReceiversMayUnregisterDuringTheFanOut) {
    FileNotifyDispatcher d;
    struct Leaving : RecordingConfMainNotify {
        FileNotifyDispatcher* d = nullptr;
        IConfMainNotify* other = nullptr;
        void OnAddFile(WFILELISTITEM const* item) override {
            RecordingConfMainNotify::OnAddFile(item);
            d->RmvNotify(other);
        }
    } first;
    RecordingConfMainNotify second;
    first.d = &d;
    first.other = &second;
    // The order matters: first must be called before second for the removal to come in time.
    // second is registered twice and both entries are still ahead when it is removed, so the
    // fan-out has to skip each of them.
    d.AddNotify(&first);
    d.AddNotify(&second);
    d.AddNotify(&second);
    const WFILELISTITEM a = Item(1, 0, L"a");
    d.OnAddFile(&a);
    EXPECT_EQ(first.Calls().size(), 1u);
    EXPECT_TRUE(second.Calls().empty()) << "removal takes every occurrence, also mid fan-out";
}

}  // namespace
