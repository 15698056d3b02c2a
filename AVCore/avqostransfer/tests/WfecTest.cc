// The erasure code against an independent model, and its recovery and input checks.
#include "AVCore/avqostransfer/wfec.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "AVCore/avqostransfer/tests/TestSupport.h"
#include "framecore/zarivuve/testing/DebianPython.h"

using namespace AVQOS_TRANSFER;
using qostest::Bytes;
using qostest::Hex;

namespace {

// Checks the erasure code in three ways: its parity is compared with the output of outside
// scripts, a few bytes are worked out by hand, and data is restored from chosen sets of packets.
// Data comes from seeds, so the side that feeds a script and the side that encodes must walk the
// cases in the same order with the same seeds; the results are matched only by line position. Code
// holds a handle for one scope and frees it at the end. Later tests feed bad numbers, bad handles
// and a failing allocator, reading stderr through gtest's capture. That allocator is global to the
// library, so each test that sets it puts the default back.
struct Code {
    explicit Code(int k, int n) : p(wfec_new(k, n)) {}
    ~Code() {
        if (p) wfec_free(p);
    }
    wfec_parms* p;
};

// Packet i gets the seed seed * 131 + i. Seed 7 starts at 917 and seed 8 at 1048, so consecutive
// seeds share no packet seed as long as k is at most 131.
std::vector<std::vector<uint8_t>> DataPackets(int k, int size, uint32_t seed) {
    std::vector<std::vector<uint8_t>> d;
    for (int i = 0; i < k; i++) d.push_back(Bytes(size, seed * 131 + i));
    return d;
}

// Makes packet `index` from the k data packets. The output size is taken from data[0], so data
// must not be empty and all its packets must have the same length.
std::vector<uint8_t> Encode(wfec_parms* code, std::vector<std::vector<uint8_t>>& data, int index) {
    std::vector<uint8_t*> src;
    for (auto& d : data) src.push_back(d.data());
    // The 0xEE fill makes bytes the encoder did not write visible. The test of a refused index
    // relies on finding it unchanged.
    std::vector<uint8_t> out(data[0].size(), 0xEE);
    wfec_encode(code, src.data(), out.data(), index, static_cast<int>(out.size()));
    return out;
}

// A case yields n - k parity lines from the model; size is the bytes in each packet.
struct ParityCase {
    int k, n, size;
};

}  // namespace

