// The device module as the framework sees it: the entry table, the template
// table, creation by class id through a running framework with its log
// centre, the one global device manager and the unload rule; and the two
// thin audio components.
#include "AVCore/WAVDevice/WAVDevice.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "AVCore/WAVDevice/AudioGroupWrap.h"
#include "AVCore/WAVDevice/AudioProcessWrap.h"
#include "AVCore/WAVDevice/tests/DeviceTestSupport.h"
#include "AVCore/waudiofilter/tests/AudioTestSupport.h"
#include "framecore/framework/ComponentEntrys.h"
#include "framecore/framework/FrameWorkHost.h"

namespace {

namespace fs = std::filesystem;
using FRAMEWORKSDK::CFrameBaseObject;
using WAVDevice::CGlobalDeviceManager;

TEST(WAVDeviceModule, EntryFillsTheTableOfItsSize) {
    EXPECT_EQ(QVDll_WAVDevice(nullptr), E_POINTER);
    ComponentDll wrong{};
    // The size field tells the entry which table it was given. This is the size of a different
    // table type, so the entry refuses it and leaves the zeroed members untouched.
    wrong.cbSize = kFrameWorkDllSize;
    EXPECT_EQ(QVDll_WAVDevice(&wrong), E_FAIL);
    EXPECT_EQ(wrong.GetInfo, nullptr);
    ComponentDll table{};
    table.cbSize = kComponentDllSize;
    ASSERT_EQ(QVDll_WAVDevice(&table), S_OK);
    EXPECT_EQ(table.GetInfo, &WDllGetInfo_WAVDevice);
    EXPECT_EQ(table.GetComponentObject, &WDllGetComponentObject_WAVDevice);
    EXPECT_EQ(table.CanUnloadNow, &WDllCanUnloadNow_WAVDevice);
    EXPECT_EQ(table.CreateComponent, &WDllCreateComponent_WAVDevice);
    // The third value starts at 9 so that the expected 0 has to be written by the call and cannot
    // be left over.
    uint32_t version = 0, second = 0, third = 9;
    EXPECT_EQ(table.GetInfo(&version, &second, &third), S_OK);
    EXPECT_EQ(version, 0x1000001u);
    EXPECT_EQ(second, 1u);
    EXPECT_EQ(third, 0u);
    // Each output is optional; a null one is skipped and is no error.
    EXPECT_EQ(table.GetInfo(nullptr, nullptr, nullptr), S_OK);
}

TEST(WAVDeviceModule, TemplateTableHoldsTheSixComponentsInOrder) {
    ComponentTemplate* rows = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(WDllGetComponentObject_WAVDevice(&rows, &count), S_OK);
    // Fatal on purpose: the loop below uses count to index the list of expected rows, and a larger
    // count would read past its end.
    ASSERT_EQ(count, 6u);
    const struct {
        const char* name;
        const GUID* clsid;
    } want[] = {{"VideoRenderManager", &CLSID_VideoRenderManager}, {"VideoDevice", &CLSID_VideoDevice},
                {"GlobalDeviceManager", &CLSID_AVDevManager},      {"AudioDevice", &CLSID_AudioDevice},
                {"AudioProcessor", &CLSID_AudioProcessor},         {"AudioGroup", &CLSID_AudioGroup}};
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_STREQ(rows[i].m_Name, want[i].name);
        // Compares the identifiers by value. The table may point at another copy of the same GUID,
        // so comparing addresses would prove nothing.
        EXPECT_EQ(*rows[i].m_ClsID, *want[i].clsid) << want[i].name;
        EXPECT_EQ(rows[i].m_CatID, nullptr);
        EXPECT_NE(rows[i].m_lpfnNew, nullptr);
    }
    EXPECT_EQ(WDllGetComponentObject_WAVDevice(nullptr, &count), S_OK);
}

