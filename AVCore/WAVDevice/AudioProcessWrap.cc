/*
 * Passes settings and captured packets to the audio library's processor through the handle in
 * m_hProcessor. Create comes first; then SetParam adjusts the processor and Process works on one
 * packet at a time, with GetInputBlockSize there to ask for the block size. Calls made without a
 * processor still reach the library with a null handle, and its answer becomes the result.
 */
#include "AVCore/WAVDevice/AudioProcessWrap.h"

#include "AVCore/waudiofilter/WAudioFilter.h"

namespace WAVDevice {

CAudioProcessWrap::CAudioProcessWrap(IUnknown* outer, IComponentFactory* factory)
    : CFrameUnknown("AudioProcessWrap", outer, factory) {}

CAudioProcessWrap::~CAudioProcessWrap() {
    WAudio_Processer_Destroy(m_hProcessor);
}

FRAMEWORKSDK::CFrameUnknown* CAudioProcessWrap::CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                               int* result) {
    if (!result) return nullptr;
    *result = S_OK;
    return new CAudioProcessWrap(outer, factory);
}

HRESULT CAudioProcessWrap::NonDelegatingQueryInterface(GUID const& iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IAudioProcessor) return GetComponentInterface(static_cast<IAudioProcessor*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

HRESULT CAudioProcessWrap::Create(tWAVEFORMATEX* format) {
    if (!format) return E_POINTER;
    // The old processor is given up before the new one is made, so its settings do not carry over
    // and callers repeat their SetParam calls after each Create.
    WAudio_Processer_Destroy(m_hProcessor);
    m_hProcessor = WAudio_Processer_Create(*format);
    return m_hProcessor ? S_OK : E_FAIL;
}

HRESULT CAudioProcessWrap::Destroy() {
    WAudio_Processer_Destroy(m_hProcessor);
    return S_OK;
}

HRESULT CAudioProcessWrap::SetParam(int id, void* value, int size) {
    return WAudio_Processer_SetParam(m_hProcessor, id, value, size) ? S_OK : E_FAIL;
}

uint32_t CAudioProcessWrap::GetEnergy() {
    return WAudio_Processer_GetEnergy(m_hProcessor);
}

HRESULT CAudioProcessWrap::Process(AudioStreamPacket* packet) {
    // Checked here because the library takes the packet by reference, and a null pointer must not
    // be dereferenced to make one.
    if (!packet) return E_POINTER;
    return WAudio_Processer_Process(m_hProcessor, *packet) ? S_OK : E_FAIL;
}

uint32_t CAudioProcessWrap::GetInputBlockSize() {
    return WAudio_Processer_GetInputBlockSize(m_hProcessor);
}

HRESULT CAudioProcessWrap::GetParam(int id, void* value, int size) {
    return WAudio_Processer_GetParam(m_hProcessor, id, value, size) ? S_OK : E_FAIL;
}

}  // namespace WAVDevice
