/*
 * Translates the 16-bit results of two services into local error numbers by searching a constant
 * table per service, so that 4102 becomes WFILE_ERR_SERVER (1) through the file-server table but
 * WFILE_ERR_REFUSED (10) through the transfer table.
 */
#include "FileMP/FileErrors.h"

#include <algorithm>
#include <iterator>

namespace {

struct ResultRow {
    uint16_t result;
    uint32_t error;
};

// The row for 0 is needed: without it a success would fall through to WFILE_ERR_SERVER.
constexpr ResultRow kFileServerResults[] = {
    {0, WFILE_ERR_NONE},       {4099, WFILE_ERR_NOT_FOUND}, {4101, WFILE_ERR_4101},
    {4103, WFILE_ERR_4103},    {8193, WFILE_ERR_8193},      {8197, WFILE_ERR_NOT_FOUND},
    {8198, WFILE_ERR_8198},    {8449, WFILE_ERR_REFUSED},   {8450, WFILE_ERR_REFUSED},
    {8451, WFILE_ERR_REFUSED}, {8452, WFILE_ERR_REFUSED},   {8455, WFILE_ERR_REFUSED},
    {8456, WFILE_ERR_REFUSED}, {8458, WFILE_ERR_REFUSED},   {8459, WFILE_ERR_REFUSED},
    {8460, WFILE_ERR_REFUSED},
};

constexpr ResultRow kTransferResults[] = {
    {0, WFILE_ERR_NONE},           {4099, WFILE_ERR_NOT_FOUND},   {4100, WFILE_ERR_NOT_STARTED},
    {4101, WFILE_ERR_4101},        {4102, WFILE_ERR_REFUSED},     {4103, WFILE_ERR_4103},
    {4104, WFILE_ERR_NOT_STARTED}, {8193, WFILE_ERR_8193},        {8194, WFILE_ERR_NOT_STARTED},
    {8195, WFILE_ERR_NOT_STARTED}, {8196, WFILE_ERR_NOT_STARTED}, {8197, WFILE_ERR_NOT_STARTED},
    {8198, WFILE_ERR_8198},
};

// Returns the first matching row's error; neither table repeats a result, so row order has no
// effect. N is deduced from the array, so a table can grow without a change here.
template <size_t N>
uint32_t Lookup(const ResultRow (&rows)[N], uint16_t result) {
    const auto* row = std::find_if(std::begin(rows), std::end(rows),
                                   [result](const ResultRow& r) { return r.result == result; });
    return row == std::end(rows) ? WFILE_ERR_SERVER : row->error;
}

}  // namespace

uint32_t FileServerResultToLocalError(uint16_t result) {
    return Lookup(kFileServerResults, result);
}

uint32_t TransferResultToLocalError(uint16_t result) {
    return Lookup(kTransferResults, result);
}
