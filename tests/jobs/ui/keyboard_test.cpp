/*
 * Checks that ModifierKeysOf turns Qt modifier flags into a ModifierKeys value that IsKeyDown
 * reads just like one built by hand.
 */
#include "jobs/ui/keyboard.h"

#include <gtest/gtest.h>

namespace varnel {
namespace {

TEST(Keyboard, ModifiersOfTheEventArePassedAlong) {
    const ModifierKeys keys = ModifierKeysOf(Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(IsKeyDown(keys, kKeyControl));
    EXPECT_TRUE(IsKeyDown(keys, kKeyShift));
    EXPECT_FALSE(IsKeyDown(keys, kKeyAlt));
    EXPECT_TRUE(IsKeyDown(ModifierKeysOf(Qt::AltModifier), kKeyAlt));
}

}  // namespace
}  // namespace varnel
