// Failed-check reporting, cbitarray, and Array with the host's allocator.
#include <cstdint>
#include <cstddef>
#include <string>

#include <gtest/gtest.h>

#include "core_quiet.h"

#include "core_host.h"

namespace {


using CoreAssert = CoreQuiet;

// Checks the containers through what they report as well as through what they return. Each suite
// is an alias of the CoreQuiet fixture, whose Reports() gives the number of failed checks recorded
// so far, and a failed check is recorded without stopping the test. The array tests also watch a
// running total of allocated bytes, always as a difference from a value taken at the start of the
// test.
TEST_F(CoreAssert, PrintsOneLineAndRecordsTheReport) {
  core::SetAssertPrinting(true);
  testing::internal::CaptureStderr();
  MyAssertFailedLine("x %s %n", "file%d.cpp", 42);  // must not be taken as a format
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed, "Assertion failed: x %s %n, file file%d.cpp, line 42\n");

  const auto records = core::GetAsserts();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].expression, "x %s %n");
  EXPECT_EQ(records[0].source, "file%d.cpp");
  EXPECT_EQ(records[0].line, 42);
}

TEST_F(CoreAssert, SilencedReportsAreStillRecordedInOrder) {
  testing::internal::CaptureStderr();
  MyAssertFailedLine("first", "a", 1);
  // A check that holds leaves no record, so only the next one becomes the second report.
  array_assert(1);
  array_assert(0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  const auto records = core::GetAsserts();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].expression, "first");
  EXPECT_EQ(records[1].expression, "array_assert");
  core::ClearAsserts();
  EXPECT_EQ(Reports(), 0u);
}

using CoreBits = CoreQuiet;

TEST_F(CoreBits, StartsClearAndSetsClearsAndCountsAcrossWords) {
  cbitarray bits(70);
  EXPECT_EQ(bits.numBits, 70);
  EXPECT_EQ(bits.NumBitsSet(), 0);
  for (int i : {0, 31, 32, 69}) bits.Set(i);
  bits.Set(5, 1);
  // Bits 31 and 32 lie on either side of a 32-bit boundary, so clearing one must leave the other
  // set.
  bits.Set(31, 0);
  EXPECT_EQ(bits.NumBitsSet(), 4);
  for (int i = 0; i < 70; ++i) {
    const bool want = i == 0 || i == 5 || i == 32 || i == 69;
    EXPECT_EQ(bits[i], want ? 1 : 0) << i;
  }
  // Bits 0, 5 and 32 would still fit in 40, so a count of 0 shows that SetSize clears and does not
  // merely cut off.
  bits.SetSize(40);
  EXPECT_EQ(bits.numBits, 40);
  EXPECT_EQ(bits.NumBitsSet(), 0);
  EXPECT_EQ(Reports(), 0u);
}

TEST_F(CoreBits, OutOfRangeIsReportedAndIgnored) {
  cbitarray bits(8);
  bits.Set(8);
  bits.Set(-1, 1);
  EXPECT_EQ(bits[8], 0);
  EXPECT_EQ(bits[-3], 0);
  EXPECT_EQ(bits.NumBitsSet(), 0);
  // Two writes and two reads out of range make one report each.
  EXPECT_EQ(Reports(), 4u);
  cbitarray empty;
  EXPECT_EQ(empty.numBits, 0);
  EXPECT_EQ(empty[0], 0);
}

TEST_F(CoreBits, CopiesAreIndependent) {
  cbitarray a(33);
  a.Set(32);
  cbitarray b(a);
  cbitarray c(2);
  // The target held 2 bits, so assignment has to take over the size as well as the bits.
  c = a;
  c = c;  // self-assignment keeps the bits
  // Changing the source after copying would show up in b and c if they shared its storage.
  a.Set(0);
  EXPECT_EQ(a.NumBitsSet(), 2);
  EXPECT_EQ(b.NumBitsSet(), 1);
  EXPECT_EQ(c.numBits, 33);
  EXPECT_EQ(c[32], 1);
  EXPECT_EQ(c[0], 0);
}

using CoreArray = CoreQuiet;

TEST_F(CoreArray, GrowsTo16ThenDoublesKeepingOrderAndReturnsItsBytes) {
  const long before = core::ArrayBytesOutstanding();
  Array<int> a;
  struct Step {
    int count;
    int capacity;
  };
  int next = 0;
  // Counts 16 and 17 show that a full array grows only on the next append. The byte total equals
  // the current block alone, so the outgrown blocks must have been given back.
  for (const Step step : {Step{1, 16}, Step{16, 16}, Step{17, 32}, Step{33, 64}}) {
    while (next < step.count) a.Append(next++ * 3);
    EXPECT_EQ(a.Count(), step.count);
    EXPECT_EQ(a.capacity, step.capacity);
    EXPECT_EQ(core::ArrayBytesOutstanding() - before,
              static_cast<long>(sizeof(int)) * step.capacity);
  }
  for (int i = 0; i < a.Count(); ++i) EXPECT_EQ(a[i], i * 3);
  a.Free();
  EXPECT_EQ(a.data, nullptr);
  EXPECT_EQ(a.Count(), 0);
  EXPECT_EQ(core::ArrayBytesOutstanding(), before);
  EXPECT_EQ(Reports(), 0u);
}

TEST_F(CoreArray, IndexOutOfRangeIsReported) {
  Array<int> a;
  a.Append(7);
  // The const reference picks the reading operator for a const array.
  const Array<int>& view = a;
  EXPECT_EQ(view[0], 7);
  EXPECT_EQ(Reports(), 0u);
  (void)a[1];  // still inside the capacity, so reading is safe; the check fires
  EXPECT_EQ(Reports(), 1u);
  a.Free();
}

TEST_F(CoreArray, HostBlocksAreAlignedAndNullIsIgnored) {
  const long before = core::ArrayBytesOutstanding();
  void* p = array_new(3);
  void* q = array_new(0);
  ASSERT_NE(p, nullptr);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t), 0u);
  // The total goes by the bytes asked for, 3 + 0, without any rounding for alignment.
  EXPECT_EQ(core::ArrayBytesOutstanding() - before, 3);
  array_delete(p);
  array_delete(q);
  array_delete(nullptr);
  EXPECT_EQ(core::ArrayBytesOutstanding(), before);
}

}  // namespace
