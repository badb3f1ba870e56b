#include <algorithm>

#include "fuzz/answers/fuzz_answers.h"

namespace velm::fuzz {
namespace {

constexpr size_t kMaxAnswer = 255;  // what one length byte can say

}  // namespace

std::vector<uint8_t> FuzzInput::Answer(const std::vector<uint8_t>& frame) {
  if (record_ != nullptr) {
    // The replay will see no more than a length byte can carry: so does the library now.
    std::vector<uint8_t> answer = token_ ? token_(frame) : std::vector<uint8_t>();
    answer.resize(std::min(answer.size(), kMaxAnswer));
    record_->push_back(static_cast<uint8_t>(answer.size()));
    record_->insert(record_->end(), answer.begin(), answer.end());
    return answer;
  }
  if (pos_ >= size_) return {};
  size_t length = data_[pos_++];
  length = std::min(length, size_ - pos_);
  std::vector<uint8_t> answer(data_ + pos_, data_ + pos_ + length);
  pos_ += length;
  return answer;
}

uint32_t FuzzInput::NextU32() {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | NextU8();
  return v;
}

uint8_t FuzzInput::NextU8() {
  if (record_ != nullptr) {
    uint8_t value = pos_ < values_.size() ? values_[pos_] : 0;
    ++pos_;
    record_->push_back(value);
    return value;
  }
  return pos_ < size_ ? data_[pos_++] : 0;
}

}  // namespace velm::fuzz
