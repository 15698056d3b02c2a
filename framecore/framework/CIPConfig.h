// The framework's list of local IPv4 addresses, filled from the interfaces
// at start-up and read by the session layer to tell peers where it listens.
#pragma once

#include <string>
#include <vector>

#include "framecore/frameworksdk/FrameUnknown.h"
#include "framecore/frameworksdk/IIPConfig.h"

class CIPConfig : public IIPConfig, public FRAMEWORKSDK::CFrameUnknown {
public:
    // Aggregated under the framework object (`outer`).
    CIPConfig(IUnknown* outer, IComponentFactory* factory);
    ~CIPConfig() override;

    FRAME_DECLARE_IUNKNOWN

    HRESULT SetIPList(char const* list, int mode) override;
    HRESULT GetIPList(char* buffer, unsigned int size) override;

    // Answers IID_IIPConfig and IID_IUnknown.
    HRESULT NonDelegatingQueryInterface(GUID const& iid, void** out) override;

    // Replaces the list with the interfaces' addresses, last interface
    // first, without 127.0.0.1 and 255.255.255.255, duplicates kept. False
    // when the interface list cannot be read.
    bool InitIPList();

private:
    // The list is written at start-up and read afterwards; the lock keeps a
    // late SetIPList from tearing a concurrent read.
    ZARIVUVE::WLock m_Lock;
    std::vector<std::string> m_IPList;
};
