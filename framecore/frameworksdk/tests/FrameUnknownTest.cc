/*
 * Checks the counting, identity and aggregation rules of CFrameUnknown with three small
 * components, and the component ids against their text form. CTestCounter is created through
 * g_Templates, CTestOuter aggregates a CTestCounter, and CSelfReleasing releases itself while it
 * is being destroyed. Calls on an interface go to the owner and from there to the non-delegating
 * operations, so the tests read the counts from Release or Count and compare ObjectsActive with
 * its value at the start. g_destroyed is shared and counts only CTestCounter objects, so tests
 * that use it set it to 0 first.
 */
#include "framecore/frameworksdk/FrameUnknown.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "framecore/frameworksdk/ComponentDll.h"
#include "framecore/frameworksdk/ComponentIds.h"
#include "framecore/zarivuve/WGuid.h"

using FRAMEWORKSDK::CFrameBaseObject;
using FRAMEWORKSDK::CFrameUnknown;

namespace {

constexpr _GUID IID_ITestCounter = {
    0x5C1E0001, 0x1111, 0x4111, {0x81, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x01}};
constexpr _GUID IID_ITestReader = {
    0x5C1E0002, 0x1111, 0x4111, {0x81, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x02}};
constexpr _GUID CLSID_TestCounter = {
    0x5C1E0003, 0x1111, 0x4111, {0x81, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x03}};
[[maybe_unused]] constexpr _GUID CLSID_TestOuter = {
    0x5C1E0004, 0x1111, 0x4111, {0x81, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x04}};

class ITestCounter : public IUnknown {
public:
    virtual int Increment() = 0;
};
class ITestReader : public IUnknown {
public:
    virtual int Value() = 0;
};

// Atomic because the concurrency test destroys counters on eight threads at once.
std::atomic<int> g_destroyed{0};

// Both interfaces bring their own IUnknown base, so one object has two different IUnknown
// addresses. That makes it a fair subject for the identity check, which must not depend on the
// interface asked.
class CTestCounter : public ITestCounter, public ITestReader, public CFrameUnknown {
public:
    CTestCounter(IUnknown* outer, IComponentFactory* factory)
        : CFrameUnknown("TestCounter", outer, factory) {}
    ~CTestCounter() override { ++g_destroyed; }

    // One set of overrides serves both interfaces, so a reference taken through either lands on
    // the same owner.
    FRAME_DECLARE_IUNKNOWN

    int Increment() override { return ++m_nValue; }
    int Value() override { return m_nValue; }

    // Each cast selects the part of the object that belongs to the id. The two parts lie at
    // different addresses, and a caller that reads the stored pointer as the other interface would
    // call through the wrong table of functions.
    HRESULT NonDelegatingQueryInterface(GUID const& iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_ITestCounter) return GetComponentInterface(static_cast<ITestCounter*>(this), out);
        if (iid == IID_ITestReader) return GetComponentInterface(static_cast<ITestReader*>(this), out);
        return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
    }

    static CFrameUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory, int* result) {
        auto* obj = new CTestCounter(outer, factory);
        *result = S_OK;
        // Handed over with a count of 0; the first reference is up to the code that called the
        // creator.
        return obj;
    }

    // Reads the object's own count without changing it. m_cRef is guarded by m_RefLock, so the
    // lock is needed even for a read.
    uint32_t Count() {
        ZARIVUVE::WAutoLock lock(&m_RefLock);
        return m_cRef;
    }

private:
    // Written through ITestCounter and read through ITestReader, which shows that both belong to
    // one object. It is a plain int because the threads in the concurrency test never call
    // Increment.
    int m_nValue = 0;
};

ComponentTemplate g_Templates[] = {
    {"TestCounter", &CLSID_TestCounter, nullptr, &CTestCounter::CreateInstance},
};

// Aggregates a CTestCounter and exposes its ITestReader as its own.
class CTestOuter : public ITestCounter, public CFrameUnknown {
public:
    // GetOwner() is this object's own inner unknown, as it is not aggregated itself. IID_IUnknown
    // is asked for because only the inner unknown counts on the inner object; any other interface
    // would count on this object, which would then hold a reference to itself and never reach 0.
    // The members' initial values are set before this body runs, so m_pInner keeps what is stored
    // here.
    CTestOuter() : CFrameUnknown("TestOuter", nullptr, nullptr) {
        m_hrInner = CPDllCreateComponent2(CLSID_TestCounter, IID_IUnknown, GetOwner(), nullptr,
                                          reinterpret_cast<void**>(&m_pInner), g_Templates, 1);
    }
    // Drops the inner object's only own reference and so destroys it. The pointer is null when the
    // creation in the constructor failed.
    ~CTestOuter() override {
        if (m_pInner) m_pInner->Release();
    }

