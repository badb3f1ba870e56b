#include "tests/bad_arguments/call.h"

#include <cstdio>

namespace velm::testing {
namespace {

constexpr size_t kCanary = 32;
constexpr uint8_t kFill = 0xA5;

bool IsSkfCode(int64_t result) {
  uint32_t code = static_cast<uint32_t>(result);
  return code == SAR_OK || (code >= SAR_FAIL && code <= SAR_REACH_MAX_CONTAINER_COUNT) ||
         (code >= VELMSKF_SAR_DEVICE_110 && code <= VELMSKF_SAR_DEVICE_116);
}

std::string Hex(int64_t value, Codes codes) {
  char text[32];
  if (codes == Codes::kSkf) {
    std::snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(value));
  } else {
    std::snprintf(text, sizeof(text), "%lld", static_cast<long long>(value));
  }
  return text;
}

}  // namespace

std::string Judge(Codes codes, const Expect& expect, int64_t result) {
  if (codes == Codes::kSkf)
    result = static_cast<uint32_t>(result);
  else
    result = static_cast<int32_t>(result);
  bool defined = codes == Codes::kSkf ? IsSkfCode(result) : result <= 0;
  if (!defined) return "returned the undefined code " + Hex(result, codes);
  switch (expect.kind) {
    case Expect::kExact:
      if (result != expect.code) return "returned " + Hex(result, codes) + ", expected " + Hex(expect.code, codes);
      return "";
    case Expect::kAnyError:
      if (result == 0) return "accepted the bad argument (returned success)";
      return "";
    case Expect::kAnyDefined:
      return "";
  }
  return "bad expectation";
}

uint8_t* Call::Keep(const std::vector<uint8_t>& bytes) {
  kept_.push_back(bytes);
  if (kept_.back().empty()) kept_.back().push_back(0);  // a valid pointer even for no bytes
  return kept_.back().data();
}

char* Call::KeepText(const std::string& text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  return reinterpret_cast<char*>(Keep(bytes));
}

uint8_t* Call::Guarded(size_t size, bool variable) {
  regions_.push_back(Region{std::vector<uint8_t>(kCanary + size + kCanary, kFill), size, variable});
  return regions_.back().bytes.data() + kCanary;
}

std::string Call::GuardFaults() const {
  for (const Region& region : regions_) {
    size_t limit = region.size;
    if (region.variable && has_room_ && room_ < limit) limit = room_;
    for (size_t i = 0; i < region.bytes.size(); ++i) {
      bool inside = i >= kCanary && i < kCanary + limit;
      if (!inside && region.bytes[i] != kFill) {
        long offset = static_cast<long>(i) - static_cast<long>(kCanary);
        return "wrote at offset " + std::to_string(offset) + " of a " + std::to_string(region.size) +
               "-byte output with room for " + std::to_string(limit);
      }
    }
  }
  return "";
}

}  // namespace velm::testing
