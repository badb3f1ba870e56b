// One call of an export with bad arguments: what it should return, the
// storage its arguments point into, and the guards around its outputs.
#ifndef VELM_TESTS_BAD_ARGUMENTS_CALL_H
#define VELM_TESTS_BAD_ARGUMENTS_CALL_H

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "velmskf/types.h"

namespace velm::testing {

class World;

// What a bad call must return. Exact codes where the check order fixes
// them; otherwise any defined failure, or any defined code at all (for a
// case that a sound library may also accept, such as a size query).
struct Expect {
  enum Kind { kExact, kAnyError, kAnyDefined };
  Kind kind = kAnyError;
  int64_t code = 0;
};
inline Expect Is(ULONG code) { return {Expect::kExact, static_cast<int64_t>(code)}; }
inline Expect Is(LONG status) { return {Expect::kExact, status}; }
inline Expect AnyError() { return {Expect::kAnyError, 0}; }
inline Expect AnyDefined() { return {Expect::kAnyDefined, 0}; }

// Which result codes an export may return: SKF result codes, or the legacy
// interface's signed statuses (0 or negative).
enum class Codes { kSkf, kLegacy };

// Returns "" when the result meets the expectation, else what is wrong.
std::string Judge(Codes codes, const Expect& expect, int64_t result);

// Storage for one call. Output buffers sit between canary bytes; the one
// variable-length output of a call is also checked beyond the room the
// call declared for it.
class Call {
 public:
  explicit Call(World& world) : world_(world) {}
  World& world() { return world_; }

  // A stable copy of bytes, for input pointers.
  uint8_t* Keep(const std::vector<uint8_t>& bytes);
  char* KeepText(const std::string& text);

  // A guarded output region of size bytes.
  uint8_t* Guarded(size_t size, bool variable);
  // The room declared for the variable-length output.
  void DeclareRoom(ULONG room) {
    room_ = room;
    has_room_ = true;
  }

  // "" when every guard is intact, else which bytes were written.
  std::string GuardFaults() const;

 private:
  struct Region {
    std::vector<uint8_t> bytes;
    size_t size;
    bool variable;
  };
  World& world_;
  std::deque<std::vector<uint8_t>> kept_;
  std::deque<Region> regions_;
  ULONG room_ = 0;
  bool has_room_ = false;
};

}  // namespace velm::testing

#endif  // VELM_TESTS_BAD_ARGUMENTS_CALL_H
