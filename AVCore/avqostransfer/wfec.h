// Systematic (n, k) Reed-Solomon erasure code over GF(2^8), Vandermonde construction.
// Field polynomial x^8 + x^4 + x^3 + x^2 + 1; the encoding matrix is V_bottom * V_top^-1 of the
// Vandermonde matrix over the points 0, a^0, a^1, ... Sender, relay and receivers build their
// codes independently, so the parity bytes are part of the wire format.
//
// The region multiply-adds run in Debian's ISA-L (its field polynomial is ours) wherever it fits,
// with tables built once per code; a portable path gives the same bytes everywhere else (packets
// under 32 bytes, missing sources) and is the reference the tests compare it with. A handle is
// used by one owner at a time; the field tables are shared and built once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace AVQOS_TRANSFER {

struct wfec_parms;

// Code for k data and n - k parity packets; k <= n <= 256. Null on bad parameters or no memory.
wfec_parms* wfec_new(int k, int n);

// Frees a handle made by wfec_new; a null or foreign handle is reported and left alone.
void wfec_free(wfec_parms* code);

// Packet number index (data copy below k, parity from k to n - 1) of size bytes into out.
void wfec_encode(wfec_parms* code, uint8_t* src[], uint8_t* out, int index, int size);

// Parity packets first .. first + count - 1 (all at least k, below n) into out[0 .. count - 1] in
// one pass over the sources: the same bytes as one wfec_encode each, fewer passes over the data.
void wfec_encode_parity(wfec_parms* code, uint8_t* src[], uint8_t* out[], int first, int count, int size);

// Given k packets with distinct numbers below n, leaves data packet i in pkt[i] for every i < k.
// Permutes pkt and index in place; restored data goes into the buffers that held parity.
// 0 on success; 1 on bad input (duplicates, numbers out of range) or no memory.
int wfec_decode(wfec_parms* code, uint8_t* pkt[], int index[], int size);

int wfec_k(const wfec_parms* code);
int wfec_n(const wfec_parms* code);

// The k coefficients of packet number index (a unit row below k); null out of range.
const uint8_t* wfec_row(const wfec_parms* code, int index);

// Which code computes the products: the vector library where it fits (the default), or the
// portable path alone. Both give the same bytes; tests and benchmarks compare them.
enum class wfec_kernel { best, portable };
void wfec_set_kernel(wfec_parms* code, wfec_kernel kernel);

// Replaces the allocator used inside the code (tests use it to simulate exhaustion);
// nullptr restores malloc.
void wfec_set_allocator(void* (*allocator)(size_t));

}  // namespace AVQOS_TRANSFER
