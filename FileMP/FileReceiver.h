// The download side of a transfer: signs in to the file server for one
// file, learns its sub-files, asks for them one at a time and receives each
// over a receive channel, one channel at a time. Sub-files the server holds
// compressed arrive into a private work folder and are unpacked into place
// on the decompression task thread. Names from the server are checked
// before they become paths; nothing is written outside the transfer folder,
// and a file that is already there is replaced only by a complete copy.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "FileMP/FileTransfer.h"

class CFileReceiver : public CFileTransfer {
public:
    static constexpr uint32_t kMaxChannelFailures = 5;
    // The wait before asking again for a sub-file the server cannot serve
    // yet, and how often it is asked.
    static constexpr uint32_t kBusyWaitMs = 4000;
    static constexpr uint32_t kMaxBusyRetries = 150;
    // Tests shorten the wait; 0 restores kBusyWaitMs.
    static void SetBusyWaitForTesting(uint32_t ms);

    CFileReceiver();
    ~CFileReceiver() override;

    // The base's own Start stays callable beside this one.
    using CFileTransfer::Start;
    // E_POINTER for a null folder; E_INVALIDARG for a requested file name
    // that is not a safe relative name.
    HRESULT Start(GUID const& fileGuid, uint32_t transferID, uint32_t userID, uint32_t checkCode,
                  uint16_t serverAppID, char const* serverAddrLink, wchar_t const* folder,
                  wchar_t const* fileName, int8_t reuseLocalCopies, WBASE_NOTIFY const& notify);
    // Where compressed sub-files wait to be unpacked (a private folder below
    // it); empty: the system's temporary folder.
    void SetDirectory(wchar_t const* directory) { m_strDirectory = directory ? directory : L""; }
    void Stop() override;

    bool OnSendLoginRep(uint32_t, uint32_t, uint16_t, wchar_t*, uint16_t) override { return false; }
    bool OnRecvLoginRep(uint32_t userValue2, uint32_t userValue1, uint32_t totalBytes, uint16_t result,
                        uint16_t subFileCount, wchar_t* name, uint16_t session) override;
    bool OnSendRep(uint32_t, uint32_t, uint32_t, uint32_t, uint16_t, uint16_t, uint16_t) override {
        return false;
    }
    bool OnRecvRep(uint32_t userValue2, uint32_t userValue1, uint32_t channelID, uint32_t channelTag,
                   SubFileItem& item, uint16_t result, uint16_t session) override;

protected:
    void OnSessionCreated() override;
    void OnChannelFinished(uint32_t channelID) override;
    void OnChannelError(uint32_t channelID) override;
    void OnFileTaskComplete(uint32_t index) override;
    void OnFileTaskFailed(uint32_t index) override;
    void InternalTransferSubFile(uint32_t index) override;

private:
    void RecvNextFile();
    // A RecvRep with result 0 for the pending sub-file (or the channel the
    // server described for it before).
    void StartChannel(uint32_t index);
    // The local name of a sub-file, relative to the transfer folder.
    std::wstring TargetName(SubFileItem const& item) const;
    int32_t SubFileOfChannel(uint32_t channelID) const;
    void AbandonChannel(uint32_t channelID);
    std::string Utf8Folder() const;

    int8_t m_bReuse = 0;
    std::wstring m_strFileName;
    std::wstring m_strWorkFolder;
    std::wstring m_strDirectory;
    std::unique_ptr<CFileDecryptThread> m_pDecrypt;
    int32_t m_nPendingIndex = -1;
    uint32_t m_dwBusyRetries = 0;
    // Where a channel writes while its sub-file is incomplete, by index.
    std::map<uint32_t, std::string> m_Partial;
};
