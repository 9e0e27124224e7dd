/*
 * Checks that the number objects order by value through compare, which returns -1, 0 or 1; float
 * zeros and NaN compare equal, and CDoubleAndIndex ignores its index.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "obj.h"

TEST(NumberObjects, CompareByValue) {
  CIntObj three(3), five(5), four(4), four2(4);
  EXPECT_EQ(three.compare(&five), -1);
  EXPECT_EQ(five.compare(&three), 1);
  EXPECT_EQ(four.compare(&four2), 0);
}

TEST(NumberObjects, FloatSignedZeroAndNaNCompareEqual) {
  CFloatObj negZero(-0.0f), zero(0.0f), nan(std::nanf("")), one(1.0f);
  EXPECT_EQ(negZero.compare(&zero), 0);
  EXPECT_EQ(nan.compare(&one), 0);
  EXPECT_EQ(one.compare(&nan), 0);
}

TEST(NumberObjects, DoubleAndIndexIgnoresIndex) {
  CDoubleAndIndex a(2.0, 7), b(2.0, 1), c(3.0, 0);
  EXPECT_EQ(a.compare(&b), 0);
  EXPECT_EQ(a.compare(&c), -1);
}