    FRAME_DECLARE_IUNKNOWN

    int Increment() override { return 0; }

    // Its own ITestCounter comes first and hides the one the inner object has. For IID_ITestReader
    // the inner object takes the reference through the reader's AddRef, which forwards to this
    // object, so the count rises here and no further AddRef is needed. Without an inner object the
    // id falls through to the base and E_NOINTERFACE.
    HRESULT NonDelegatingQueryInterface(GUID const& iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_ITestCounter) return GetComponentInterface(static_cast<ITestCounter*>(this), out);
        if (iid == IID_ITestReader && m_pInner) return m_pInner->QueryInterface(iid, out);
        return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
    }

    uint32_t Count() {
        ZARIVUVE::WAutoLock lock(&m_RefLock);
        return m_cRef;
    }

    // Kept for the test to assert on, since a constructor cannot return the result.
    HRESULT m_hrInner;
    IUnknown* m_pInner = nullptr;
};

// Returns the interface with a reference the caller must release, or null on failure. `iid` must
// be the id of I: the cast from void* cannot check it.
template <class I>
I* Query(IUnknown* from, GUID const& iid) {
    void* p = nullptr;
    return from->QueryInterface(iid, &p) == S_OK ? static_cast<I*>(p) : nullptr;
}

}  // namespace

