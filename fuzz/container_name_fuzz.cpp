// ParseContainerName fed arbitrary names, judged against the C library: a
// name is "Container" and a number as strtoull reads it in base 10 (blanks
// and a sign first, nothing after), taken modulo 2^32, below 3. Numbers
// too large for strtoull are only held to the slot range.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "skf/keys/container_context.h"

namespace {

constexpr char kPrefix[] = "Container";
constexpr size_t kPrefixLength = sizeof(kPrefix) - 1;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// What the C library makes of the name: false with *exact false when it
// cannot tell (the number does not fit 64 bits).
bool ReferenceSlot(const char* name, uint8_t* slot, bool* exact) {
  *exact = true;
  if (std::strncmp(name, kPrefix, kPrefixLength) != 0) return false;
  const char* number = name + kPrefixLength;
  const char* p = number;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  if (*p == '+' || *p == '-') ++p;
  if (!IsDigit(*p)) return false;  // strtoull would read no number
  char* end = nullptr;
  errno = 0;
  unsigned long long value = std::strtoull(number, &end, 10);
  if (errno == ERANGE) {
    *exact = false;
    return false;
  }
  const uint32_t wrapped = static_cast<uint32_t>(value);
  if (*end != '\0' || wrapped >= 3) return false;
  *slot = static_cast<uint8_t>(wrapped);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name(reinterpret_cast<const char*>(data), size);  // ends at a NUL inside, as C text does
  uint8_t slot = 0xff;
  const bool parsed = velm::skf::ParseContainerName(name.c_str(), &slot);
  if (parsed && slot >= 3) __builtin_trap();
  uint8_t expected = 0xff;
  bool exact = true;
  const bool accepted = ReferenceSlot(name.c_str(), &expected, &exact);
  if (exact && (parsed != accepted || (parsed && slot != expected))) __builtin_trap();
  return 0;
}
