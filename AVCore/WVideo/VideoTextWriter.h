// Keeps one text filter per overlay line for the processor and the renderers.
#pragma once

#include <cstdint>
#include <map>

#include "AVCore/WImageFilter/BitmapInfo.h"
#include "framecore/zarivuve/WLock.h"

namespace WVideo {

class CVideoTextWriter {
public:
    CVideoTextWriter();
    virtual ~CVideoTextWriter();

    // A null text removes the line; the four integers go to the filter unchanged.
    void SetText3(int index, const wchar_t* text, uint32_t colour, int a, int b, int c, int d);
    void SetText2(const wchar_t* text, uint32_t colour, int a, int b, int c, int d);
    void SetText(const wchar_t* text);
    void SetVideoFormat(const tagBITMAPINFOHEADER& format);
    void WriteText(uint8_t* picture, int width);
    void WriteText2(uint8_t* picture, int rowBytes, int a, int b);
    int GetTextCount();
    void ClearText();
    static bool IsSupportFormat(const tagBITMAPINFOHEADER& input, tagBITMAPINFOHEADER* output);

    CVideoTextWriter(const CVideoTextWriter&) = delete;
    CVideoTextWriter& operator=(const CVideoTextWriter&) = delete;

private:
    ZARIVUVE::WLock m_lock;
    std::map<int, void*> m_lines;
    tagBITMAPINFOHEADER m_format{};
};

}  // namespace WVideo