TEST(FrameUnknown, QueryInterfaceAnswersEachInterfaceAndOneIdentity) {
    const int32_t before = CFrameBaseObject::ObjectsActive();
    g_destroyed = 0;
    ITestCounter* counter = nullptr;
    ASSERT_EQ(CPDllCreateComponent2(CLSID_TestCounter, IID_ITestCounter, nullptr, nullptr,
                                    reinterpret_cast<void**>(&counter), g_Templates, 1),
              S_OK);
    EXPECT_EQ(CFrameBaseObject::ObjectsActive(), before + 1);

    IUnknown* unk1 = Query<IUnknown>(counter, IID_IUnknown);
    ITestReader* reader = Query<ITestReader>(counter, IID_ITestReader);
    ASSERT_NE(reader, nullptr);
    IUnknown* unk2 = Query<IUnknown>(reader, IID_IUnknown);
    EXPECT_NE(unk1, nullptr);
    // The queries started from interfaces at different addresses, yet IID_IUnknown must give the
    // same pointer, as comparing it is how callers tell whether two interfaces belong to one
    // object.
    EXPECT_EQ(unk1, unk2);
    EXPECT_EQ(counter->Increment(), 1);
    EXPECT_EQ(reader->Value(), 1);

    // Junk on purpose: a refused query has to overwrite it with null.
    void* none = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(counter->QueryInterface(IID_IComponentFactory, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(counter->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    // Enters the class's own override without passing through the owner, for an id which that
    // override answers itself.
    EXPECT_EQ(static_cast<CTestCounter*>(counter)->NonDelegatingQueryInterface(IID_ITestReader, nullptr),
              E_POINTER);

    // One reference from creation, three from the queries.
    EXPECT_EQ(unk1->Release(), 3u);
    EXPECT_EQ(unk2->Release(), 2u);
    EXPECT_EQ(reader->Release(), 1u);
    EXPECT_EQ(g_destroyed, 0);
    EXPECT_EQ(counter->Release(), 0u);
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(CFrameBaseObject::ObjectsActive(), before);
}

TEST(FrameUnknown, AggregatedObjectCountsOnAndAnswersForItsOuterObject) {
    const int32_t before = CFrameBaseObject::ObjectsActive();
    g_destroyed = 0;
    auto* outer = new CTestOuter;
    ASSERT_EQ(outer->m_hrInner, S_OK);
    ASSERT_NE(outer->m_pInner, nullptr);
    // The object was made with `new` and has a count of 0, so the test takes the first reference
    // itself.
    outer->NonDelegatingAddRef();
    // Two objects, the outer and the inner one, although the test made only one directly.
    EXPECT_EQ(CFrameBaseObject::ObjectsActive(), before + 2);

    ITestReader* reader = Query<ITestReader>(outer, IID_ITestReader);
    ASSERT_NE(reader, nullptr);
    // The inner object's interface counts on the outer object ...
    EXPECT_EQ(outer->Count(), 2u);
    // ... and answers IID_IUnknown with the outer object's identity.
    IUnknown* identity = Query<IUnknown>(reader, IID_IUnknown);
    EXPECT_EQ(identity, outer->GetInnerUnknown());
    EXPECT_EQ(Query<IUnknown>(outer, IID_IUnknown), identity);
    // One reference from the test, one for `reader` and two from the identity queries.
    EXPECT_EQ(outer->Count(), 4u);
    // Both queries gave the same pointer, so releasing it twice returns both references and the
    // count is back at 2.
    identity->Release();
    identity->Release();
    // The outer object's interfaces reach the inner one through the outer.
    ITestCounter* counterOfOuter = Query<ITestCounter>(reader, IID_ITestCounter);
    // Asked through the inner object's reader, the answer is still the outer object's ITestCounter
    // and not the inner one's: the query is forwarded to the outer object, which knows this id
    // itself.
    EXPECT_EQ(counterOfOuter, static_cast<ITestCounter*>(outer));
    counterOfOuter->Release();

    // Takes the outer count from 2 to 1. The inner object's own count is untouched and still held
    // by m_pInner, so nothing is destroyed yet.
    reader->Release();
    EXPECT_EQ(g_destroyed, 0);
    EXPECT_EQ(outer->Release(), 0u);
    EXPECT_EQ(g_destroyed, 1);  // the inner counter, released by the outer's destructor
    EXPECT_EQ(CFrameBaseObject::ObjectsActive(), before);
}

namespace {
// A destructor that queries and releases its own object, including one
// release too many, as careless clean-up code does.
class CSelfReleasing : public ITestCounter, public CFrameUnknown {
public:
    // `destroyed` is written from the destructor, so it must outlive the object.
    explicit CSelfReleasing(int* destroyed)
        : CFrameUnknown("SelfReleasing", nullptr, nullptr), m_pDestroyed(destroyed) {}
    // The count has already reached 0 here. The query and its release would take it up to 1 and
    // back to 0, and without the guard in NonDelegatingRelease that second 0 would start the
    // destruction again; the two releases after it have no reference to give back at all. The base
    // part is still intact while this body runs, so forwarding to the owner works.
    ~CSelfReleasing() override {
        // Counts first, so a repeated destruction would show up as 2.
        ++*m_pDestroyed;
        IUnknown* self = Query<IUnknown>(static_cast<ITestCounter*>(this), IID_IUnknown);
        if (self) self->Release();
        Release();
        Release();
    }
    FRAME_DECLARE_IUNKNOWN
    int Increment() override { return 0; }

private:
    int* m_pDestroyed;
};
}  // namespace

TEST(FrameUnknown, DestroyedOnceWhenItsDestructorReleasesItself) {
    const int32_t before = CFrameBaseObject::ObjectsActive();
    int destroyed = 0;
    auto* obj = new CSelfReleasing(&destroyed);
    // Goes through the forwarding AddRef to the object's own count, which starts at 0; hence 1,
    // then 2.
    EXPECT_EQ(obj->AddRef(), 1u);
    EXPECT_EQ(obj->AddRef(), 2u);
    EXPECT_EQ(obj->Release(), 1u);
    EXPECT_EQ(obj->Release(), 0u);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(CFrameBaseObject::ObjectsActive(), before);
}

// An object nobody has referenced yet survives a release and can still be used normally
// afterwards.
TEST(FrameUnknown, UnreferencedObjectIsNotReleasedBelowZero) {
    int destroyed = 0;
    auto* obj = new CSelfReleasing(&destroyed);
    EXPECT_EQ(obj->NonDelegatingRelease(), 0u);
    EXPECT_EQ(destroyed, 0);
    // The answer 1 proves that the count stayed at 0. Had the release wrapped the unsigned count
    // to 4294967295, this call would have returned 0.
    EXPECT_EQ(obj->NonDelegatingAddRef(), 1u);
    EXPECT_EQ(obj->NonDelegatingRelease(), 0u);
    EXPECT_EQ(destroyed, 1);
}

// Eight threads share one object and also create and destroy their own, which loads both the
// per-object count and the process-wide object counter.
TEST(FrameUnknown, CountsHoldUnderConcurrentUse) {
    const int32_t before = CFrameBaseObject::ObjectsActive();
    g_destroyed = 0;
    ITestCounter* shared = nullptr;
    ASSERT_EQ(CPDllCreateComponent2(CLSID_TestCounter, IID_ITestCounter, nullptr, nullptr,
                                    reinterpret_cast<void**>(&shared), g_Templates, 1),
              S_OK);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The test's own reference keeps `shared` alive until the threads are joined, so the
        // AddRef in each round starts from a live object.
        threads.emplace_back([shared] {
            for (int i = 0; i < 2000; ++i) {
                shared->AddRef();
                ITestReader* own = nullptr;
                // No assertion is made on the thread; a creation that fails leaves the total of
                // g_destroyed short at the end.
                if (CPDllCreateComponent2(CLSID_TestCounter, IID_ITestReader, nullptr, nullptr,
                                          reinterpret_cast<void**>(&own), g_Templates, 1) == S_OK) {
                    own->Release();
                }
                shared->Release();
            }
        });
    }
    // The exact counts below hold only once no thread is running any more.
    for (auto& t : threads) t.join();
    EXPECT_EQ(static_cast<CTestCounter*>(shared)->Count(), 1u);
    EXPECT_EQ(CFrameBaseObject::ObjectsActive(), before + 1);
    shared->Release();
    EXPECT_EQ(CFrameBaseObject::ObjectsActive(), before);
    // 16000 objects made by the threads plus the shared one, 16001 in all.
    EXPECT_EQ(g_destroyed, 8 * 2000 + 1);
}

TEST(ComponentIds, MatchTheirTextForm) {
    struct Row {
        char const* name;
        _GUID const* id;
        char const* text;
    };
    // The name serves only to identify the row in a failure message. Letters in the text are lower
    // case because the comparison below is case-sensitive.
    const Row rows[] = {
        {"IID_IUnknown", &IID_IUnknown, "{00000000-0000-0000-c000-000000000046}"},
        {"IID_ITimerAllocator", &IID_ITimerAllocator, "{270a386d-8e0b-4815-815a-abdfcfe7368f}"},
        {"IID_IWBuffer", &IID_IWBuffer, "{be715d07-a80a-45ab-84e5-bec729223813}"},
        {"IID_IMemoryAllocator", &IID_IMemoryAllocator, "{122cf2d6-086d-4e0a-ab0a-c5ddbadb40b9}"},
        {"IID_IWNetwork", &IID_IWNetwork, "{ecae2e31-47f3-4365-9552-158c0c727cfb}"},
        {"IID_IWLog", &IID_IWLog, "{ec7a7194-3073-4c0b-b57e-dbb4852e2d67}"},
        {"IID_IWLogAllocator", &IID_IWLogAllocator, "{19b9932d-1068-4add-a642-0b95ebf338a9}"},
        {"IID_ILogCenter", &IID_ILogCenter, "{e67f5f27-cb02-d0b6-62e2-500ab0c5b0d6}"},
        {"IID_IIPConfig", &IID_IIPConfig, "{bd2adab4-34e7-4ebb-b4ea-5ad2cf4129aa}"},
        {"CLSID_FrameWork", &CLSID_FrameWork, "{ab7da4aa-3107-4347-a257-a4dcefb66580}"},
        {"IID_IComponentFactory", &IID_IComponentFactory, "{f9c9b576-de20-47f0-aec1-2217f2483a25}"},
        {"CLSID_SessionManager2", &CLSID_SessionManager2, "{33b5d98e-e3ad-4407-8311-960de9591d2a}"},
        {"IID_ISessionManager", &IID_ISessionManager, "{0290febf-b376-4ebd-8b23-664d03e4dd6b}"},
        {"IID_ISessionManager2", &IID_ISessionManager2, "{a413e359-e79f-4804-b166-34b77ed20d2f}"},
        {"CLSID_VideoRenderManager", &CLSID_VideoRenderManager, "{03663ab5-fbfa-43d8-b16a-0fdf52bb9bb7}"},
        {"CLSID_VideoDevice", &CLSID_VideoDevice, "{01e61e19-f77f-40c3-9c03-0a4fbaab6a6a}"},
        {"CLSID_AVDevManager", &CLSID_AVDevManager, "{02c99eae-f379-4236-a677-82f040851a47}"},
        {"CLSID_AudioDevice", &CLSID_AudioDevice, "{f0645fdb-a8e3-45bd-8c1a-54237a1f6ebf}"},
        {"CLSID_AudioProcessor", &CLSID_AudioProcessor, "{a18a0f2b-0503-4da0-9595-0261144a72ea}"},
        {"CLSID_AudioGroup", &CLSID_AudioGroup, "{a1557819-07d6-4392-a9db-f3d58a8c0f9a}"},
        {"IID_IAVPlugin", &IID_IAVPlugin, "{a0ee6acd-d15b-4829-b03f-7749acbf0245}"},
        {"IID_IAVDevManager", &IID_IAVDevManager, "{b250b92c-992e-4a1e-9125-3863b452330b}"},
        {"IID_IAudioEncSource", &IID_IAudioEncSource, "{557ca888-1602-4ccb-b737-1afe31e66fa9}"},
        {"IID_IPlaySyncTime", &IID_IPlaySyncTime, "{96befa63-f721-465a-ad48-32a46391be69}"},
        {"IID_IAudioDevice", &IID_IAudioDevice, "{dc26810d-d3cc-48bf-94bb-e56b7fae58ba}"},
        {"IID_IAudioProcessor", &IID_IAudioProcessor, "{49dc2814-76dd-47ff-a382-2a4a7c6cc3ea}"},
        {"IID_IAudioGroup", &IID_IAudioGroup, "{20259cfc-c0ab-458e-a7cf-ea7018c9e14b}"},
        {"IID_IVideoEncSource", &IID_IVideoEncSource, "{3b60ab03-3c06-4c97-9d72-e46b0efebfa7}"},
        {"IID_IVideoDevice", &IID_IVideoDevice, "{180e0c5c-5987-4ee0-94cc-b7921044efdc}"},
        {"IID_IVideoRenderManager", &IID_IVideoRenderManager, "{0bd30380-54bf-4c48-849b-dd410c63c9f1}"},
        {"CLSID_MultiAVMP", &CLSID_MultiAVMP, "{314525ee-6d98-4565-9252-6b69b12a992c}"},
        {"IID_IMultiAVMP", &IID_IMultiAVMP, "{abc48877-a366-4fb7-80bb-5daa30939c77}"},
        {"CLSID_C2CTransfer", &CLSID_C2CTransfer, "{3fd5a3c1-bc50-421b-815e-62e42172c324}"},
        {"IID_IC2CTransfer", &IID_IC2CTransfer, "{82b7928f-d1b3-4ed1-b423-ec9dacb9db93}"},
        {"CLSID_VncViewMP", &CLSID_VncViewMP, "{aa99e59f-8d74-4de4-922a-d355cda7cdc8}"},
        {"IID_IVncViewMP", &IID_IVncViewMP, "{c18509c1-100a-4300-ac7f-f5bda5e5e258}"},
        {"CLSID_VncHostMP", &CLSID_VncHostMP, "{de481ba0-c9df-4977-b178-ce01d03e4bef}"},
        {"IID_IVncHostMP", &IID_IVncHostMP, "{40d9da08-9c8a-4cf3-afca-c08a3ba16054}"},
        {"IID_IImageGetter", &IID_IImageGetter, "{3db4df30-4513-416a-a523-8878c82a72f6}"},
        {"CLSID_FileMP2", &CLSID_FileMP2, "{32eb6143-fe08-4321-b11f-05b8ee9db18a}"},
        {"IID_IFileMP2", &IID_IFileMP2, "{9bca0c14-fcfc-414f-9edc-dfec8233e890}"},
        {"CLSID_FileManager2", &CLSID_FileManager2, "{b54adc65-1b1a-4e08-9a17-18689e6f15ad}"},
        {"IID_IFileManager", &IID_IFileManager, "{4057514f-9ab9-4ed8-b593-dfc870987697}"},
        {"CLSID_WMultiWhiteBoard", &CLSID_WMultiWhiteBoard, "{deeb95a4-4e68-4968-9cfe-90c3fce6faf4}"},
        {"IID_IWMultiWhiteBoard", &IID_IWMultiWhiteBoard, "{175ff232-b605-4b66-9704-570be74daf64}"},
        {"CLSID_WScreenPaint", &CLSID_WScreenPaint, "{7b4cae0a-aa51-47a1-b472-a212aac9f1d6}"},
        {"IID_IScreenPaint", &IID_IScreenPaint, "{a3cbeefa-9302-4f35-936d-febd4035e60c}"},
    };
    for (Row const& row : rows) {
        // Room for 38 characters and the terminator, with one byte to spare.
        char text[40];
        // 32 hex digits, four hyphens and two braces make 38; the terminator is not counted. A
        // different result ends the test here, before `text` is compared without being known to
        // hold a full id.
        ASSERT_EQ(ZARIVUVE::StringFromGUID2(*row.id, text, sizeof(text)), 38) << row.name;
        EXPECT_STREQ(text, row.text) << row.name;
    }
}
