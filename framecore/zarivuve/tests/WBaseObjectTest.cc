/*
 * Tests the reference count of WBaseObject through a subclass whose destructor sets a flag outside
 * the object, so that deletion can be seen after the memory is gone.
 */
#include "framecore/zarivuve/WBaseObject.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using ZARIVUVE::WBaseObject;

namespace {
class Tracked : public WBaseObject {
public:
    explicit Tracked(bool* gone) : m_pGone(gone) {}
    ~Tracked() override { *m_pGone = true; }

private:
    bool* m_pGone;
};
}  // namespace

TEST(WBaseObject, LastReleaseDeletes) {
    bool gone = false;
    auto* obj = new Tracked(&gone);  // the creator holds one reference
    EXPECT_EQ(obj->AddRef(), 2u);
    EXPECT_EQ(obj->Release(), 1u);
    EXPECT_FALSE(gone);
    EXPECT_EQ(obj->Release(), 0u);
    EXPECT_TRUE(gone);
}

TEST(WBaseObject, CountsFromManyThreads) {
    bool gone = false;
    auto* obj = new Tracked(&gone);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // Each pair leaves the count as it was, and the creator's reference keeps it above zero; a
        // lost update among the 80,000 pairs would show in the final Release.
        threads.emplace_back([obj] {
            for (int i = 0; i < 10000; ++i) {
                obj->AddRef();
                obj->Release();
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_FALSE(gone);
    EXPECT_EQ(obj->Release(), 0u);
    EXPECT_TRUE(gone);
}
