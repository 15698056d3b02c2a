#include "AVCore/avqostransfer/wfec.h"

#include <isa-l/erasure_code.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace AVQOS_TRANSFER {

namespace {

constexpr int GF_BITS = 8;
constexpr int GF_SIZE = (1 << GF_BITS) - 1;  // 255 non-zero elements
constexpr uintptr_t FEC_MAGIC = 0xFECC0DECu;

using gf = uint8_t;

gf gf_exp[2 * GF_SIZE];
int gf_log[GF_SIZE + 1];
gf inverse[GF_SIZE + 1];
gf gf_mul_table[GF_SIZE + 1][GF_SIZE + 1];
bool fec_initialized = false;
std::once_flag g_tables_once;

std::atomic<void* (*)(size_t)> g_allocator{nullptr};

void* my_malloc(size_t size, const char* label) {
    void* (*alloc)(size_t) = g_allocator.load(std::memory_order_acquire);
    void* p = alloc ? alloc(size) : std::malloc(size);
    // Running out of memory is a failure result for the caller, never the end of the process.
    if (p == nullptr) fprintf(stderr, "-- malloc failure allocating %s\n", label);
    return p;
}

inline int modnn(int x) {
    while (x >= GF_SIZE) {
        x -= GF_SIZE;
        x = (x >> GF_BITS) + (x & GF_SIZE);
    }
    return x;
}

inline gf gf_mul(gf a, gf b) {
    return gf_mul_table[a][b];
}

void generate_gf() {
    // a^0..a^7 are the single bits; a^8 is the polynomial's low byte 0x1D.
    gf_exp[GF_BITS] = 0x1D;
    for (int i = 0; i < GF_BITS; i++) gf_exp[i] = static_cast<gf>(1u << i);
    for (int i = GF_BITS + 1; i < GF_SIZE; i++) {
        unsigned prev = gf_exp[i - 1];
        unsigned next = (prev << 1) & 0xFFu;
        if (prev & 0x80u) next ^= 0x1Du;
        gf_exp[i] = static_cast<gf>(next);
    }
    for (int i = 0; i < GF_SIZE; i++) gf_log[gf_exp[i]] = i;
    gf_log[0] = GF_SIZE;
    for (int i = 0; i < GF_SIZE; i++) gf_exp[i + GF_SIZE] = gf_exp[i];
    inverse[0] = 0;
    inverse[1] = 1;
    for (int i = 2; i <= GF_SIZE; i++) inverse[i] = gf_exp[GF_SIZE - gf_log[i]];
}

void init_mul_table() {
    for (int i = 0; i <= GF_SIZE; i++)
        for (int j = 0; j <= GF_SIZE; j++) gf_mul_table[i][j] = gf_exp[modnn(gf_log[i] + gf_log[j])];
    for (int j = 0; j <= GF_SIZE; j++) gf_mul_table[0][j] = gf_mul_table[j][0] = 0;
}

void init_fec() {
    std::call_once(g_tables_once, [] {
        generate_gf();
        init_mul_table();
        fec_initialized = true;
    });
}

// Eight products of one 64-bit word of src, placed at the bytes they came from. Shifting the
// loaded word keeps the byte order whatever the machine's endianness.
inline uint64_t mul8(const gf* row, uint64_t s) {
    return static_cast<uint64_t>(row[s & 0xFF]) | static_cast<uint64_t>(row[(s >> 8) & 0xFF]) << 8 |
           static_cast<uint64_t>(row[(s >> 16) & 0xFF]) << 16 |
           static_cast<uint64_t>(row[(s >> 24) & 0xFF]) << 24 |
           static_cast<uint64_t>(row[(s >> 32) & 0xFF]) << 32 |
           static_cast<uint64_t>(row[(s >> 40) & 0xFF]) << 40 |
           static_cast<uint64_t>(row[(s >> 48) & 0xFF]) << 48 | static_cast<uint64_t>(row[s >> 56]) << 56;
}

// dst ^= c * src over sz bytes. The products of eight bytes are gathered into one word and
// XORed into dst with one load and one store: a one-byte read-modify-write per byte stalls
// badly on some processors, depending on where the buffers happen to lie.
void addmul1(gf* dst, const gf* src, gf c, int sz) {
    if (c == 0 || sz <= 0) return;
    const gf* row = gf_mul_table[c];
    int i = 0;
    for (; i + 16 <= sz; i += 16) {
        uint64_t s0, s1, d0, d1;
        std::memcpy(&s0, src + i, 8);
        std::memcpy(&s1, src + i + 8, 8);
        std::memcpy(&d0, dst + i, 8);
        std::memcpy(&d1, dst + i + 8, 8);
        d0 ^= mul8(row, s0);
        d1 ^= mul8(row, s1);
        std::memcpy(dst + i, &d0, 8);
        std::memcpy(dst + i + 8, &d1, 8);
    }
    for (; i < sz; i++) dst[i] ^= row[src[i]];
}

// c (n x m) = a (n x k) * b (k x m)
void matmul(const gf* a, const gf* b, gf* c, int n, int k, int m) {
    for (int row = 0; row < n; row++) {
        for (int col = 0; col < m; col++) {
            gf acc = 0;
            for (int i = 0; i < k; i++) acc ^= gf_mul(a[row * k + i], b[i * m + col]);
            c[row * m + col] = acc;
        }
    }
}

// In-place inverse of the k x k Vandermonde matrix whose row i is (1, p_i, p_i^2, ...), O(k^2).
// Column i of the inverse holds the coefficients of prod_{j != i}(x - p_j) / prod_{j != i}(p_i - p_j).
int winvert_vdm(gf* src, int k) {
    if (k == 1) return 0;
    gf* c = static_cast<gf*>(my_malloc(k, "invert_vdm c"));
    gf* b = static_cast<gf*>(my_malloc(k, "invert_vdm b"));
    gf* p = static_cast<gf*>(my_malloc(k, "invert_vdm p"));
    if (!c || !b || !p) {
        std::free(c);
        std::free(b);
        std::free(p);
        return 1;
    }
    for (int i = 0; i < k; i++) {
        c[i] = 0;
        p[i] = src[i * k + 1];
    }
    // P(x) = prod (x - p_i); c[0..k-1] are its coefficients below the implicit leading 1,
    // built by multiplying in one root at a time (in characteristic 2, minus is plus).
    c[k - 1] = p[0];
    for (int i = 1; i < k; i++) {
        gf p_i = p[i];
        for (int j = k - 1 - (i - 1); j < k - 1; j++) c[j] ^= gf_mul(p_i, c[j + 1]);
        c[k - 1] ^= p_i;
    }
    for (int row = 0; row < k; row++) {
        // Synthetic division of P by (x - p_row) gives b; t is the quotient's value at p_row.
        gf xx = p[row];
        gf t = 1;
        b[k - 1] = 1;
        for (int i = k - 2; i >= 0; i--) {
            b[i] = c[i + 1] ^ gf_mul(xx, b[i + 1]);
            t = gf_mul(xx, t) ^ b[i];
        }
        for (int col = 0; col < k; col++) src[col * k + row] = gf_mul(inverse[t], b[col]);
    }
    std::free(c);
    std::free(b);
    std::free(p);
    return 0;
}

// The pivot of column `col`: the diagonal when it is usable, else the first
// non-zero entry of a row and a column not used yet. False (said on stderr)
// when the matrix is singular.
bool find_pivot(const gf* src, int k, int col, const int* ipiv, int& irow, int& icol) {
    if (ipiv[col] != 1 && src[col * k + col] != 0) {
        irow = col;
        icol = col;
        return true;
    }
    irow = -1;
    icol = -1;
    for (int row = 0; row < k && icol < 0; row++) {
        if (ipiv[row] == 1) continue;
        for (int ix = 0; ix < k; ix++) {
            if (ipiv[ix] == 0) {
                if (src[row * k + ix] != 0) {
                    irow = row;
                    icol = ix;
                    break;
                }
            } else if (ipiv[ix] > 1) {
                fprintf(stderr, "singular matrix\n");
                return false;
            }
        }
    }
    if (icol == -1) {
        fprintf(stderr, "XXX pivot not found!\n");
        return false;
    }
    return true;
}

// Scales the pivot row to 1 at the pivot and clears the pivot's column in
// every other row. False when the pivot is 0.
bool eliminate(gf* src, int k, int icol, gf* id_row) {
    gf* pivot_row = &src[icol * k];
    gf c = pivot_row[icol];
    if (c == 0) {
        fprintf(stderr, "singular matrix 2\n");
        return false;
    }
    if (c != 1) {
        c = inverse[c];
        pivot_row[icol] = 1;
        for (int ix = 0; ix < k; ix++) pivot_row[ix] = gf_mul(c, pivot_row[ix]);
    }
    id_row[icol] = 1;
    if (std::memcmp(pivot_row, id_row, k) != 0) {
        gf* p = src;
        for (int ix = 0; ix < k; ix++, p += k) {
            if (ix == icol) continue;
            c = p[icol];
            p[icol] = 0;
            addmul1(p, pivot_row, c, k);
        }
    }
    id_row[icol] = 0;
    return true;
}

// The row swaps of the pivot search, undone as column swaps, last first.
void unswap_columns(gf* src, int k, const int* indxr, const int* indxc) {
    for (int col = k - 1; col >= 0; col--) {
        if (indxr[col] < 0 || indxr[col] >= k) {
            fprintf(stderr, "AARGH, indxr[col] %d\n", indxr[col]);
        } else if (indxc[col] < 0 || indxc[col] >= k) {
            fprintf(stderr, "AARGH, indxc[col] %d\n", indxc[col]);
        } else if (indxr[col] != indxc[col]) {
            for (int row = 0; row < k; row++) {
                gf tmp = src[row * k + indxr[col]];
                src[row * k + indxr[col]] = src[row * k + indxc[col]];
                src[row * k + indxc[col]] = tmp;
            }
        }
    }
}

// The inverse with its work arrays given: 0 on success, 1 for a singular matrix.
int invert_with(gf* src, int k, int* indxc, int* indxr, int* ipiv, gf* id_row) {
    std::memset(id_row, 0, k);
    for (int i = 0; i < k; i++) ipiv[i] = 0;
    for (int col = 0; col < k; col++) {
        int irow = -1, icol = -1;
        if (!find_pivot(src, k, col, ipiv, irow, icol)) return 1;
        ++ipiv[icol];
        if (irow != icol) {
            for (int ix = 0; ix < k; ix++) {
                gf tmp = src[irow * k + ix];
                src[irow * k + ix] = src[icol * k + ix];
                src[icol * k + ix] = tmp;
            }
        }
        indxr[col] = irow;
        indxc[col] = icol;
        if (!eliminate(src, k, icol, id_row)) return 1;
    }
    unswap_columns(src, k, indxr, indxc);
    return 0;
}

// Gauss-Jordan inverse in place with a pivot search over the rows not yet used.
// 0 on success, 1 for a singular matrix or no memory.
int invert_mat(gf* src, int k) {
    int* indxc = static_cast<int*>(my_malloc(sizeof(int) * k, "indxc"));
    int* indxr = static_cast<int*>(my_malloc(sizeof(int) * k, "indxr"));
    int* ipiv = static_cast<int*>(my_malloc(sizeof(int) * k, "ipiv"));
    gf* id_row = static_cast<gf*>(my_malloc(k, "id_row"));
    const int error = indxc && indxr && ipiv && id_row ? invert_with(src, k, indxc, indxr, ipiv, id_row) : 1;
    std::free(indxc);
    std::free(indxr);
    std::free(ipiv);
    std::free(id_row);
    return error;
}

uintptr_t check_word(int k, int n, const gf* matrix) {
    return ((FEC_MAGIC ^ static_cast<uintptr_t>(k)) ^ static_cast<uintptr_t>(n)) ^
           reinterpret_cast<uintptr_t>(matrix);
}

}  // namespace

