// The id table both socket managers keep: the edges of each rotation that
// the managers' own tests do not reach through real sockets.
#include <gtest/gtest.h>

#include <vector>

#include "framecore/wnetwork/WSockIdTable.h"

namespace {

using WNET_NETWORK::CSockIdTable;
using WNET_NETWORK::WIdReuse;
using WNET_NETWORK::WIdRotation;

struct Sock {
    int tag = 0;
};

// A script of steps against one table: reserve (expecting an id, 0 for
// none) or release an id.
struct Step {
    bool reserve;
    uint32_t id;
};

void Play(CSockIdTable<Sock>& table, const std::vector<Step>& steps) {
    for (size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].reserve)
            EXPECT_EQ(table.Reserve(), steps[i].id) << "step " << i;
        else
            table.Release(steps[i].id);
    }
}

constexpr Step R(uint32_t id) {
    return {true, id};
}
constexpr Step F(uint32_t id) {
    return {false, id};
}

TEST(SockIdTableTest, NextFreeWrapsFromTheLastIdAndSkipsTakenOnes) {
    CSockIdTable<Sock> table(1, WIdRotation::kNextFree);
    table.Start(4);
    Play(table, {
                    R(1),
                    R(2),
                    R(3),
                    R(4),
                    R(0),
                    // The cursor wrapped past 4: the search starts at 1 again.
                    F(3),
                    F(1),
                    R(1),
                    R(3),
                    R(0),
                    // After 3 the search runs 4, 1, 2 and finds 2.
                    F(2),
                    R(2),
                    // Released twice or never taken: ignored, nothing is given twice.
                    F(4),
                    F(4),
                    F(0),
                    F(5),
                    R(4),
                    R(0),
                });
}

TEST(SockIdTableTest, OldestFreedComesBackBeforeNeverGivenIdsAndNeverPastTheRange) {
    CSockIdTable<Sock> table(256, WIdRotation::kOldestFreed);
    table.Start(4);
    Play(table, {
                    R(256),
                    R(257),
                    R(258),
                    // Freed ids in the order they were freed, before 259.
                    F(257),
                    F(256),
                    R(257),
                    R(256),
                    R(259),
                    R(0),
                    F(258),
                    F(259),
                    F(258),
                    F(255),
                    F(260),
                    R(258),
                    R(259),
                    R(0),
                });
}

TEST(SockIdTableTest, AFreedSlotComesBackUnderItsNextGenerationAndOldIdsNameNothing) {
    constexpr uint32_t G = WNET_TCP_ID_GENERATION;
    CSockIdTable<Sock> table(256, WIdRotation::kOldestFreed, WIdReuse::kNextGeneration);
    table.Start(3);
    Play(table, {
                    R(256),
                    R(257),
                    // Oldest freed first, as with kSameId, each under its slot's next id.
                    F(257),
                    F(256),
                    R(257 + G),
                    R(256 + G),
                    R(258),
                    R(0),
                    // An id of an older generation is not the slot's: ignored.
                    F(256),
                    R(0),
                    F(256 + G),
                    R(256 + 2 * G),
                });
    Sock a;
    table.Put(256 + 2 * G, &a);
    Sock* found = nullptr;
    EXPECT_EQ(table.Find(256 + 2 * G, found), 0);
    EXPECT_EQ(found, &a);
    for (uint32_t old : {256u, 256u + G, 256u + 3 * G}) {
        SCOPED_TRACE(old);
        EXPECT_EQ(table.Find(old, found), WNET_ERR_FAILED);
        EXPECT_EQ(found, nullptr);
        EXPECT_EQ(table.Peek(old), nullptr);
        table.Remove(old);
        EXPECT_EQ(table.GetCount(), 1u);
    }
    EXPECT_EQ(table.SlotOf(256 + 2 * G), 0u);
    // Beyond the slots or the generations: outside the range.
    EXPECT_EQ(table.Find(259, found), WNET_ERR_INVALID_SOCK);
    EXPECT_EQ(table.Find(259 + G, found), WNET_ERR_INVALID_SOCK);
    EXPECT_EQ(table.Find(256 + CSockIdTable<Sock>::kGenerations * G, found), WNET_ERR_INVALID_SOCK);
    EXPECT_EQ(table.Find(255, found), WNET_ERR_INVALID_SOCK);
}

