/*
 * Checks that posts reach the observers of the posted name in the order they were added, and that
 * observers can go away during a post or with their owner. Each test uses its own centre, so
 * nothing carries over.
 */
#include "platform/ui/NotificationCenter.h"

#include <gtest/gtest.h>

namespace platform::ui {
namespace {

TEST(NotificationCenter, DeliversToObserversOfTheNameInOrder) {
    NotificationCenter c;
    std::string log;
    c.addObserver("AppLanguageChanged", [&](const std::string&, const NotificationInfo& i) {
        log += "1" + (i.count("code") ? i.at("code") : "");
    });
    c.addObserver("Other", [&](const std::string&, const NotificationInfo&) { log += "x"; });
    c.addObserver("AppLanguageChanged", [&](const std::string&, const NotificationInfo&) { log += "2"; });
    c.post("AppLanguageChanged", {{"code", "de"}});
    EXPECT_EQ(log, "1de2");
}

TEST(NotificationCenter, AnObserverRemovedDuringAPostIsNotCalled) {
    NotificationCenter c;
    std::string log;
    // Captured by reference because the token isn't known until the second observer is added; the
    // first reads it at the time of the post.
    NotificationCenter::Token second = 0;
    c.addObserver("n", [&](const std::string&, const NotificationInfo&) {
        log += "a";
        c.removeObserver(second);
    });
    second = c.addObserver("n", [&](const std::string&, const NotificationInfo&) { log += "b"; });
    c.post("n");
    c.post("n");
    EXPECT_EQ(log, "aa");
}

TEST(NotificationCenter, ScopedObservationEndsWithItsOwner) {
    NotificationCenter c;
    int calls = 0;
    {
        ScopedObservation o(
            "n", [&](const std::string&, const NotificationInfo&) { ++calls; }, c);
        c.post("n");
        // The move hands the observation over without ending or doubling it: one call before, one
        // after, and none once the scope closes.
        ScopedObservation moved = std::move(o);
        c.post("n");
    }
    c.post("n");
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace platform::ui
