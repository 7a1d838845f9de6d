/*
 * Checks that VectorsOff silences HasAvx2 only while it lives.
 */
#include "system/processor.h"

#include <gtest/gtest.h>

namespace tevra {
namespace {

TEST(ProcessorTest, VectorsTurnedOffAreOffUntilTurnedOnAgain) {
  // Compared with later, so the test holds without AVX2 too.
  const bool has = HasAvx2();
  {
    VectorsOff off;
    EXPECT_FALSE(HasAvx2());
  }
  EXPECT_EQ(HasAvx2(), has);
  VectorsOff kept(false);
  EXPECT_EQ(HasAvx2(), has);
}

}  // namespace
}  // namespace tevra