namespace {

// Writes the cases (data from DataPackets with seeds 7, 8, ...) for a model script, runs it and
// returns the status and its parity lines: packets k..n - 1 of each case in hex, case after case.
int RunModel(const std::string& script, const std::vector<ParityCase>& cases,
             std::vector<std::string>& lines) {
    // mkstemp overwrites the six X's in place, so this has to be a writable array and not a
    // pointer to a literal.
    char path[] = "/tmp/qvrsXXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return -1;
    // Only the unique name is needed from here on; the stream below opens the file again by its
    // path.
    close(fd);
    {
        // The inner scope closes the stream, and so flushes it, before the script opens the file.
        std::ofstream f(path);
        uint32_t seed = 7;
        for (auto& c : cases) {
            f << c.k << " " << c.n << " " << c.size << "\n";
            for (auto& d : DataPackets(c.k, c.size, seed++)) f << Hex(d.data(), d.size()) << "\n";
        }
    }
    // The adjacent literals around AVQOS_TEST_DIR are joined before any + is applied, so the macro
    // must expand to a string literal.
    std::string cmd = std::string(qvtest::kDebianPython) + " " AVQOS_TEST_DIR "/" + script + " " + path;
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return -1;
    std::string out;
    char buf[65536];
    size_t got;
    while ((got = fread(buf, 1, sizeof(buf), pipe)) > 0) out.append(buf, got);
    // pclose waits for the script to end, so the file can be removed only after this.
    int status = pclose(pipe);
    unlink(path);
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    // A script ended by a signal gives -1, the same result as one that could not be started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the model and compares its lines with our parity. Returns the script's exit status.
int CompareWithModel(const std::string& script, const std::vector<ParityCase>& cases) {
    std::vector<std::string> lines;
    int status = RunModel(script, cases, lines);
    if (status != 0) return status;
    std::vector<std::string> expected;
    // Must start at the value RunModel uses and advance once per case. It advances before the null
    // check below, so a code that fails to build does not change the data of later cases.
    uint32_t seed = 7;
    for (auto& c : cases) {
        auto data = DataPackets(c.k, c.size, seed++);
        Code code(c.k, c.n);
        EXPECT_NE(code.p, nullptr);
        if (!code.p) continue;
        for (int i = c.k; i < c.n; i++) {
            auto par = Encode(code.p, data, i);
            expected.push_back(Hex(par.data(), par.size()));
        }
    }
    // i is declared outside the loop because it stops at the shorter list; the check after the
    // loop then fails when the script printed fewer lines than expected.
    size_t i = 0;
    for (; i < lines.size() && i < expected.size(); i++)
        EXPECT_EQ(lines[i], expected[i]) << script << ": parity line " << i;
    EXPECT_EQ(i, expected.size()) << script;
    return 0;
}

std::vector<ParityCase> LibraryRangeCases() {
    // Rows depend only on (k, index), so n = 32 covers every index a 5-bit header can carry.
    std::vector<ParityCase> cases;
    // The size varies with k: 81 bytes for k = 1, 935 for k = 15, and 1002 for k = 16 instead of
    // the 996 the formula would give.
    for (int k = 1; k <= 16; k++) cases.push_back({k, 32, k == 16 ? 1002 : 20 + 61 * k});
    // With n equal to k there is no parity, so this case must be accepted and add no line on
    // either side.
    cases.push_back({3, 3, 10});
    return cases;
}

}  // namespace

// Parity bytes are wire format: they must equal those of a model written from the construction alone.
TEST(ErasureCode, ParityEqualsIndependentModel) {
    auto cases = LibraryRangeCases();
    // 33 bytes is just above the 32-byte minimum of the vector path, while the 16 bytes of the
    // next case stay on the portable path and fill exactly one of its 16-byte steps.
    cases.push_back({40, 64, 33});
    cases.push_back({100, 130, 16});
    EXPECT_EQ(CompareWithModel("rs_reference.py", cases), 0) << "reference model failed to run";
}

// The same construction is packaged in Debian (python3-zfec); agreeing with it is an outside check.
TEST(ErasureCode, ParityEqualsDebianZfec) {
    ASSERT_EQ(qvtest::MissingPython({"zfec"}), "");
    EXPECT_EQ(CompareWithModel("zfec_parity.py", LibraryRangeCases()), 0);
}

namespace {

// Returns packets first to first + count - 1 in order, so the result compares directly with a list
// of single Encode results.
std::vector<std::vector<uint8_t>> EncodeParityInOnePass(wfec_parms* code,
                                                        std::vector<std::vector<uint8_t>>& data, int first,
                                                        int count) {
    std::vector<uint8_t*> src;
    for (auto& d : data) src.push_back(d.data());
    std::vector<std::vector<uint8_t>> out(count, std::vector<uint8_t>(data[0].size(), 0xEE));
    std::vector<uint8_t*> dst;
    for (auto& o : out) dst.push_back(o.data());
    wfec_encode_parity(code, src.data(), dst.data(), first, count, static_cast<int>(data[0].size()));
    return out;
}

}  // namespace

// The library builds (K, K + maxR) codes with 1 <= maxR <= K <= 16. For every one of them, the
// vector library's path and the portable path both give the independent model's parity, one packet
// at a time and in one pass, and both restore the data from the most parity the code allows.
TEST(ErasureCode, VectorAndPortablePathsMatchTheModelForEveryLibraryCode) {
    // Rows depend only on (K, packet number), so the model's rows of (K, 2K) cover every maxR.
    // Sizes: below the vector library's minimum, vector steps with a tail, a full video frame.
    const int sizes[] = {31, 77, 1000};
    std::vector<ParityCase> cases;
    for (int size : sizes)
        for (int k = 1; k <= 16; k++) cases.push_back({k, 2 * k, size});
    std::vector<std::string> model;
    ASSERT_EQ(RunModel("rs_reference.py", cases, model), 0) << "reference model failed to run";
    size_t line = 0;
    uint32_t seed = 7;
    std::mt19937 rng(3);
    for (auto& c : cases) {
        const int k = c.k;
        auto data = DataPackets(k, c.size, seed++);
        // Keeps the slice below inside the model's output if the script printed too little.
        ASSERT_LE(line + k, model.size());
        std::vector<std::string> want(model.begin() + line, model.begin() + line + k);
        line += k;
        for (int maxR = 1; maxR <= k; maxR++) {
            for (auto kernel : {wfec_kernel::best, wfec_kernel::portable}) {
                const char* path = kernel == wfec_kernel::best ? "vector" : "portable";
                Code code(k, k + maxR);
                ASSERT_NE(code.p, nullptr);
                // The kernel is read at each encode and decode, so it is set before the first one.
                // At 31 bytes even `best` takes the portable path.
                wfec_set_kernel(code.p, kernel);
                std::vector<std::vector<uint8_t>> parity;
                for (int i = k; i < k + maxR; i++) {
                    parity.push_back(Encode(code.p, data, i));
                    ASSERT_EQ(Hex(parity.back().data(), c.size), want[i - k])
                        << path << " (" << k << ", " << k + maxR << ") size " << c.size << " packet " << i;
                }
                EXPECT_EQ(EncodeParityInOnePass(code.p, data, k, maxR), parity)
                    << path << " one pass (" << k << ", " << k + maxR << ") size " << c.size;

                // Lose as many data packets as there is parity, the rest arriving in any order.
                const int lost = std::min(maxR, k);
                std::vector<int> numbers;
                for (int i = lost; i < k; i++) numbers.push_back(i);
                // For k = 4 and maxR = 2, data packets 0 and 1 are lost and the numbers are 2, 3,
                // 4, 5. When maxR equals k, only parity is left.
                for (int i = 0; i < lost; i++) numbers.push_back(k + i);
                std::shuffle(numbers.begin(), numbers.end(), rng);
                std::vector<std::vector<uint8_t>> bufs;
                // Copies, because decoding writes restored data over the parity buffers, and data
                // and parity are needed again.
                for (int num : numbers) bufs.push_back(num < k ? data[num] : parity[num - k]);
                std::vector<uint8_t*> pkt;
                for (auto& b : bufs) pkt.push_back(b.data());
                // Decoding reorders pkt and numbers in place; afterwards pkt[i] is data packet i,
                // whatever the order of arrival.
                ASSERT_EQ(wfec_decode(code.p, pkt.data(), numbers.data(), c.size), 0);
                for (int i = 0; i < k; i++)
                    ASSERT_EQ(std::vector<uint8_t>(pkt[i], pkt[i] + c.size), data[i])
                        << path << " restore (" << k << ", " << k + maxR << ") size " << c.size << " packet "
                        << i;
            }
        }
    }
    // Every line of the model was used, so the slices stayed in step with the cases.
    EXPECT_EQ(line, model.size());
}

TEST(ErasureCode, KnownFirstParityBytes) {
    // With k = 2 the first parity row is (a^0.., ...) reduced; these bytes pin the field and
    // the construction independently of any generated vector.
    Code c(2, 4);
    std::vector<std::vector<uint8_t>> data = {{0x01, 0x02}, {0x03, 0x04}};
    // Packet 2 stands for the point a = 2 and has the coefficients (3, 2). The first byte is 3*1 ^
    // 2*3 = 3 ^ 6 = 0x05, the second 3*2 ^ 2*4 = 6 ^ 8 = 0x0e.
    EXPECT_EQ(Encode(c.p, data, 2), (std::vector<uint8_t>{0x05, 0x0e}));
    // Packet 3 stands for a^2 = 4, with coefficients (5, 4): 5*1 ^ 4*3 = 5 ^ 12 = 0x09 and 5*2 ^
    // 4*4 = 10 ^ 16 = 0x1a.
    EXPECT_EQ(Encode(c.p, data, 3), (std::vector<uint8_t>{0x09, 0x1a}));
    // Numbers below k are plain copies of the data packets.
    EXPECT_EQ(Encode(c.p, data, 0), data[0]);
    EXPECT_EQ(Encode(c.p, data, 1), data[1]);
}

TEST(ErasureCode, ParityDoesNotDependOnN) {
    Code c6(4, 6), c8(4, 8);
    auto data = DataPackets(4, 100, 3);
    // A parity row comes from its own point and the inverse of the first k rows, so a larger n
    // only adds rows. Packets 4 and 5 are the ones both codes have.
    for (int i = 4; i < 6; i++) EXPECT_EQ(Encode(c6.p, data, i), Encode(c8.p, data, i));
}

// The upper limit is 256 because the construction gives each packet its own field element: zero
// and the 255 powers of a. Both k = n and k = 1 are valid; k above n and k = 0 are not.
TEST(ErasureCode, ParameterLimits) {
    struct Row {
        int k, n;
        bool ok;
    } rows[] = {{256, 256, true},  {1, 1, true},    {16, 32, true}, {4, 3, false},
                {257, 257, false}, {4, 257, false}, {0, 4, false}};
    for (auto& r : rows) {
        testing::internal::CaptureStderr();
        wfec_parms* p = wfec_new(r.k, r.n);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(p != nullptr, r.ok) << r.k << "," << r.n;
        if (!r.ok) {
            char want[100];
            snprintf(want, sizeof(want), "Invalid parameters k %d n %d GF_SIZE 255\n", r.k, r.n);
            EXPECT_EQ(err, want);
        }
        if (p) wfec_free(p);
    }
}

namespace {

// Decodes the given packet numbers (in the given order) and checks every data packet.
void ExpectRecovers(wfec_parms* code, const std::vector<std::vector<uint8_t>>& data,
                    std::vector<int> numbers) {
    const int k = wfec_k(code);
    auto d = data;
    std::vector<std::vector<uint8_t>> bufs;
    // Parity is computed on the spot from the intact data, so any number below n can be asked for.
    for (int num : numbers) bufs.push_back(num < k ? d[num] : Encode(code, d, num));
    std::vector<uint8_t*> pkt;
    for (auto& b : bufs) pkt.push_back(b.data());
    std::vector<int> idx = numbers;
    // A failed ASSERT returns from this helper only, not from the test that called it, and it
    // needs a function returning void.
    ASSERT_EQ(wfec_decode(code, pkt.data(), idx.data(), static_cast<int>(data[0].size())), 0);
    for (int i = 0; i < k; i++) {
        ASSERT_EQ(std::vector<uint8_t>(pkt[i], pkt[i] + data[0].size()), data[i]) << "data packet " << i;
    }
}

}  // namespace

TEST(ErasureCode, RecoversFromEveryErasurePatternOfSmallCodes) {
    std::mt19937 rng(11);
    for (auto [k, n] :
         std::vector<std::pair<int, int>>{{1, 2}, {2, 4}, {3, 6}, {4, 6}, {4, 8}, {5, 9}, {8, 12}}) {
        Code c(k, n);
        auto data = DataPackets(k, 37, k * 100 + n);
        // Every k-subset of the n packet numbers, in a shuffled order each time.
        std::vector<bool> pick(n, false);
        // prev_permutation walks down from the largest arrangement, so the k true flags must start
        // at the front. Each subset then comes up once: 6 for (2, 4) and 495 for (8, 12). The
        // first is all data, with nothing to rebuild.
        std::fill(pick.begin(), pick.begin() + k, true);
        int patterns = 0;
        do {
            std::vector<int> nums;
            for (int i = 0; i < n; i++)
                if (pick[i]) nums.push_back(i);
            std::shuffle(nums.begin(), nums.end(), rng);
            ExpectRecovers(c.p, data, nums);
            patterns++;
        } while (std::prev_permutation(pick.begin(), pick.end()));
        EXPECT_GT(patterns, 0);
    }
}

TEST(ErasureCode, RecoversFromRandomPatternsOfLargeCodes) {
    std::mt19937 rng(5);
    // The last code uses all 256 packet numbers. Its 16-byte packets take the portable path, while
    // the other sizes reach the vector path.
    for (auto [k, n, size, rounds] : std::vector<std::tuple<int, int, int, int>>{
             {16, 32, 1000, 200}, {12, 24, 488, 100}, {64, 96, 64, 20}, {200, 256, 16, 3}}) {
        Code c(k, n);
        auto data = DataPackets(k, size, k + n);
        std::vector<int> all(n);
        std::iota(all.begin(), all.end(), 0);
        for (int r = 0; r < rounds; r++) {
            std::shuffle(all.begin(), all.end(), rng);
            // The first k entries of a shuffled list of all n numbers are distinct, as the decoder
            // requires.
            ExpectRecovers(c.p, data, std::vector<int>(all.begin(), all.begin() + k));
        }
    }
}

TEST(ErasureCode, RestoresIntoTheBuffersThatHeldParity) {
    Code c(4, 8);
    auto data = DataPackets(4, 50, 9);
    auto p4 = Encode(c.p, data, 4), p5 = Encode(c.p, data, 5);
    auto d0 = data[0], d2 = data[2];
    uint8_t* pkt[4] = {d0.data(), d2.data(), p4.data(), p5.data()};
    uint8_t* held4 = p4.data();
    uint8_t* held5 = p5.data();
    // Number 2 stands in row 1, so the decoder swaps rows 1 and 2. The numbers become 0, 4, 2, 5,
    // and the missing packets 1 and 3 belong in the rows now holding parity.
    int idx[4] = {0, 2, 4, 5};
    ASSERT_EQ(wfec_decode(c.p, pkt, idx, 50), 0);
    EXPECT_EQ(pkt[0], d0.data());
    EXPECT_EQ(pkt[2], d2.data());
    // Either parity buffer may end up with either lost packet. What matters is that the pointers
    // are still the caller's own buffers, since the decoder frees its temporary ones.
    EXPECT_TRUE((pkt[1] == held4 && pkt[3] == held5) || (pkt[1] == held5 && pkt[3] == held4));
    EXPECT_EQ(std::vector<uint8_t>(pkt[1], pkt[1] + 50), data[1]);
    EXPECT_EQ(std::vector<uint8_t>(pkt[3], pkt[3] + 50), data[3]);
    // Rows that held parity keep the parity number; callers renumber themselves.
    EXPECT_GE(idx[1], 4);
    EXPECT_GE(idx[3], 4);
}

TEST(ErasureCode, AllDataPresentChangesNothing) {
    Code c(4, 8);
    auto data = DataPackets(4, 30, 2);
    auto copy = data;
    uint8_t* pkt[4] = {copy[3].data(), copy[1].data(), copy[0].data(), copy[2].data()};
    // Row 0 swaps with row 3 to give 2, 1, 0, 3, then with row 2 to give 0, 1, 2, 3. With no
    // parity among them, decoding ends before any matrix is built.
    int idx[4] = {3, 1, 0, 2};
    ASSERT_EQ(wfec_decode(c.p, pkt, idx, 30), 0);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(idx[i], i);
        EXPECT_EQ(std::vector<uint8_t>(pkt[i], pkt[i] + 30), data[i]);
    }
}

