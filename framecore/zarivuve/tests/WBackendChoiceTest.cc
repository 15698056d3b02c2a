/*
 * Tests how WBackendChoice picks a backend from an environment variable, a setting and an
 * installed object, and when it makes a new one. A stub backend that knows only its kind, and a
 * factory that counts its calls, make both visible. The variable belongs to the whole process, so
 * each test sets or clears it itself.
 */
#include "framecore/zarivuve/WBackendChoice.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace ZARIVUVE {
namespace {

enum class BackendKind { kReal, kFake };

struct Backend {
    explicit Backend(BackendKind k) : kind(k) {}
    BackendKind Kind() const { return kind; }
    BackendKind kind;
};

int g_made = 0;
std::shared_ptr<Backend> Make(BackendKind kind) {
    ++g_made;
    return std::make_shared<Backend>(kind);
}

constexpr char kVariable[] = "QV_TEST_CHOICE_BACKEND";

TEST(WBackendChoice, TheVariableNamesAKindOverTheSettingAndOtherTextsAreIgnored) {
    const struct {
        const char* env;  // null: unset
        BackendKind setting;
        BackendKind want;
    } cases[] = {
        {nullptr, BackendKind::kReal, BackendKind::kReal}, {nullptr, BackendKind::kFake, BackendKind::kFake},
        {"fake", BackendKind::kReal, BackendKind::kFake},  {"real", BackendKind::kFake, BackendKind::kReal},
        {"Fake", BackendKind::kReal, BackendKind::kReal},  {"", BackendKind::kFake, BackendKind::kFake},
    };
    for (auto const& c : cases) {
        if (c.env)
            setenv(kVariable, c.env, 1);
        else
            unsetenv(kVariable);
        // Made after the variable is set, so the test holds whether the variable is read here or
        // on a later call.
        WBackendChoice<Backend, BackendKind> choice(
            kVariable, {{"real", BackendKind::kReal}, {"fake", BackendKind::kFake}}, BackendKind::kReal,
            Make);
        choice.SetKind(c.setting);
        const char* what = c.env ? c.env : "(unset)";
        EXPECT_EQ(choice.CurrentKind(), c.want) << what;
        EXPECT_EQ(choice.Current()->Kind(), c.want) << what;
    }
    unsetenv(kVariable);
}

TEST(WBackendChoice, KeepsItsBackendUntilTheKindChangesAndAnInstalledOneWins) {
    unsetenv(kVariable);
    g_made = 0;
    WBackendChoice<Backend, BackendKind> choice(
        kVariable, {{"real", BackendKind::kReal}, {"fake", BackendKind::kFake}}, BackendKind::kReal, Make);
    auto first = choice.Current();
    EXPECT_EQ(choice.Current(), first);
    EXPECT_EQ(g_made, 1);
    choice.SetKind(BackendKind::kFake);
    auto second = choice.Current();
    // first keeps the old backend alive, so the new one cannot share its address by chance.
    EXPECT_NE(second, first);
    EXPECT_EQ(second->Kind(), BackendKind::kFake);
    EXPECT_EQ(g_made, 2);

    auto installed = std::make_shared<Backend>(BackendKind::kReal);
    choice.Install(installed);
    EXPECT_EQ(choice.Current(), installed);
    // The setting is still kFake; the kind reported follows the installed backend.
    EXPECT_EQ(choice.CurrentKind(), BackendKind::kReal);
    choice.Install(nullptr);
    // Taking the installed backend away brings back the one made for kFake, with no further call
    // to Make.
    EXPECT_EQ(choice.Current(), second);
    EXPECT_EQ(g_made, 2);
}

}  // namespace
}  // namespace ZARIVUVE