struct wfec_parms {
    uintptr_t magic;
    int k;
    int n;
    gf* enc_matrix;   // n x k, row by row
    uint8_t* tables;  // the vector library's tables of rows k..n - 1, 32 bytes a coefficient
    wfec_kernel kernel;
};

namespace {

// Below this size the vector library falls back to a byte loop slower than ours.
constexpr int kVectorMinSize = 32;

bool UsesVectorLibrary(const wfec_parms* code, uint8_t* const src[], int size) {
    if (code->kernel != wfec_kernel::best || code->tables == nullptr || size < kVectorMinSize) return false;
    for (int i = 0; i < code->k; i++)
        if (src[i] == nullptr) return false;
    return true;
}

// out = sum of coef[j] * src[j]; a missing source counts as zeros.
void dot_portable(const gf* coef, int k, uint8_t* const src[], uint8_t* out, int size) {
    std::memset(out, 0, size);
    for (int j = 0; j < k; j++)
        if (src[j] != nullptr) addmul1(out, src[j], coef[j], size);
}

}  // namespace

wfec_parms* wfec_new(int k, int n) {
    init_fec();
    if (k < 1 || k > GF_SIZE + 1 || n > GF_SIZE + 1 || k > n) {
        fprintf(stderr, "Invalid parameters k %d n %d GF_SIZE %d\n", k, n, GF_SIZE);
        return nullptr;
    }
    auto* code = static_cast<wfec_parms*>(my_malloc(sizeof(wfec_parms), "new_code"));
    if (!code) return nullptr;
    code->k = k;
    code->n = n;
    code->tables = nullptr;
    code->kernel = wfec_kernel::best;
    code->enc_matrix = static_cast<gf*>(my_malloc(static_cast<size_t>(n) * k, "new_code matrix"));
    gf* tmp_m = static_cast<gf*>(my_malloc(static_cast<size_t>(n) * k, "new_code tmp"));
    if (n > k) code->tables = static_cast<uint8_t*>(my_malloc(32u * k * (n - k), "new_code tables"));
    if (!code->enc_matrix || !tmp_m || (n > k && !code->tables)) {
        std::free(code->enc_matrix);
        std::free(code->tables);
        std::free(tmp_m);
        std::free(code);
        return nullptr;
    }
    code->magic = check_word(k, n, code->enc_matrix);

    // Row 0 is the point 0: (1, 0, ..., 0). Row r + 1 is the point a^r: (a^(r*c)) for c = 0..k-1.
    tmp_m[0] = 1;
    for (int col = 1; col < k; col++) tmp_m[col] = 0;
    gf* p = tmp_m + k;
    for (int row = 0; row < n - 1; row++, p += k)
        for (int col = 0; col < k; col++) p[col] = gf_exp[modnn(row * col)];

    if (winvert_vdm(tmp_m, k) != 0) {
        std::free(tmp_m);
        std::free(code->enc_matrix);
        std::free(code->tables);
        std::free(code);
        return nullptr;
    }
    matmul(tmp_m + k * k, tmp_m, code->enc_matrix + k * k, n - k, k, k);
    std::memset(code->enc_matrix, 0, static_cast<size_t>(k) * k);
    for (int col = 0; col < k; col++) code->enc_matrix[col * k + col] = 1;
    std::free(tmp_m);
    // The parity rows' tables are built once here; every encode only reads them.
    if (code->tables) ec_init_tables(k, n - k, code->enc_matrix + k * k, code->tables);
    return code;
}

