// cbitarray: a fixed-size set of bits in 32-bit words. Bits past numBits in
// the last word are kept clear, so counting can look at whole words.
#include <algorithm>
#include <bit>

#include "core.h"

namespace {

constexpr int kWordBits = 32;

int WordsFor(int bits) {
  return bits <= 0 ? 0 : (bits + kWordBits - 1) / kWordBits;
}

unsigned* NewWords(int bits) {
  const int n = WordsFor(bits);
  return n == 0 ? nullptr : new unsigned[static_cast<size_t>(n)]();
}

}  // namespace

cbitarray::cbitarray(int n) : numBits(0), words_(nullptr) {
  SetSize(n);
}

cbitarray::cbitarray(const cbitarray& o) : numBits(o.numBits), words_(NewWords(o.numBits)) {
  std::copy_n(o.words_, WordsFor(numBits), words_);
}

cbitarray& cbitarray::operator=(const cbitarray& o) {
  if (this == &o) return *this;
  unsigned* words = NewWords(o.numBits);
  std::copy_n(o.words_, WordsFor(o.numBits), words);
  delete[] words_;
  words_ = words;
  numBits = o.numBits;
  return *this;
}

cbitarray::~cbitarray() {
  delete[] words_;
}

void cbitarray::SetSize(int n) {
  if (n < 0) {
    MyAssertFailedLine("n >= 0", "Core/bitarray", __LINE__);
    n = 0;
  }
  delete[] words_;
  words_ = NewWords(n);
  numBits = n;
}

void cbitarray::Set(int i) {
  Set(i, 1);
}

void cbitarray::Set(int i, int value) {
  if (i < 0 || i >= numBits) {
    MyAssertFailedLine("i >= 0 && i < numBits", "Core/bitarray", __LINE__);
    return;
  }
  const unsigned mask = 1u << (i % kWordBits);
  unsigned& word = words_[i / kWordBits];
  word = value != 0 ? (word | mask) : (word & ~mask);
}

int cbitarray::operator[](int i) const {
  if (i < 0 || i >= numBits) {
    MyAssertFailedLine("i >= 0 && i < numBits", "Core/bitarray", __LINE__);
    return 0;
  }
  return static_cast<int>((words_[i / kWordBits] >> (i % kWordBits)) & 1u);
}

int cbitarray::NumBitsSet() const {
  int count = 0;
  // Mostly clear in practice (one bit per unused material among thousands).
  for (int w = 0; w < WordsFor(numBits); ++w) {
    if (words_[w] != 0) count += std::popcount(words_[w]);
  }
  return count;
}
