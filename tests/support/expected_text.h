// The text a step made, or "<failed>" with a test failure that says why, for tests
// that compare the texts of many conversions in a table.
#pragma once

#include <expected>
#include <string>

#include <gtest/gtest.h>

#include "utilities/error.h"

namespace varnel::testing {

inline std::string Value(const std::expected<std::string, Error>& result) {
    EXPECT_TRUE(result) << (result ? "" : result.error().message);
    return result ? *result : "<failed>";
}

}  // namespace varnel::testing