// Joins the text of each regular file under the folder whose name begins with the prefix, and
// gives an empty string when the folder does not exist. The directory order is unspecified, so
// callers should search for single lines and not rely on the order between files.
std::string ReadLogs(const fs::path& folder, const std::string& prefix) {
    std::string text;
    if (!fs::exists(folder)) return text;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // Searching backwards from position 0 can match only at the very start of the name, which
        // makes this a prefix test.
        if (!entry.is_regular_file() || entry.path().filename().string().rfind(prefix, 0) != 0) continue;
        std::ifstream in(entry.path());
        text += std::string(std::istreambuf_iterator<char>(in), {});
    }
    return text;
}

// Through a running framework: every component is created by class id, the
// global device manager is made once, and the module writes its own log
// "AVDevice".
TEST(WAVDeviceModule, ComponentsComeFromTheFrameworkByClassId) {
    // A writable array and not a literal, because mkdtemp replaces the trailing X characters in
    // place. The path is therefore copied into home only after the call.
    char tmpl[] = "/tmp/qvwavdevXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path home = tmpl;
    setenv("HOME", home.c_str(), 1);
    platform::audio::InstallBackend(std::make_shared<platform::audio::VirtualBackend>());
    ASSERT_EQ(FWSetComponentEntry("WAVDevice", &QVDll_WAVDevice), S_OK);
    const std::wstring logPath = (home / "Documents").wstring();
    IComponentFactory* factory = nullptr;
    ASSERT_EQ(FWInitFrameWorkFromPath(0, L"Quorvane", logPath.c_str(), &factory), S_OK);

    void* out = nullptr;
    ASSERT_EQ(factory->CreateComponent(CLSID_AudioDevice, IID_IAudioDevice, nullptr, &out), S_OK);
    // The void pointer holds exactly the interface that was asked for, so it must be cast to that
    // type. Casting it to another base of the object would skip the address adjustment.
    auto* first = static_cast<IAudioDevice*>(out);
    // Fetched right after the first component was created: making that component is what brought
    // the manager into being, since nothing here has asked for it by class id yet.
    CGlobalDeviceManager* manager = CGlobalDeviceManager::GetInstance();
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(factory->CreateComponent(CLSID_AudioDevice, IID_IAudioEncSource, nullptr, &out), S_OK);
    auto* second = static_cast<IAudioEncSource*>(out);
    ASSERT_EQ(factory->CreateComponent(CLSID_AVDevManager, IID_IAVDevManager, nullptr, &out), S_OK);
    auto* devices = static_cast<WAVDevice::IAVDevManager*>(out);
    // Both sides are brought to the same interface type before they are compared, because one
    // object can have different addresses for its different bases.
    EXPECT_EQ(static_cast<WAVDevice::IAVDevManager*>(manager), devices);
    EXPECT_EQ(CGlobalDeviceManager::GetInstance(), manager);
    EXPECT_EQ(devices->GetAudioCapDevCount(), 1u);
    wchar_t name[64];
    ASSERT_EQ(first->GetCapDeviceInfo(0, name, 64), S_OK);
    EXPECT_EQ(std::wstring(name), L"Virtual Microphone");
    ASSERT_EQ(factory->CreateComponent(CLSID_AudioGroup, IID_IAudioGroup, nullptr, &out), S_OK);
    // Released at once: only the creation is under test, and the reference handed out belongs to
    // the caller.
    static_cast<IUnknown*>(out)->Release();
    ASSERT_EQ(factory->CreateComponent(CLSID_AudioProcessor, IID_IAudioProcessor, nullptr, &out), S_OK);
    static_cast<IUnknown*>(out)->Release();
    ASSERT_EQ(factory->CreateComponent(CLSID_VideoDevice, IID_IVideoDevice, nullptr, &out), S_OK);
    static_cast<IUnknown*>(out)->Release();
    ASSERT_EQ(factory->CreateComponent(CLSID_VideoDevice, IID_IVideoEncSource, nullptr, &out), S_OK);
    static_cast<IUnknown*>(out)->Release();
    ASSERT_EQ(factory->CreateComponent(CLSID_VideoRenderManager, IID_IVideoRenderManager, nullptr, &out),
              S_OK);
    static_cast<IUnknown*>(out)->Release();
    // An existing class asked for an interface it does not have. The call fails and hands over
    // nothing, so no release follows.
    EXPECT_EQ(factory->CreateComponent(CLSID_AudioGroup, IID_IAudioDevice, nullptr, &out), E_NOINTERFACE);
    // The components go first, then the factory, then the framework. The destruction lines
    // expected below can reach the log only while the framework's log centre still exists.
    first->Release();
    second->Release();
    devices->Release();
    factory->Release();
    FWReleaseFrameWork();

    // Read after the framework has been released, so that what was written during the teardown is
    // included.
    const std::string log = ReadLogs(home / "Documents" / "log", "AVDevice");
    EXPECT_NE(log.find("WDllCreateComponent,Module Version = 03.09.00.02."), std::string::npos) << log;
    EXPECT_NE(log.find("CGlobalDeviceManager Initialized."), std::string::npos) << log;
    size_t made = 0;
    // Each search begins one character after the last hit, so every occurrence is counted. Several
    // components were created above, and one construction line shows that they share a single
    // manager.
    for (size_t at = log.find("Construction CGlobalDeviceManager Component."); at != std::string::npos;
         at = log.find("Construction CGlobalDeviceManager Component.", at + 1))
        ++made;
    EXPECT_EQ(made, 1u) << log;
    EXPECT_NE(log.find("Destruction AudioDevice Component."), std::string::npos) << log;
    EXPECT_NE(log.find("Destruction VideoDevice Component."), std::string::npos) << log;

    // The logger lived in the framework's log centre, which is gone now.
    WAVDevice::SetAVDevLogger(nullptr);
    // The manager outlives the framework and has to be ended by hand, after the logger is cleared
    // so that it cannot write through a dead one. It counts as a framework object, and the next
    // test begins by requiring that none is alive.
    CGlobalDeviceManager::ReleaseInstance();
    FWSetComponentEntry("WAVDevice", nullptr);
    platform::audio::InstallBackend(nullptr);
    fs::remove_all(home);
}

