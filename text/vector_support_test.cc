/*
 * Compares HasAvx2 with CompilerSaysAvx2 before and after switching vectors off, and leaves them
 * allowed for later tests.
 */
#include "text/vector_support.h"

#include <gtest/gtest.h>

#include "testing/processor.h"

namespace tevra {
namespace {

TEST(VectorSupportTest, AgreesWithTheCompilersOwnSurveyUnlessTurnedOff) {
  EXPECT_EQ(HasAvx2(), CompilerSaysAvx2());
  AllowVectors(false);
  EXPECT_FALSE(HasAvx2());
  AllowVectors(true);
  EXPECT_EQ(HasAvx2(), CompilerSaysAvx2());
}

}  // namespace
}  // namespace tevra
