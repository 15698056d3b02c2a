// The upload side of a transfer: turns the local file (or folder) into a
// list of sub-files, signs in to the file server for the file, offers the
// sub-files one at a time and streams each accepted one over a send channel
// of its own, at most two at once. For the document types the file manager
// marks, every sub-file is first gzip-compressed into a private work folder
// on the compression task thread, whose order follows the caller's
// sub-file requests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "FileMP/FileTransfer.h"

class CFileSender : public CFileTransfer {
public:
    // Channels of one sub-file that may fail in a row before the upload
    // gives up.
    static constexpr uint32_t kMaxChannelFailures = 5;
    static constexpr size_t kMaxChannels = 2;

    CFileSender();
    ~CFileSender() override;

    // The base's own Start stays callable beside this one.
    using CFileTransfer::Start;
    // `path` names a regular file (the part after its last "/" is the file,
    // the part before it the transfer folder) or a folder. E_INVALIDARG for
    // a file path without "/".
    HRESULT Start(GUID const& fileGuid, uint32_t transferID, uint32_t userID, uint32_t checkCode,
                  uint16_t serverAppID, char const* serverAddrLink, uint8_t compress, wchar_t const* path,
                  wchar_t const* mainFileName, WBASE_NOTIFY const& notify);
    // Where compressed copies are made (a private folder below it); empty:
    // the system's temporary folder.
    void SetDirectory(wchar_t const* directory) { m_strDirectory = directory ? directory : L""; }
    void Stop() override;

    bool OnSendLoginRep(uint32_t userValue2, uint32_t userValue1, uint16_t result, wchar_t* name,
                        uint16_t session) override;
    bool OnRecvLoginRep(uint32_t, uint32_t, uint32_t, uint16_t, uint16_t, wchar_t*, uint16_t) override {
        return false;
    }
    bool OnSendRep(uint32_t userValue2, uint32_t userValue1, uint32_t channelID, uint32_t channelTag,
                   uint16_t index, uint16_t result, uint16_t session) override;
    bool OnRecvRep(uint32_t, uint32_t, uint32_t, uint32_t, SubFileItem&, uint16_t, uint16_t) override {
        return false;
    }

protected:
    bool CreateSession() override;
    void OnSessionCreated() override;
    void OnSend() override;
    void OnChannelFinished(uint32_t channelID) override;
    void OnChannelError(uint32_t channelID) override;
    void OnFileTaskComplete(uint32_t index) override;
    void OnFileTaskFailed(uint32_t index) override;
    void InternalTransferSubFile(uint32_t index) override;

private:
    bool MakeSubFileList();
    // The files to send with their sizes; false when one of them cannot be
    // sent (the others are listed all the same).
    bool CollectSubFiles(std::vector<SubFileItem>& list, uint64_t& total) const;
    // The compressed copies are made by a thread of their own.
    bool StartCompression();
    void SendNextFile();
    void AdjustTransferEncryptPriority();
    // The sub-file a channel carries, -1 for none.
    int32_t SubFileOfChannel(uint32_t channelID) const;
    std::wstring SourcePath(SubFileItem const& item) const;

    uint8_t m_bCompress = 0;
    std::wstring m_strFileName;
    std::wstring m_strMainFileName;
    int32_t m_nPendingIndex = -1;
    std::wstring m_strWorkFolder;
    std::wstring m_strDirectory;
    std::unique_ptr<CFileEncryptThread> m_pEncrypt;
};