// The unload query lets the manager go only when it is the one framework
// object alive; the next creation makes a new one.
TEST(WAVDeviceModule, UnloadReleasesTheManagerOnlyWhenItIsAllThatIsLeft) {
    // The count covers the whole process, so an object left over from an earlier test would shift
    // each number checked below.
    ASSERT_EQ(CFrameBaseObject::ObjectsActive(), 0) << "another test left framework objects alive";
    platform::audio::InstallBackend(std::make_shared<platform::audio::VirtualBackend>());
    devtest::BareFactory factory;
    void* out = nullptr;
    ASSERT_EQ(WDllCreateComponent_WAVDevice(CLSID_AudioGroup, IID_IAudioGroup, nullptr, &factory, &out),
              S_OK);
    CGlobalDeviceManager* manager = CGlobalDeviceManager::GetInstance();
    ASSERT_NE(manager, nullptr);
    // The two are the audio group and the manager that its creation brought along; the bare
    // factory is not counted.
    EXPECT_EQ(CFrameBaseObject::ObjectsActive(), 2);
    // With the group still alive the query answers no and leaves the manager alone.
    EXPECT_EQ(WDllCanUnloadNow_WAVDevice(), S_FALSE);
    EXPECT_EQ(CGlobalDeviceManager::GetInstance(), manager);
    static_cast<IUnknown*>(out)->Release();
    ASSERT_EQ(CFrameBaseObject::ObjectsActive(), 1);
    EXPECT_EQ(WDllCanUnloadNow_WAVDevice(), S_FALSE);  // the framework's answer: one object was alive
    // The query has a side effect: it released the manager although it answered S_FALSE. Its
    // answer rests on the count from before that release, so a host has to ask a second time to
    // get S_OK.
    EXPECT_EQ(CGlobalDeviceManager::GetInstance(), nullptr);
    EXPECT_EQ(CFrameBaseObject::ObjectsActive(), 0);
    EXPECT_EQ(WDllCanUnloadNow_WAVDevice(), S_OK);
    // Without a factory no manager can be made, so nothing is created.
    EXPECT_EQ(WDllCreateComponent_WAVDevice(CLSID_AudioGroup, IID_IAudioGroup, nullptr, nullptr, &out),
              E_FAIL);
    ASSERT_EQ(WDllCreateComponent_WAVDevice(CLSID_AudioGroup, IID_IAudioGroup, nullptr, &factory, &out),
              S_OK);
    // Only checked for being there. The old pointer is dead, and a new manager could well be
    // placed at the same address, so comparing the two would show nothing.
    EXPECT_NE(CGlobalDeviceManager::GetInstance(), nullptr);
    static_cast<IUnknown*>(out)->Release();
    // Called for its effect of releasing the manager; the answer was already covered above.
    WDllCanUnloadNow_WAVDevice();
    EXPECT_EQ(CGlobalDeviceManager::GetInstance(), nullptr);
    platform::audio::InstallBackend(nullptr);
}