void wfec_free(wfec_parms* code) {
    if (code == nullptr || code->magic != check_word(code->k, code->n, code->enc_matrix)) {
        fprintf(stderr, "bad parameters to wfec_free\n");
        return;
    }
    code->magic = 0;
    std::free(code->enc_matrix);
    std::free(code->tables);
    std::free(code);
}

void wfec_encode(wfec_parms* code, uint8_t* src[], uint8_t* out, int index, int size) {
    if (code == nullptr || src == nullptr || out == nullptr || size < 0) return;
    int k = code->k;
    if (index < 0 || index >= code->n) {
        fprintf(stderr, "Invalid index %d (max %d)\n", index, code->n - 1);
        return;
    }
    if (index < k) {
        if (src[index] != nullptr) std::memmove(out, src[index], size);
        return;
    }
    if (UsesVectorLibrary(code, src, size)) {
        gf_vect_dot_prod(size, k, code->tables + 32u * k * (index - k), src, out);
        return;
    }
    dot_portable(&code->enc_matrix[index * k], k, src, out, size);
}

void wfec_encode_parity(wfec_parms* code, uint8_t* src[], uint8_t* out[], int first, int count, int size) {
    if (code == nullptr || src == nullptr || out == nullptr || size < 0 || count <= 0) return;
    const int k = code->k;
    if (first < k || first + count > code->n) {
        fprintf(stderr, "Invalid index %d (max %d)\n", first < k ? first : first + count - 1, code->n - 1);
        return;
    }
    for (int r = 0; r < count; r++)
        if (out[r] == nullptr) return;
    if (UsesVectorLibrary(code, src, size)) {
        ec_encode_data(size, k, count, code->tables + 32u * k * (first - k), src, out);
        return;
    }
    for (int r = 0; r < count; r++) dot_portable(&code->enc_matrix[(first + r) * k], k, src, out[r], size);
}

