// Mock view, shared-document mapping and file manager for the whiteboard
// model's tests.
#pragma once

#include <gmock/gmock.h>

#include "MultiWhiteBoard/WBInterfaces.h"

// A view without a window, for driving the model from a test. Until a test sets an action, the
// methods returning a value give 0, false or null, and the ones with a reference parameter leave
// the caller's variable as it was, so geometry that the model reads has to come from Configure or
// from the test itself.
class MockView : public IWMultiWBView {
public:
    // The override specifier ties each mock to its interface: a changed signature there fails to
    // compile here instead of leaving a mock that is not called.
    MOCK_METHOD(void, Enable, (int8_t, int8_t, int8_t), (override));
    MOCK_METHOD(void, SetFollowPage, (int8_t), (override));
    MOCK_METHOD(void, UpdateToolBar, (uint32_t), (override));
    MOCK_METHOD(void, SetCurZoom, (uint32_t, int), (override));
    MOCK_METHOD(void, SetTotalPage, (uint32_t, int), (override));
    MOCK_METHOD(void, SetCurPage, (uint32_t, int), (override));
    MOCK_METHOD(void, SetMessage, (uint32_t, char const*), (override));
    MOCK_METHOD(void, SetProgress, (uint32_t, int), (override));
    MOCK_METHOD(void, SetCurTool, (uint32_t, WB_DRAW_TOOLS), (override));
    // Returns a null handle unless a test supplies one.
    MOCK_METHOD(void*, GetWndHandle, (uint32_t), (override));
    MOCK_METHOD(void, GetWndSize, (uint32_t, tagSIZE&), (override));
    MOCK_METHOD(void, UpdateRect, (uint32_t, tagRECT const&, int8_t), (override));
    MOCK_METHOD(void, SetViewSize, (uint32_t, tagSIZE const&), (override));
    MOCK_METHOD(void, GetViewSize, (uint32_t, tagSIZE&), (override));
    MOCK_METHOD(void, GetViewOrg, (uint32_t, tagPOINT&), (override));
    MOCK_METHOD(void, UpdateDocument, (uint32_t), (override));
    MOCK_METHOD(void, NextAnimation, (uint32_t), (override));
    MOCK_METHOD(int, GetWBIndex, (uint32_t), (override));
    MOCK_METHOD(uint32_t, GetWBID, (int), (override));
    // The default of 0 describes a view without boards; a test that needs some has to set this
    // together with GetWBID and GetWBIndex.
    MOCK_METHOD(uint32_t, GetWBCount, (), (override));
    MOCK_METHOD(void, ClearWB, (), (override));
    MOCK_METHOD(void, ActiveWB, (uint32_t), (override));
    MOCK_METHOD(void, CloseWB, (uint32_t), (override));
    // Answers false by default, so a test in which adding a board should succeed must say so.
    MOCK_METHOD(bool, AddWB, (uint32_t, char const*, int), (override));
    MOCK_METHOD(void, SetScrollPosition, (uint32_t, tagPOINT), (override));
    MOCK_METHOD(void, SetScrollRealPosition, (uint32_t, tagPOINT, int8_t), (override));
    MOCK_METHOD(void, GetScrollRealPosition, (uint32_t, tagPOINT&), (override));
    MOCK_METHOD(uint32_t, MessageBox, (char const*, uint32_t), (override));
    MOCK_METHOD(void, WrongFormat, (uint64_t), (override));
    MOCK_METHOD(void, OnUpdateViewBkColor, (uint32_t, int), (override));
    MOCK_METHOD(void, InitView, (uint32_t, int, int, int, tagSIZE&, char const*, int, int), (override));

    // A view of the given window size and scroll origin (view units).
    void Configure(tagSIZE window, tagPOINT origin = {0, 0}, tagSIZE viewSize = {0, 0}) {
        using ::testing::_;
        using ::testing::AnyNumber;
        using ::testing::SetArgReferee;
        // SetArgReferee counts arguments from 0, so <1> writes the size behind the board id. The
        // wildcards give the same answer for each board.
        ON_CALL(*this, GetWndSize(_, _)).WillByDefault(SetArgReferee<1>(window));
        ON_CALL(*this, GetViewOrg(_, _)).WillByDefault(SetArgReferee<1>(origin));
        ON_CALL(*this, GetViewSize(_, _)).WillByDefault(SetArgReferee<1>(viewSize));
        // ON_CALL says only what a call does. These expectations also declare the calls as wanted,
        // any number including none, so they cause no warnings and pass under a strict mock. They
        // carry no action of their own and therefore use the defaults above. A test that adds its
        // own expectation after Configure takes precedence, since gmock tries the newest first.
        EXPECT_CALL(*this, GetWndSize(_, _)).Times(AnyNumber());
        EXPECT_CALL(*this, GetViewOrg(_, _)).Times(AnyNumber());
        EXPECT_CALL(*this, GetViewSize(_, _)).Times(AnyNumber());
    }
};

