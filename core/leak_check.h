#pragma once
// Test fixture: every test ends with no more live objects than it started with.

#include <gtest/gtest.h>

#include "core/object.h"

namespace tqmapper {

class LeakCheckedTest : public ::testing::Test {
 protected:
  void SetUp() override { live_at_start_ = Object::live_objects(); }
  void TearDown() override { EXPECT_EQ(Object::live_objects(), live_at_start_) << "objects leaked"; }

 private:
  int64_t live_at_start_ = 0;
};

// The Automation error number of the failure that `statement` throws, 0 if none.
#define TQ_ERROR_NUMBER(statement)                   \
  ([&]() -> int32_t {                                \
    try {                                            \
      statement;                                     \
    } catch (const ::tqmapper::Failure& failure) {   \
      return failure.error_number();                 \
    }                                                \
    return 0;                                        \
  }())

}  // namespace tqmapper
