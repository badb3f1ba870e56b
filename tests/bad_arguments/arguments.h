// The kinds of argument an export takes, each with its valid value and its
// bad values ("probes"). An export's entry lists its arguments; the engine
// calls it once per probe, with that one argument bad and the others valid.
#ifndef VELM_TESTS_BAD_ARGUMENTS_ARGUMENTS_H
#define VELM_TESTS_BAD_ARGUMENTS_ARGUMENTS_H

#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "tests/bad_arguments/call.h"
#include "tests/bad_arguments/world.h"

namespace velm::testing {

using Bytes = std::vector<uint8_t>;

struct Probe {
  std::string label;
  Expect expect;
};

// A plain value with bad alternatives (algorithm ids, lengths, slots...).
template <typename T>
struct Value {
  using Type = T;
  struct Bad {
    T value;
    std::string label;
    Expect expect;
  };
  T valid;
  std::vector<Bad> bad = {};
  // A length that also declares the room of the call's variable output.
  bool is_room = false;

  std::vector<Probe> Probes() const {
    std::vector<Probe> probes;
    for (const Bad& b : bad) probes.push_back({b.label, b.expect});
    return probes;
  }
  T Make(Call& call, int probe) const {
    T value = probe < 0 ? valid : bad[probe].value;
    if constexpr (std::is_integral_v<T>) {
      if (is_room) call.DeclareRoom(static_cast<ULONG>(value));
    }
    return value;
  }
};
using Num = Value<ULONG>;

inline Num Length(ULONG valid, std::vector<Num::Bad> bad) { return Num{valid, std::move(bad)}; }
// A length given by value that is the room of the output buffer.
inline Num Room(ULONG valid, std::vector<Num::Bad> bad) { return Num{valid, std::move(bad), true}; }

// A handle of one kind: null, closed and of another kind are bad.
struct Handle {
  using Type = HANDLE;
  Kind kind;
  Expect expect = Is(SAR_INVALIDHANDLEERR);

  std::vector<Probe> Probes() const {
    return {{"null handle", expect}, {"closed handle", expect}, {"wrong-kind handle", expect}};
  }
  HANDLE Make(Call& call, int probe) const {
    switch (probe) {
      case 0:
        return nullptr;
      case 1:
        return call.world().Closed(kind);
      case 2:
        return call.world().WrongKind(kind);
      default:
        return call.world().Live(kind);
    }
  }
};

// An input string: null and the listed texts are bad.
struct String {
  using Type = char*;
  std::function<std::string(World&)> valid;
  Expect null_expect;
  std::vector<std::pair<std::string, Expect>> bad = {};

  std::vector<Probe> Probes() const {
    std::vector<Probe> probes{{"null string", null_expect}};
    for (const auto& b : bad)
      probes.push_back({"string of " + std::to_string(b.first.size()) + " characters", b.second});
    return probes;
  }
  char* Make(Call& call, int probe) const {
    if (probe == 0) return nullptr;
    return call.KeepText(probe < 0 ? valid(call.world()) : bad[probe - 1].first);
  }
};
inline String Str(std::string text, Expect null_expect, std::vector<std::pair<std::string, Expect>> bad = {}) {
  return String{[text](World&) { return text; }, null_expect, std::move(bad)};
}
inline std::string Chars(size_t count) { return std::string(count, 'a'); }

// An input buffer or structure; null is bad, and so is each listed
// variation of its bytes.
template <typename T = BYTE>
struct Input {
  using Type = T*;
  struct Variation {
    std::string label;
    std::function<void(Bytes&)> change;
    Expect expect;
  };
  std::function<Bytes(World&)> valid;
  Expect null_expect;
  std::vector<Variation> bad = {};

  std::vector<Probe> Probes() const {
    std::vector<Probe> probes{{"null input", null_expect}};
    for (const Variation& v : bad) probes.push_back({v.label, v.expect});
    return probes;
  }
  T* Make(Call& call, int probe) const {
    if (probe == 0) return nullptr;
    Bytes bytes = valid(call.world());
    if (probe > 0) bad[probe - 1].change(bytes);
    return reinterpret_cast<T*>(call.Keep(bytes));
  }
};
inline Input<> In(size_t size, Expect null_expect) {
  return Input<>{[size](World&) { return Bytes(size, 0x5A); }, null_expect};
}
template <typename T>
Bytes BytesOf(const T& value) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
  return Bytes(p, p + sizeof(T));
}

// An output buffer or structure of size bytes in a guarded region; null
// is bad unless the function takes it as a size query.
template <typename T = BYTE>
struct Output {
  using Type = T*;
  size_t size;
  Expect null_expect;
  bool variable = false;  // its room comes from another argument

  std::vector<Probe> Probes() const { return {{"null output", null_expect}}; }
  T* Make(Call& call, int probe) const {
    if (probe == 0) return nullptr;
    return reinterpret_cast<T*>(call.Guarded(size, variable));
  }
};
template <typename T>
Output<T> Out(Expect null_expect) {
  return Output<T>{sizeof(T), null_expect};
}
// The variable-length output buffer of a call, with room for size bytes.
inline Output<> Buffer(size_t size, Expect null_expect) { return Output<>{size, null_expect, true}; }
template <typename T>
Output<T> BufferOf(size_t size, Expect null_expect) {
  return Output<T>{size, null_expect, true};
}

// The in/out length of the variable-length output: null is bad, and so is
// each listed room smaller than needed.
struct RoomPointer {
  using Type = ULONG*;
  ULONG valid;
  Expect null_expect;
  std::vector<Num::Bad> bad = {};

  std::vector<Probe> Probes() const {
    std::vector<Probe> probes{{"null length pointer", null_expect}};
    for (const Num::Bad& b : bad) probes.push_back({b.label, b.expect});
    return probes;
  }
  ULONG* Make(Call& call, int probe) const {
    if (probe == 0) return nullptr;
    ULONG room = probe < 0 ? valid : bad[probe - 1].value;
    call.DeclareRoom(room);
    ULONG* pointer = reinterpret_cast<ULONG*>(call.Guarded(sizeof(ULONG), false));
    std::memcpy(pointer, &room, sizeof(room));
    return pointer;
  }
};
inline RoomPointer RoomPtr(ULONG valid, Expect null_expect, std::vector<Num::Bad> bad = {}) {
  return RoomPointer{valid, null_expect, std::move(bad)};
}

}  // namespace velm::testing

#endif  // VELM_TESTS_BAD_ARGUMENTS_ARGUMENTS_H