// Stands for the mapping to the shared document. Each method returns bool and gives false by
// default, which the caller sees as a failure; a test of the successful path needs an action
// returning true.
class MockParser : public IMultiWBMsgParser {
public:
    MOCK_METHOD(bool, OnDocOpened, (uint32_t, bool), (override));
    MOCK_METHOD(bool, OnAddFileItem, (uint32_t, GUID const&, uint32_t, uint16_t, char const*), (override));
    MOCK_METHOD(bool, OnRemoveFile, (uint32_t, GUID const&), (override));
    // The object arrives as a plain pointer that the mock neither copies nor deletes, so a test
    // that keeps it must know how long its owner does.
    MOCK_METHOD(bool, OnAddObject, (uint32_t, int, CWBObject*), (override));
    MOCK_METHOD(bool, OnRemoveObject, (uint32_t, int, CWBObject*), (override));
    MOCK_METHOD(bool, OnModifyObject, (uint32_t, int, CWBObject*), (override));
    MOCK_METHOD(bool, OnModifyTool, (uint32_t, int, int), (override));
    MOCK_METHOD(bool, OnModifyScroll, (uint32_t, int, WB_CONTROL_SCROLL), (override));
    MOCK_METHOD(bool, OnModifyIndicator, (uint32_t, int, int), (override));
    MOCK_METHOD(bool, OnAction, (uint32_t, char const*), (override));
    MOCK_METHOD(bool, OnRotateDoc, (uint32_t, int), (override));
    MOCK_METHOD(bool, OnSetViewBkColor, (uint32_t, int), (override));
    MOCK_METHOD(bool, OnClearDoc, (), (override));
    MOCK_METHOD(bool, OnGetDocRep, (char*, uint32_t), (override));
    MOCK_METHOD(bool, OnInsertDocNode, (uint8_t, uint8_t, char*, char*, char*), (override));
    MOCK_METHOD(bool, OnModifyDocNode, (char*, char*), (override));
    MOCK_METHOD(bool, OnDelDocNode, (char*), (override));
};

// Replaces the file manager, so that model tests touch neither disk nor network. By default its
// bool methods report failure and the output parameters stay unwritten.
class MockFileManager : public IWMultiFileManager {
public:
    MOCK_METHOD(bool, AddLocalMainFile,
                (uint32_t, GUID const&, int8_t, uint16_t, char const*, char const*, char const*, char const*),
                (override));
    MOCK_METHOD(bool, AddLocalFile, (uint32_t, GUID const&, int8_t, char const*, char const*), (override));
    MOCK_METHOD(bool, RecvFile, (uint32_t, GUID const&, int8_t, int8_t, char const*, uint16_t, uint32_t),
                (override));
    MOCK_METHOD(bool, SendFile, (GUID const&), (override));
    // RemoveFile has two overloads, by GUID and by board id, so an expectation with a bare
    // wildcard is ambiguous; a typed matcher such as An<uint32_t>() selects one.
    MOCK_METHOD(void, RemoveFile, (GUID const&), (override));
    MOCK_METHOD(void, RemoveFile, (uint32_t), (override));
    MOCK_METHOD(void, TransferSubFile, (GUID const&, int), (override));
    MOCK_METHOD(bool, GetFileList, (uint32_t, std::vector<WBFILEITEM>&), (override));
    // Gives an empty string by default, the same answer the real manager has for a name it
    // refuses.
    MOCK_METHOD(std::string, LoadStream, (GUID const&, char const*, uint32_t, uint32_t), (override));
    MOCK_METHOD(bool, GetFileItem, (GUID const&, WBFILEITEM&), (override));
    // With the default false the buffer is left untouched, without even a terminator, so it may be
    // read only after a true result.
    MOCK_METHOD(bool, GetFilePathName, (GUID const&, char const*, char*, uint32_t), (override));
};