class ThinComponents : public ::testing::Test {
protected:
    void SetUp() override {
        // Starts as a failure value, so S_OK below must have been written by CreateInstance.
        int result = -1;
        group = WAVDevice::CAudioGroupWrap::CreateInstance(nullptr, nullptr, &result);
        ASSERT_EQ(result, S_OK);
        processor = WAVDevice::CAudioProcessWrap::CreateInstance(nullptr, nullptr, &result);
        ASSERT_EQ(result, S_OK);
        void* out = nullptr;
        // No reference is added by hand in this fixture. The one that comes with this query is the
        // one TearDown gives back through g, and p is handled the same way; group and processor
        // are further pointers to the same objects and must not be used after that.
        ASSERT_EQ(group->NonDelegatingQueryInterface(IID_IAudioGroup, &out), S_OK);
        g = static_cast<IAudioGroup*>(out);
        ASSERT_EQ(processor->NonDelegatingQueryInterface(IID_IAudioProcessor, &out), S_OK);
        p = static_cast<IAudioProcessor*>(out);
        EXPECT_EQ(group->NonDelegatingQueryInterface(IID_IAudioProcessor, &out), E_NOINTERFACE);
    }
    void TearDown() override {
        g->Release();
        p->Release();
    }

    FRAMEWORKSDK::CFrameUnknown* group = nullptr;
    FRAMEWORKSDK::CFrameUnknown* processor = nullptr;
    IAudioGroup* g = nullptr;
    IAudioProcessor* p = nullptr;
    tWAVEFORMATEX pcm = audiotest::Pcm16k();
};

// Without Create: the mixers work, value operations answer 0, the others fail.
TEST_F(ThinComponents, EmptyComponentsAnswerWithoutALibraryObject) {
    short dst[3] = {30000, -30000, 5};
    short src[3] = {10000, -10000, 5};
    EXPECT_EQ(g->Mix16(dst, src, 3), S_OK);
    // The mixer clamps instead of wrapping: 30000 + 10000 = 40000 becomes 32767, and the negative
    // sum of -40000 becomes -32767, not -32768. Sums in range pass unchanged, as 5 + 5 = 10 shows.
    EXPECT_EQ(dst[0], 32767);
    EXPECT_EQ(dst[1], -32767);
    EXPECT_EQ(dst[2], 10);
    short out[3];
    // This variant writes to a third buffer and leaves its inputs alone: 10000 + 10000 = 20000
    // fits without clamping.
    EXPECT_EQ(g->Mix16_2(out, src, src, 3), S_OK);
    EXPECT_EQ(out[0], 20000);
    EXPECT_FALSE(g->SourceIsExist(1));
    // Zero stands for no source, which is why the created group below must return something else.
    EXPECT_EQ(g->AddSource(), 0u);
    EXPECT_EQ(g->SetSyncTime(1, nullptr), E_FAIL);
    EXPECT_EQ(g->RemoveSource(1), E_FAIL);
    uint8_t bytes[16] = {};
    EXPECT_EQ(g->WriteSource(1, bytes, 16), E_FAIL);
    EXPECT_EQ(g->ReadSource(1, bytes, 16), 0u);
    EXPECT_EQ(g->SetSourceVolume(1, 50), E_FAIL);
    EXPECT_EQ(g->GetSourceVolume(1), 0);
    EXPECT_EQ(g->EnableSourceCalEnergy(1, true), E_FAIL);
    EXPECT_EQ(g->GetSourceEnergy(1), 0u);
    EXPECT_EQ(g->ReadData(bytes, 16), 0u);
    EXPECT_EQ(g->GetEnergy(), 0u);
    EXPECT_EQ(g->EnableCalEnergy(true), E_FAIL);
    EXPECT_EQ(g->Create(nullptr), E_POINTER);

    int32_t v = 1;
    EXPECT_EQ(p->SetParam(4099, &v, 4), E_FAIL);
    EXPECT_EQ(p->GetParam(4102, &v, 4), E_FAIL);
    EXPECT_EQ(p->GetEnergy(), 0u);
    EXPECT_EQ(p->GetInputBlockSize(), 0u);
    EXPECT_EQ(p->Process(nullptr), E_POINTER);
    AudioStreamPacket packet;
    // The packet itself is valid here, so E_FAIL comes from the missing processor; the null packet
    // above was refused with E_POINTER instead.
    EXPECT_EQ(p->Process(&packet), E_FAIL);
    EXPECT_EQ(p->Create(nullptr), E_POINTER);
}