// Numbers are checked before any pointer moves or byte is written. A duplicate is refused
// silently, while a number outside 0 to n - 1 is also reported on stderr.
TEST(ErasureCode, RefusesDuplicateAndOutOfRangeNumbers) {
    Code c(4, 8);
    auto data = DataPackets(4, 20, 4);
    struct Row {
        std::vector<int> idx;
        std::string err;
    } rows[] = {
        {{0, 1, 1, 5}, ""},  // two packets claim data number 1
        {{0, 5, 5, 6}, ""},  // two packets claim parity number 5
        {{0, 1, 2, 8}, "decode: invalid index 8 (max 7)\n"},
        {{0, 1, -1, 4}, "decode: invalid index -1 (max 7)\n"},
    };
    for (auto& r : rows) {
        auto copy = data;
        uint8_t* pkt[4] = {copy[0].data(), copy[1].data(), copy[2].data(), copy[3].data()};
        int idx[4];
        std::copy(r.idx.begin(), r.idx.end(), idx);
        testing::internal::CaptureStderr();
        EXPECT_EQ(wfec_decode(c.p, pkt, idx, 20), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), r.err);
        for (int i = 0; i < 4; i++) EXPECT_EQ(copy[i], data[i]) << "a refused decode must not touch packets";
    }
}

