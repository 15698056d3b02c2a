// The framework's list of local IPv4 addresses.
#pragma once

#include "framecore/frameworksdk/FrameUnknown.h"

class IIPConfig : public IUnknown {
public:
    // `list` holds entries separated by ";"; an entry counts when it is a
    // dotted IPv4 address or contains a ".". Mode 3 replaces the list, 2
    // removes the first equal entry for each, 1 appends those not yet held.
    // E_POINTER for null, E_INVALIDARG for no entry or another mode.
    virtual HRESULT SetIPList(char const* list, int mode) = 0;
    // Writes the addresses in order, each followed by ";", into `buffer`
    // (`size` bytes with the terminator); an address that does not fit is
    // skipped and the next one tried. E_POINTER for null.
    virtual HRESULT GetIPList(char* buffer, unsigned int size) = 0;

protected:
    ~IIPConfig() = default;
};
