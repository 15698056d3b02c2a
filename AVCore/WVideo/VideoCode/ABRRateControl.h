// Constant-quality encoding steered by a bit rate: a table from bit rate
// (normalised to 320 x 240 at 15 frames/s) to quality, with per-second
// over- and undershoot correction.
#pragma once

#include <cstdint>

namespace WVideo {

struct QPRefItem {
    int32_t nBitrate;
    int32_t nQuality;
};

extern const QPRefItem X264QPRefItem[7];

struct ABRInputParam {
    int32_t nWidth;
    int32_t nHeight;
    int32_t nBitrate;
    int32_t nFrameRate;
};

class CABRRateControl {
public:
    CABRRateControl();
    virtual ~CABRRateControl();

    bool Init(const QPRefItem* table, int rows, ABRInputParam& input);
    void Release();
    uint32_t GetQP() const { return m_quality; }
    // Counts one encoded frame (0 bytes for a skipped one); `adjust` becomes
    // true when the quality was recomputed.
    void OnFrame(uint32_t encodedBytes, bool& adjust);
    bool IsSkip() const { return m_skip; }
    uint32_t GetNormalizedBitrate() const { return m_normalized; }

private:
    void Construct();
    uint32_t ComputeQP() const;

    const QPRefItem* m_table;
    int m_rows;
    uint32_t m_frames;
    uint32_t m_bytes;
    bool m_skip;
    bool m_over;
    uint32_t m_underCount;
    uint32_t m_largestBits;
    uint32_t m_overCount;
    uint32_t m_overFrames;
    ABRInputParam m_input;
    uint32_t m_normalized;
    uint32_t m_quality;
};

}  // namespace WVideo
