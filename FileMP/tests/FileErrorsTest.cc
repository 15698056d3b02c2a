// The two services' results on the shared list of local error numbers: each
// service's table row by row, the results the two read differently, and the
// numbers that stored output and peers already know.
#include <gtest/gtest.h>

#include "FileMP/FileErrors.h"
#include "FileMP/FileTransfer.h"

namespace {

struct Row {
    uint16_t result;
    uint32_t fileServer;
    uint32_t transfer;
};

// Every result either table lists, a few neither does, and the edges of the
// file server's refusal ranges (8453, 8454, 8457 are not refusals).
constexpr Row kRows[] = {
    {0, 0, 0},     {1, 1, 1},     {4098, 1, 1},  {4099, 9, 9}, {4100, 1, 12},  {4101, 11, 11}, {4102, 1, 10},
    {4103, 8, 8},  {4104, 1, 12}, {4105, 1, 1},  {8192, 1, 1}, {8193, 13, 13}, {8194, 1, 12},  {8195, 1, 12},
    {8196, 1, 12}, {8197, 9, 12}, {8198, 7, 7},  {8199, 1, 1}, {8448, 1, 1},   {8449, 10, 1},  {8450, 10, 1},
    {8451, 10, 1}, {8452, 10, 1}, {8453, 1, 1},  {8454, 1, 1}, {8455, 10, 1},  {8456, 10, 1},  {8457, 1, 1},
    {8458, 10, 1}, {8459, 10, 1}, {8460, 10, 1}, {8461, 1, 1}, {0x2008, 1, 1}, {65535, 1, 1},
};

TEST(FileErrors, EachServiceMapsItsResultsOntoTheSharedNumbers) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.result);
        EXPECT_EQ(FileServerResultToLocalError(row.result), row.fileServer);
        EXPECT_EQ(TransferResultToLocalError(row.result), row.transfer);
        EXPECT_EQ(CFileTransfer::ErrorCodeFromResult(row.result), row.transfer);
    }
}

TEST(FileErrors, TheNumbersStayWhatCallersKnow) {
    constexpr uint32_t kNumbers[] = {WFILE_ERR_NONE,           WFILE_ERR_SERVER,  WFILE_ERR_NO_SESSION,
                                     WFILE_ERR_SESSION_CLOSED, WFILE_ERR_NO_FILE, WFILE_ERR_COMPRESSION,
                                     WFILE_ERR_WRITE,          WFILE_ERR_8198,    WFILE_ERR_4103,
                                     WFILE_ERR_NOT_FOUND,      WFILE_ERR_REFUSED, WFILE_ERR_4101,
                                     WFILE_ERR_NOT_STARTED,    WFILE_ERR_8193};
    for (uint32_t i = 0; i < std::size(kNumbers); ++i) EXPECT_EQ(kNumbers[i], i);
}

}  // namespace
