/*
 * Forwards mixer calls to the audio library with the handle in m_hGroup and turns the library's
 * answers into HRESULTs where the interface wants one. Create has to succeed before sources can be
 * added, and AddSource then gives the id that the per-source calls take. PCM goes in by source
 * through WriteSource and comes out through ReadData for the group or ReadSource for one source.
 * The handle is used without a lock here, so callers keep Create and Destroy apart from other
 * calls.
 */
#include "AVCore/WAVDevice/AudioGroupWrap.h"

#include "AVCore/waudiofilter/WAudioFilter.h"

namespace WAVDevice {

CAudioGroupWrap::CAudioGroupWrap(IUnknown* outer, IComponentFactory* factory)
    : CFrameUnknown("AudioGroupWrap", outer, factory) {}

CAudioGroupWrap::~CAudioGroupWrap() {
    WAudio_SourceGroup_Destroy(m_hGroup);
}

FRAMEWORKSDK::CFrameUnknown* CAudioGroupWrap::CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                             int* result) {
    // The status pointer is required. S_OK can be set before construction because this constructor
    // has no failure to report.
    if (!result) return nullptr;
    *result = S_OK;
    return new CAudioGroupWrap(outer, factory);
}

HRESULT CAudioGroupWrap::NonDelegatingQueryInterface(GUID const& iid, void** out) {
    if (!out) return E_POINTER;
    // The cast picks the IAudioGroup part of an object with two bases; the caller uses the
    // returned address as that interface.
    if (iid == IID_IAudioGroup) return GetComponentInterface(static_cast<IAudioGroup*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

HRESULT CAudioGroupWrap::Mix16(short* dst, short* src, int samples) {
    WAudio_Mix16(dst, src, samples);
    return S_OK;
}

HRESULT CAudioGroupWrap::Mix16_2(short* dst, short* src1, short* src2, int samples) {
    // The library takes the two sources first and the destination third, while this method takes
    // the destination first. Passing the arguments straight through would mix into a source.
    WAudio_Mix16_2(src1, src2, dst, samples);
    return S_OK;
}

HRESULT CAudioGroupWrap::Create(tWAVEFORMATEX* format) {
    if (!format) return E_POINTER;
    // The old group goes first, so a failed creation leaves no group at all. A null format returns
    // earlier and keeps the old one.
    WAudio_SourceGroup_Destroy(m_hGroup);
    m_hGroup = WAudio_SourceGroup_Create(*format);
    return m_hGroup ? S_OK : E_FAIL;
}

HRESULT CAudioGroupWrap::Destroy() {
    WAudio_SourceGroup_Destroy(m_hGroup);
    return S_OK;
}

bool CAudioGroupWrap::SourceIsExist(uint32_t id) {
    return WAudio_SourceGroup_SourceIsExist(m_hGroup, id);
}

uint32_t CAudioGroupWrap::AddSource() {
    return WAudio_SourceGroup_AddSource(m_hGroup);
}

HRESULT CAudioGroupWrap::SetSyncTime(uint32_t id, IPlaySyncTime* clock) {
    return WAudio_SourceGroup_SetSyncTime(m_hGroup, id, clock) ? S_OK : E_FAIL;
}

HRESULT CAudioGroupWrap::RemoveSource(uint32_t id) {
    return WAudio_SourceGroup_RemoveSource(m_hGroup, id) ? S_OK : E_FAIL;
}

HRESULT CAudioGroupWrap::WriteSource(uint32_t id, uint8_t* data, uint32_t len) {
    return WAudio_SourceGroup_WriteSource(m_hGroup, id, data, len) ? S_OK : E_FAIL;
}

uint32_t CAudioGroupWrap::ReadSource(uint32_t id, uint8_t* buffer, uint32_t len) {
    return WAudio_SourceGroup_ReadSource(m_hGroup, id, buffer, len);
}

HRESULT CAudioGroupWrap::SetSourceVolume(uint32_t id, int volume) {
    // The library call's outcome is not looked at, so a missing group has to be caught here. S_OK
    // means only that a group exists, not that the id was found.
    if (!m_hGroup) return E_FAIL;
    WAudio_SourceGroup_SetSourceVolume(m_hGroup, id, volume);
    return S_OK;
}

int CAudioGroupWrap::GetSourceVolume(uint32_t id) {
    return WAudio_SourceGroup_GetSourceVolume(m_hGroup, id);
}

HRESULT CAudioGroupWrap::EnableSourceCalEnergy(uint32_t id, bool enable) {
    if (!m_hGroup) return E_FAIL;
    WAudio_SourceGroup_EnableSourceCalEnergy(m_hGroup, id, enable);
    return S_OK;
}

uint32_t CAudioGroupWrap::GetSourceEnergy(uint32_t id) {
    return WAudio_SourceGroup_GetSourceEnergy(m_hGroup, id);
}

uint32_t CAudioGroupWrap::ReadData(uint8_t* buffer, uint32_t len) {
    return WAudio_SourceGroup_ReadData(m_hGroup, buffer, len);
}

uint32_t CAudioGroupWrap::GetEnergy() {
    return WAudio_SourceGroup_GetEnergy(m_hGroup);
}

HRESULT CAudioGroupWrap::EnableCalEnergy(bool enable) {
    if (!m_hGroup) return E_FAIL;
    WAudio_SourceGroup_EnableCalEnergy(m_hGroup, enable);
    return S_OK;
}

}  // namespace WAVDevice
