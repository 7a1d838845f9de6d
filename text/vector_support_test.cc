#include "text/vector_support.h"

#include <gtest/gtest.h>

namespace tevra {
namespace {

TEST(VectorSupportTest, AgreesWithTheCompilersOwnSurvey) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  const bool expected = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                        __builtin_cpu_supports("popcnt");
  EXPECT_EQ(HasAvx2(), expected);
#else
  EXPECT_FALSE(HasAvx2());
#endif
  EXPECT_EQ(HasAvx2(), HasAvx2());
}

}  // namespace
}  // namespace tevra