TEST(SockIdTableTest, GenerationsWrapAfterTheirCountAndIdsStayPositive) {
    constexpr uint32_t G = WNET_TCP_ID_GENERATION;
    CSockIdTable<Sock> table(256, WIdRotation::kOldestFreed, WIdReuse::kNextGeneration);
    table.Start(1);
    uint32_t id = 0;
    for (uint32_t gen = 0; gen < CSockIdTable<Sock>::kGenerations; ++gen) {
        id = table.Reserve();
        ASSERT_EQ(id, 256 + gen * G);
        ASSERT_LT(id, 0x80000000u);
        table.Release(id);
    }
    EXPECT_EQ(table.Reserve(), 256u);
    // A restart begins every slot at its first generation again.
    table.Start(1);
    EXPECT_EQ(table.Reserve(), 256u);
    table.Release(256);
    EXPECT_EQ(table.Reserve(), 256u + G);
}

TEST(SockIdTableTest, SlotsLookupAndCountFollowPutAndRemove) {
    CSockIdTable<Sock> table(256, WIdRotation::kOldestFreed);
    Sock a, b;
    Sock* found = &a;
    EXPECT_EQ(table.Find(256, found), WNET_ERR_FAILED);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(table.Peek(256), nullptr);
    EXPECT_EQ(table.Reserve(), 0u);

    table.Start(3);
    const uint32_t ida = table.Reserve();
    const uint32_t idb = table.Reserve();
    EXPECT_EQ(table.Find(ida, found), WNET_ERR_FAILED);
    table.Put(ida, &a);
    table.Put(idb, &b);
    EXPECT_EQ(table.GetCount(), 2u);
    struct Case {
        uint32_t id;
        int result;
        Sock* sock;
    };
    const Case cases[] = {{ida, 0, &a},
                          {idb, 0, &b},
                          {258, WNET_ERR_FAILED, nullptr},
                          {255, WNET_ERR_INVALID_SOCK, nullptr},
                          {259, WNET_ERR_INVALID_SOCK, nullptr}};
    for (const Case& c : cases) {
        EXPECT_EQ(table.Find(c.id, found), c.result) << c.id;
        EXPECT_EQ(found, c.sock) << c.id;
        EXPECT_EQ(table.Peek(c.id), c.sock) << c.id;
    }

    // Removing empties the slot but keeps the id taken until it is released.
    table.Remove(ida);
    table.Remove(ida);
    EXPECT_EQ(table.GetCount(), 1u);
    EXPECT_EQ(table.Peek(ida), nullptr);
    EXPECT_EQ(table.Reserve(), 258u);
    EXPECT_EQ(table.Reserve(), 0u);

    std::vector<Sock*> removed;
    table.RemoveEach([&](Sock* s) { removed.push_back(s); });
    EXPECT_EQ(removed, std::vector<Sock*>{&b});
    EXPECT_EQ(table.GetCount(), 0u);
}

TEST(SockIdTableTest, ARestartGivesTheFirstIdsAgain) {
    for (WIdRotation rotation : {WIdRotation::kNextFree, WIdRotation::kOldestFreed}) {
        CSockIdTable<Sock> table(1, rotation);
        table.Start(3);
        Play(table, {R(1), R(2), F(1)});
        table.Stop();
        EXPECT_EQ(table.Reserve(), 0u);
        table.Release(2);
        table.Start(2);
        Play(table, {R(1), R(2), R(0)});
    }
}

}  // namespace
