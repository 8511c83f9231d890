/*
 * Checks that IsKeyDown answers only from the ModifierKeys value passed in, mapping each modifier
 * key code to its own flag.
 */
#include "jobs/key_state.h"

#include <gtest/gtest.h>

namespace varnel {
namespace {

TEST(KeyState, AnswersFromTheModifiersPassedAlong) {
    const ModifierKeys ctrl{.ctrl = true};
    const ModifierKeys altShift{.shift = true, .alt = true};
    EXPECT_TRUE(IsKeyDown(ctrl, kKeyControl));
    EXPECT_FALSE(IsKeyDown(ctrl, kKeyAlt));
    EXPECT_TRUE(IsKeyDown(altShift, kKeyAlt));
    EXPECT_TRUE(IsKeyDown(altShift, kKeyShift));
    EXPECT_FALSE(IsKeyDown(altShift, kKeyControl));
    // All three flags are set, yet a code that names no modifier still reads as up.
    EXPECT_FALSE(IsKeyDown(ModifierKeys{true, true, true}, 0x41));  // not a modifier
}

}  // namespace
}  // namespace varnel