TEST_F(ThinComponents, CreatedComponentsMixAndEncode) {
    ASSERT_EQ(g->Create(&pcm), S_OK);
    ASSERT_EQ(g->Create(&pcm), S_OK);  // the first group is freed, not kept beside (the leak checker sees it)
    EXPECT_NE(static_cast<WAVDevice::CAudioGroupWrap*>(group)->Handle(), nullptr);
    const uint32_t id = g->AddSource();
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(g->SourceIsExist(id));
    EXPECT_EQ(g->SetSourceVolume(id, 40), S_OK);
    EXPECT_EQ(g->GetSourceVolume(id), 40);
    const auto packets = audiotest::MakePackets(6, audiotest::Tone(1000.0, 8000.0, 3200), 1000);
    // WriteSource takes a pointer to mutable bytes, hence the cast on packets that are held as
    // const.
    for (const auto& packet : packets)
        EXPECT_EQ(
            g->WriteSource(id, const_cast<uint8_t*>(packet.data()), static_cast<uint32_t>(packet.size())),
            S_OK);
    EXPECT_EQ(g->RemoveSource(id), S_OK);
    // A source can be removed once; after that its id is unknown and the call fails. The video
    // renders differ here, since removing one a second time succeeds.
    EXPECT_EQ(g->RemoveSource(id), E_FAIL);
    EXPECT_EQ(g->Destroy(), S_OK);
    EXPECT_EQ(static_cast<WAVDevice::CAudioGroupWrap*>(group)->Handle(), nullptr);

    ASSERT_EQ(p->Create(&pcm), S_OK);
    ASSERT_EQ(p->Create(&pcm), S_OK);
    int32_t codec = 6;
    // The codec is chosen after Create, because the same parameter is refused while there is no
    // processor. It has to be set before Process for the expected output size to hold.
    ASSERT_EQ(p->SetParam(4102, &codec, 4), S_OK);
    int32_t got = 0;
    ASSERT_EQ(p->GetParam(4102, &got, 4), S_OK);
    EXPECT_EQ(got, 6);
    EXPECT_GT(p->GetInputBlockSize(), 0u);
    audiotest::Samples tone = audiotest::Tone(1000.0, 8000.0, 640);
    uint8_t encoded[512];
    AudioStreamPacket packet;
    packet.pInput = reinterpret_cast<uint8_t*>(tone.data());
    // In bytes: 640 samples of 2 bytes each. At 16000 samples a second that is 40 ms, so the two
    // encoded frames cover 20 ms each.
    packet.nInputLen = 1280;
    packet.pOutput = encoded;
    packet.nOutputSize = sizeof encoded;
    ASSERT_EQ(p->Process(&packet), S_OK);
    EXPECT_EQ(packet.nOutputLen, 126u);  // the 6-byte header and two 60-byte frames of codec 6
    EXPECT_EQ(p->Destroy(), S_OK);
    // After Destroy the processor answers as it did before Create.
    EXPECT_EQ(p->GetInputBlockSize(), 0u);
}

}  // namespace
