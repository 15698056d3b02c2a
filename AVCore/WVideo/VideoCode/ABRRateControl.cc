/*
 * Picks an encoding quality from a bit rate and corrects it by the sizes the encoder really
 * produces. Init scales the bit rate to the reference picture rate and looks the quality up in the
 * table. After that OnFrame has to be told of skipped frames too, because its windows are counted
 * in frames, not in time. Corrections change the normalised bit rate, and ComputeQP derives the
 * quality from it again.
 */
#include "AVCore/WVideo/VideoCode/ABRRateControl.h"

#include <algorithm>
#include <cmath>

namespace WVideo {

// Rows must stay in rising bit rate order, since ComputeQP stops at the first row that reaches the
// wanted rate.
const QPRefItem X264QPRefItem[7] = {
    {20000, 10}, {64000, 35}, {128000, 50}, {256000, 60}, {512000, 70}, {1024000, 80}, {5120000, 95},
};

namespace {
constexpr double kReferencePixelRate = 1152000.0;  // 320 x 240 x 15
constexpr uint32_t kLowestNormalized = 20000;
constexpr uint32_t kHighestNormalized = 10000000;
}  // namespace

CABRRateControl::CABRRateControl() {
    Construct();
}

CABRRateControl::~CABRRateControl() = default;

void CABRRateControl::Construct() {
    m_table = nullptr;
    m_rows = 0;
    m_frames = 0;
    m_bytes = 0;
    m_skip = false;
    m_over = false;
    m_underCount = 0;
    m_largestBits = 0;
    m_overCount = 0;
    m_overFrames = 0;
    m_input = ABRInputParam{};
    m_normalized = 0;
    m_quality = 80;
}

void CABRRateControl::Release() {
    Construct();
}

bool CABRRateControl::Init(const QPRefItem* table, int rows, ABRInputParam& input) {
    if (!table || rows <= 0) return false;
    // A zero size or frame rate would divide by zero below.
    double pixelRate = static_cast<double>(input.nHeight) * input.nWidth * input.nFrameRate;
    if (input.nWidth <= 0 || input.nHeight <= 0 || input.nFrameRate <= 0) return false;
    m_table = table;
    m_rows = rows;
    m_input = input;
    // For example, 512000 bits/s at 640 x 480 and 15 frames/s has four times the reference pixel
    // rate, so it counts as 128000 and gets quality 50.
    double normalized = input.nBitrate * (kReferencePixelRate / pixelRate);
    m_normalized =
        static_cast<uint32_t>(std::clamp(normalized, 0.0, static_cast<double>(kHighestNormalized)));
    m_quality = ComputeQP();
    return true;
}

// Interpolates between the two rows around the rate: 96000 lies between 64000 (35) and 128000
// (50), giving 32000 * 15 / 64000 + 35 = 42. An exact hit, or a rate outside the table, leaves lo
// equal to hi and takes that row's quality, which also avoids a division by zero.
uint32_t CABRRateControl::ComputeQP() const {
    if (!m_table) return m_quality;
    int32_t normalized = static_cast<int32_t>(m_normalized);
    int lo = 0, hi = m_rows - 1;
    for (int i = 0; i < m_rows; ++i) {
        if (m_table[i].nBitrate <= normalized) lo = i;
        if (m_table[i].nBitrate >= normalized) {
            hi = i;
            break;
        }
    }
    if (lo == hi) return static_cast<uint32_t>(m_table[hi].nQuality);
    int32_t q = (normalized - m_table[lo].nBitrate) * (m_table[hi].nQuality - m_table[lo].nQuality) /
                    (m_table[hi].nBitrate - m_table[lo].nBitrate) +
                m_table[lo].nQuality;
    return static_cast<uint32_t>(q);
}

void CABRRateControl::OnFrame(uint32_t encodedBytes, bool& adjust) {
    adjust = false;
    if (!m_table) return;
    const double target = m_input.nBitrate;
    const uint32_t window = static_cast<uint32_t>(m_input.nFrameRate);
    m_bytes += encodedBytes;
    uint32_t bits = m_bytes * 8;
    // A frame of 0 bytes leaves both flags as they were, so skipping lasts until the window ends.
    if (encodedBytes != 0) {
        m_over = bits > 1.5 * target;
        m_skip = bits > 2.0 * target;
    }
    if (m_over) ++m_overFrames;
    ++m_frames;
    if (m_frames < window) return;

    if (m_over) {
        uint32_t before = m_overCount++;
        // Only the second overshooting window in a row lowers the rate. With 15 frames per window
        // and 10 frames counted as over in the two, the factor is 1 - 10 / 30, about 0.67.
        if (before >= 1) {
            double factor = 1.0 - static_cast<double>(m_overFrames) / (2.0 * window);
            m_normalized =
                std::max(static_cast<uint32_t>(std::max(0.0, m_normalized * factor)), kLowestNormalized);
            m_quality = ComputeQP();
            adjust = true;
            m_overCount = 0;
            m_overFrames = 0;
        }
    } else {
        m_overCount = 0;
        m_overFrames = 0;
    }

    if (target > bits) {
        uint32_t before = m_underCount++;
        m_largestBits = std::max(bits, m_largestBits);
        // Raising is slow: it takes 300 windows in a row below the target, and the largest of them
        // sets the step. A peak of 400000 bits against a target of 500000 gives 1.25.
        if (before >= 299) {
            double factor = m_largestBits ? std::min(1.5, target / m_largestBits) : 1.5;
            m_normalized = std::min(static_cast<uint32_t>(m_normalized * factor), kHighestNormalized);
            m_quality = ComputeQP();
            adjust = true;
            m_underCount = 0;
            m_largestBits = 0;
        }
    } else {
        m_underCount = 0;
        m_largestBits = 0;
    }
    m_frames = 0;
    m_bytes = 0;
    m_over = false;
    m_skip = false;
}

}  // namespace WVideo
