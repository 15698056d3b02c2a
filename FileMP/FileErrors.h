// The local error numbers of file sharing, one list for both components:
// what GetErrorCode answers and notification 4097 announces, whether the file
// manager set the number from a file-server reply or a transfer set it from
// a transfer-service reply or a failure of its own (the file manager answers
// the transfer's number while the transfer exists). The two services' results
// reach this list through the two tables below, which differ where the
// services do: 4102 and 8197 mean different things to each.
//
// The numbers are what the windows, the whiteboard and the driver's output
// see; they never change. Stateless; any thread.
#pragma once

#include <cstdint>

constexpr uint32_t WFILE_ERR_NONE = 0;
constexpr uint32_t WFILE_ERR_SERVER = 1;          // a result neither table lists
constexpr uint32_t WFILE_ERR_NO_SESSION = 2;      // the session to the service was not created
constexpr uint32_t WFILE_ERR_SESSION_CLOSED = 3;  // it closed, or Bye came, before the end
constexpr uint32_t WFILE_ERR_NO_FILE = 4;         // nothing to send, or a file did not open
constexpr uint32_t WFILE_ERR_COMPRESSION = 5;     // a compression or decompression task failed
constexpr uint32_t WFILE_ERR_WRITE = 6;           // a received block could not be written
constexpr uint32_t WFILE_ERR_8198 = 7;            // result 8198 of either service
constexpr uint32_t WFILE_ERR_4103 = 8;            // result 4103 of either service
constexpr uint32_t WFILE_ERR_NOT_FOUND = 9;       // 4099 of either; 8197 of the file server
// The file server's refusals 8449-8452, 8455, 8456 and 8458-8460, and the
// transfer service's 4102 (a file beyond its limits).
constexpr uint32_t WFILE_ERR_REFUSED = 10;
constexpr uint32_t WFILE_ERR_4101 = 11;         // result 4101 of either service
constexpr uint32_t WFILE_ERR_NOT_STARTED = 12;  // the transfer could not start, or lost its sub-file
constexpr uint32_t WFILE_ERR_8193 = 13;         // result 8193 of either service

// A file-server result (login, SendFile, RecvFile and AddFile replies).
uint32_t FileServerResultToLocalError(uint16_t result);

// A transfer-service result (login and sub-file replies of a transfer).
uint32_t TransferResultToLocalError(uint16_t result);
