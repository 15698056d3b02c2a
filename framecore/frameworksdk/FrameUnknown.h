// The component object model: the unknown interfaces, the live-object
// counter and CFrameUnknown, the base of every component object.
#pragma once

#include <atomic>
#include <cstdint>

#include "framecore/frameworksdk/FrameDefs.h"
#include "framecore/zarivuve/WGuid.h"
#include "framecore/zarivuve/WLock.h"

// Every interface starts with these three operations. QueryInterface stores
// the interface with one reference added, or null with E_NOINTERFACE; it
// answers E_POINTER for a null out pointer. AddRef and Release return the new
// count. Objects are destroyed through their last Release, never by delete.
class IUnknown {
public:
    virtual HRESULT QueryInterface(GUID const& iid, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

class IComponentFactory;

namespace FRAMEWORKSDK {

// The inner (non-delegating) unknown of an object: it counts and answers for
// the object itself, whereas the object's interfaces forward to the outer
// unknown when the object is aggregated.
class INonDelegatingUnknown {
public:
    virtual HRESULT NonDelegatingQueryInterface(GUID const& iid, void** out) = 0;
    virtual uint32_t NonDelegatingAddRef() = 0;
    virtual uint32_t NonDelegatingRelease() = 0;

protected:
    ~INonDelegatingUnknown() = default;
};

// Counts the component objects alive in the process. Objects are made and
// destroyed on many threads, so the counter is atomic.
class CFrameBaseObject {
public:
    CFrameBaseObject() { m_cObjects.fetch_add(1, std::memory_order_relaxed); }
    CFrameBaseObject(CFrameBaseObject const&) { m_cObjects.fetch_add(1, std::memory_order_relaxed); }
    CFrameBaseObject& operator=(CFrameBaseObject const&) = default;

    static int32_t ObjectsActive() { return m_cObjects.load(std::memory_order_relaxed); }

    static std::atomic<int32_t> m_cObjects;

protected:
    ~CFrameBaseObject() { m_cObjects.fetch_sub(1, std::memory_order_relaxed); }
};

// Base of every component object.
//
// A component class derives from its interfaces and from CFrameUnknown. Its
// QueryInterface, AddRef and Release forward to the owner (FRAME_DECLARE_IUNKNOWN
// writes them); its NonDelegatingQueryInterface answers the ids of the
// interfaces it implements through GetComponentInterface and passes every
// other id to CFrameUnknown::NonDelegatingQueryInterface.
//
// When aggregated, the outer object holds the inner unknown (what
// NonDelegatingQueryInterface answers for IID_IUnknown) and controls the
// inner object's life through it; every other interface of the inner object
// counts on the outer object.
class CFrameUnknown : public INonDelegatingUnknown, public CFrameBaseObject {
public:
    // `name` is for diagnostics only and must outlive the object (a literal).
    // `outer` is the aggregating object, null when not aggregated. The factory
    // is kept without a reference; it may be null.
    CFrameUnknown(char const* name, IUnknown* outer, IComponentFactory* factory);
    virtual ~CFrameUnknown();

    CFrameUnknown(CFrameUnknown const&) = delete;
    CFrameUnknown& operator=(CFrameUnknown const&) = delete;

    // IID_IUnknown yields the inner unknown with a reference; anything else
    // null and E_NOINTERFACE.
    HRESULT NonDelegatingQueryInterface(GUID const& iid, void** out) override;
    // Both return the new count, at least 1 for a live object.
    uint32_t NonDelegatingAddRef() override;
    // At 0 the object is destroyed once and 0 is returned. Releases made
    // while it is being destroyed (its destructor releasing itself) and
    // releases of an unreferenced object change nothing.
    uint32_t NonDelegatingRelease() override;

    // Where the object's interfaces forward: the aggregating object, or the
    // inner unknown when not aggregated.
    IUnknown* GetOwner() const { return m_pUnknown; }
    // The non-delegating unknown seen as an IUnknown.
    IUnknown* GetInnerUnknown() { return &m_Inner; }
    IComponentFactory* GetComponentFactory() const { return m_pFactory; }
    char const* GetObjectName() const { return m_pName; }
    bool IsAggregated() const { return m_pUnknown != &m_Inner; }

    // Hands out `iface` (an interface of this object) with one reference
    // taken through its own AddRef, so that it counts on the owner.
    template <class I>
    static HRESULT GetComponentInterface(I* iface, void** out) {
        if (!out) return E_POINTER;
        *out = static_cast<void*>(iface);
        iface->AddRef();
        return S_OK;
    }

protected:
    // The count, for subclasses that override NonDelegatingRelease; guarded
    // by m_RefLock.
    uint32_t m_cRef = 0;
    ZARIVUVE::WLock m_RefLock;

private:
    // Non-delegating unknown with IUnknown's shape: what an aggregating object
    // holds, and the owner of an object that is not aggregated.
    class InnerUnknown final : public IUnknown {
    public:
        explicit InnerUnknown(CFrameUnknown* self) : m_pSelf(self) {}
        HRESULT QueryInterface(GUID const& iid, void** out) override {
            return m_pSelf->NonDelegatingQueryInterface(iid, out);
        }
        uint32_t AddRef() override { return m_pSelf->NonDelegatingAddRef(); }
        uint32_t Release() override { return m_pSelf->NonDelegatingRelease(); }

    private:
        CFrameUnknown* m_pSelf;
    };

    char const* m_pName;
    InnerUnknown m_Inner;
    IUnknown* const m_pUnknown;
    IComponentFactory* const m_pFactory;
    bool m_bDestroying = false;
};

}  // namespace FRAMEWORKSDK

// The three forwarding operations of a component class's interfaces.
#define FRAME_DECLARE_IUNKNOWN                                                      \
    HRESULT QueryInterface(GUID const& iid, void** out) override {                  \
        return ::FRAMEWORKSDK::CFrameUnknown::GetOwner()->QueryInterface(iid, out); \
    }                                                                               \
    uint32_t AddRef() override {                                                    \
        return ::FRAMEWORKSDK::CFrameUnknown::GetOwner()->AddRef();                 \
    }                                                                               \
    uint32_t Release() override {                                                   \
        return ::FRAMEWORKSDK::CFrameUnknown::GetOwner()->Release();                \
    }