namespace {

// A whole set of k packets, each number in range and claimed once; a set
// that breaks this can only give garbage.
bool check_indices(uint8_t* const pkt[], const int index[], int k, int n) {
    bool seen[GF_SIZE + 1] = {};
    for (int i = 0; i < k; i++) {
        if (pkt[i] == nullptr) return false;
        if (index[i] < 0 || index[i] >= n) {
            fprintf(stderr, "decode: invalid index %d (max %d)\n", index[i], n - 1);
            return false;
        }
        if (seen[index[i]]) return false;
        seen[index[i]] = true;
    }
    return true;
}

// Every data packet present moves to the row of its own number.
bool shuffle(uint8_t* pkt[], int index[], int k) {
    for (int i = 0; i < k;) {
        if (index[i] >= k || index[i] == i) {
            i++;
        } else {
            int c = index[i];
            if (index[c] == c) return false;
            int ti = index[i];
            index[i] = index[c];
            index[c] = ti;
            uint8_t* tp = pkt[i];
            pkt[i] = pkt[c];
            pkt[c] = tp;
        }
    }
    return true;
}

// The inverse of the rows the packets were made with; none when it cannot be had.
gf* decode_matrix(const wfec_parms* code, const int index[]) {
    const int k = code->k;
    gf* m_dec = static_cast<gf*>(my_malloc(static_cast<size_t>(k) * k, "decode matrix"));
    if (!m_dec) return nullptr;
    gf* row = m_dec;
    for (int i = 0; i < k; i++, row += k) {
        if (index[i] < k) {
            std::memset(row, 0, k);
            row[i] = 1;
        } else {
            std::memcpy(row, &code->enc_matrix[index[i] * k], k);
        }
    }
    if (invert_mat(m_dec, k) != 0) {
        std::free(m_dec);
        return nullptr;
    }
    return m_dec;
}

// The rows of the inverse that give the missing packets, computed in one pass.
int rebuild_with_vectors(const wfec_parms* code, uint8_t* pkt[], const int index[], const gf* m_dec,
                         gf* new_pkt[], int restore, int size) {
    const int k = code->k;
    gf* rows = static_cast<gf*>(my_malloc(static_cast<size_t>(k) * restore, "decode rows"));
    uint8_t* tables = static_cast<uint8_t*>(my_malloc(32u * k * restore, "decode tables"));
    uint8_t** outs = static_cast<uint8_t**>(my_malloc(sizeof(uint8_t*) * restore, "decode outputs"));
    int result = 1;
    if (rows && tables && outs) {
        int o = 0;
        for (int r = 0; r < k; r++) {
            if (index[r] < k) continue;
            std::memcpy(rows + o * k, m_dec + r * k, k);
            outs[o++] = new_pkt[r];
        }
        ec_init_tables(k, restore, rows, tables);
        ec_encode_data(size, k, restore, tables, pkt, outs);
        result = 0;
    }
    std::free(rows);
    std::free(tables);
    std::free(outs);
    return result;
}

// The missing packets into buffers of their own, then over the parity
// packets that stood in their rows; 0 on success.
int rebuild(wfec_parms* code, uint8_t* pkt[], const int index[], const gf* m_dec, int restore, int size) {
    const int k = code->k;
    auto** new_pkt = static_cast<gf**>(my_malloc(sizeof(gf*) * k, "new pkt pointers"));
    if (!new_pkt) return 1;
    int result = 0;
    for (int r = 0; r < k; r++) new_pkt[r] = nullptr;
    for (int r = 0; r < k && result == 0; r++) {
        if (index[r] < k) continue;
        new_pkt[r] = static_cast<gf*>(my_malloc(size > 0 ? size : 1, "new pkt buffer"));
        if (!new_pkt[r]) result = 1;
    }
    if (result == 0 && UsesVectorLibrary(code, pkt, size)) {
        result = rebuild_with_vectors(code, pkt, index, m_dec, new_pkt, restore, size);
    } else if (result == 0) {
        for (int r = 0; r < k; r++)
            if (new_pkt[r] != nullptr) dot_portable(m_dec + r * k, k, pkt, new_pkt[r], size);
    }
    for (int r = 0; r < k; r++) {
        if (new_pkt[r] == nullptr) continue;
        if (result == 0) std::memcpy(pkt[r], new_pkt[r], size);
        std::free(new_pkt[r]);
    }
    std::free(new_pkt);
    return result;
}

}  // namespace

