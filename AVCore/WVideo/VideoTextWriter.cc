/*
 * Keeps a set of numbered overlay lines and stamps them onto raw pictures, with one text filter
 * handle per line in a map keyed by index. Setting a text creates, updates or removes a filter;
 * the write calls then run the filters over the caller's buffer. The latest video format is
 * remembered so that lines added afterwards start with it. One lock covers the map and the format,
 * so a line can't be destroyed while another thread is drawing it.
 */
#include "AVCore/WVideo/VideoTextWriter.h"

#include "AVCore/WImageFilter/TImageFilter.h"

namespace WVideo {

CVideoTextWriter::CVideoTextWriter() = default;

CVideoTextWriter::~CVideoTextWriter() {
    ClearText();
}

void CVideoTextWriter::SetText3(int index, const wchar_t* text, uint32_t colour, int a, int b, int c, int d) {
    ZARIVUVE::WAutoLock hold(&m_lock);
    auto it = m_lines.find(index);
    if (it != m_lines.end()) {
        if (!text) {
            // The handle is read through the iterator, so the filter has to go before erase makes
            // the iterator invalid.
            TImage_TextFilter_Destroy(it->second);
            m_lines.erase(it);
        } else {
            TImage_TextFilter_SetText2(it->second, text, colour, a, b, c, d);
        }
        return;
    }
    if (!text) return;
    void* filter = TImage_TextFilter_Create();
    // A new filter gets the stored format before its text, matching the lines that already exist.
    TImage_TextFilter_SetFormat(filter, m_format);
    TImage_TextFilter_SetText2(filter, text, colour, a, b, c, d);
    m_lines[index] = filter;
}

void CVideoTextWriter::SetText2(const wchar_t* text, uint32_t colour, int a, int b, int c, int d) {
    SetText3(0, text, colour, a, b, c, d);
}

void CVideoTextWriter::SetText(const wchar_t* text) {
    SetText3(0, text, 0xFF8000, 1, 10, 0, 0);
}

void CVideoTextWriter::SetVideoFormat(const tagBITMAPINFOHEADER& format) {
    ZARIVUVE::WAutoLock hold(&m_lock);
    m_format = format;
    for (auto& line : m_lines) TImage_TextFilter_SetFormat(line.second, m_format);
}

void CVideoTextWriter::WriteText(uint8_t* picture, int width) {
    ZARIVUVE::WAutoLock hold(&m_lock);
    for (auto& line : m_lines) TImage_TextFilter_DrawText(line.second, picture, width);
}

void CVideoTextWriter::WriteText2(uint8_t* picture, int rowBytes, int a, int b) {
    ZARIVUVE::WAutoLock hold(&m_lock);
    for (auto& line : m_lines) TImage_TextFilter_DrawText2(line.second, picture, rowBytes, a, b);
}

int CVideoTextWriter::GetTextCount() {
    ZARIVUVE::WAutoLock hold(&m_lock);
    return static_cast<int>(m_lines.size());
}

void CVideoTextWriter::ClearText() {
    ZARIVUVE::WAutoLock hold(&m_lock);
    for (auto& line : m_lines) TImage_TextFilter_Destroy(line.second);
    m_lines.clear();
}

bool CVideoTextWriter::IsSupportFormat(const tagBITMAPINFOHEADER& input, tagBITMAPINFOHEADER* output) {
    return TImage_TextFilter_IsSupportFormat(input, output);
}

}  // namespace WVideo