TEST(ErasureCode, ReportsBadHandlesAndIndexes) {
    testing::internal::CaptureStderr();
    wfec_free(nullptr);
    // Large and aligned enough to be read as a wfec_parms, because wfec_free reads k, n, the
    // matrix pointer and the check word before it decides. With all of them zero the check word
    // does not match, so this stack memory is not passed to free.
    alignas(16) unsigned char fake[64] = {};
    wfec_free(reinterpret_cast<wfec_parms*>(fake));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "bad parameters to wfec_free\nbad parameters to wfec_free\n");

    Code c(4, 6);
    auto data = DataPackets(4, 8, 1);
    testing::internal::CaptureStderr();
    // 6 is the first number past the end of a (4, 6) code; the output must keep its fill.
    auto out = Encode(c.p, data, 6);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Invalid index 6 (max 5)\n");
    EXPECT_EQ(out, std::vector<uint8_t>(8, 0xEE));
}

namespace {
std::atomic<int> g_allocs_left{0};
void* FailingAlloc(size_t n) {
    // fetch_sub returns the value before the subtraction, so a budget of 2 lets two calls through
    // and refuses later ones. The memory must come from malloc because the library releases it
    // with free.
    return g_allocs_left.fetch_sub(1) > 0 ? malloc(n) : nullptr;
}
}  // namespace