int wfec_decode(wfec_parms* code, uint8_t* pkt[], int index[], int size) {
    if (code == nullptr || pkt == nullptr || index == nullptr || size < 0) return 1;
    const int k = code->k;
    if (!check_indices(pkt, index, k, code->n) || !shuffle(pkt, index, k)) return 1;
    int restore = 0;
    for (int i = 0; i < k; i++) restore += index[i] >= k;
    if (restore == 0) return 0;
    gf* m_dec = decode_matrix(code, index);
    if (!m_dec) return 1;
    const int result = rebuild(code, pkt, index, m_dec, restore, size);
    std::free(m_dec);
    return result;
}

const uint8_t* wfec_row(const wfec_parms* code, int index) {
    if (code == nullptr || index < 0 || index >= code->n) return nullptr;
    return &code->enc_matrix[index * code->k];
}

void wfec_set_kernel(wfec_parms* code, wfec_kernel kernel) {
    if (code) code->kernel = kernel;
}

int wfec_k(const wfec_parms* code) {
    return code ? code->k : 0;
}
int wfec_n(const wfec_parms* code) {
    return code ? code->n : 0;
}

void wfec_set_allocator(void* (*allocator)(size_t)) {
    g_allocator.store(allocator, std::memory_order_release);
}

}  // namespace AVQOS_TRANSFER