TEST(ErasureCode, AllocationFailureIsAResultNotAnExit) {
    // Budget 0 refuses the handle itself; budget 3 grants the handle and both matrices and refuses
    // the parity tables.
    for (int budget = 0; budget < 4; budget++) {
        g_allocs_left = budget;
        wfec_set_allocator(&FailingAlloc);
        testing::internal::CaptureStderr();
        wfec_parms* p = wfec_new(8, 12);
        std::string err = testing::internal::GetCapturedStderr();
        // The default allocator is back before the result is checked, so a failed check cannot
        // leave the failing one in place.
        wfec_set_allocator(nullptr);
        if (p == nullptr) {
            EXPECT_NE(err.find("-- malloc failure allocating "), std::string::npos);
        } else {
            wfec_free(p);
        }
    }
    Code c(4, 8);
    auto data = DataPackets(4, 20, 6);
    auto p4 = Encode(c.p, data, 4);
    // This decode makes seven allocations: the matrix, four work arrays for its inversion, the
    // pointer list and one packet buffer. Budgets 0 to 6 therefore fail at successive points, and
    // 7 succeeds.
    for (int budget = 0; budget < 8; budget++) {
        auto copy = data;
        // Fresh copies each round, because a successful decode overwrites the parity buffer with
        // data packet 1.
        auto par = p4;
        uint8_t* pkt[4] = {copy[0].data(), par.data(), copy[2].data(), copy[3].data()};
        int idx[4] = {0, 4, 2, 3};
        g_allocs_left = budget;
        wfec_set_allocator(&FailingAlloc);
        testing::internal::CaptureStderr();
        int r = wfec_decode(c.p, pkt, idx, 20);
        testing::internal::GetCapturedStderr();
        wfec_set_allocator(nullptr);
        if (r == 0) {
            EXPECT_EQ(std::vector<uint8_t>(pkt[1], pkt[1] + 20), data[1]);
        } else {
            EXPECT_EQ(r, 1);
        }
    }
}
