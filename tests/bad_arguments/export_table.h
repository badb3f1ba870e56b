// The table of every export with its bad-argument calls.
#ifndef VELM_TESTS_BAD_ARGUMENTS_EXPORT_TABLE_H
#define VELM_TESTS_BAD_ARGUMENTS_EXPORT_TABLE_H

#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "tests/bad_arguments/arguments.h"

namespace velm::testing {

struct Case {
  std::string label;
  Expect expect;
  std::function<int64_t(Call&)> run;
};

struct Entry {
  std::string name;
  Codes codes;
  std::vector<Case> cases;
};

// Every export of the library, in the order of the export list.
const std::vector<Entry>& ExportTable();

namespace detail {

template <typename R, typename... P, typename Args, size_t... J>
int64_t Invoke(R (*fn)(P...), const Args& args, Call& call, size_t bad, int probe, std::index_sequence<J...>) {
  // Braced initialisation makes the arguments in order.
  std::tuple<P...> values{static_cast<P>(std::get<J>(args).Make(call, J == bad ? probe : -1))...};
  return static_cast<int64_t>(std::apply(fn, values));
}

template <typename R, typename... P, typename Args, size_t... J>
void AddCases(Entry& entry, R (*fn)(P...), const Args& args, std::index_sequence<J...> seq) {
  auto add = [&](size_t index, const std::vector<Probe>& probes) {
    for (size_t k = 0; k < probes.size(); ++k) {
      int probe = static_cast<int>(k);
      entry.cases.push_back(
          {"argument " + std::to_string(index + 1) + ", " + probes[k].label, probes[k].expect,
           [fn, args, index, probe, seq](Call& call) { return Invoke(fn, args, call, index, probe, seq); }});
    }
  };
  (void)add;  // unused by exports without arguments
  (add(J, std::get<J>(args).Probes()), ...);
}

}  // namespace detail

template <typename R, typename... P, typename... A>
Entry Export(const char* name, R (*fn)(P...), A... args) {
  static_assert(sizeof...(P) == sizeof...(A), "one argument kind per parameter");
  Entry entry{name, std::is_same<R, LONG>::value ? Codes::kLegacy : Codes::kSkf, {}};
  detail::AddCases(entry, fn, std::make_tuple(args...), std::index_sequence_for<A...>{});
  if constexpr (sizeof...(A) == 0) {
    entry.cases.push_back({"no arguments", Is(ULONG{SAR_OK}), [fn](Call&) { return static_cast<int64_t>(fn()); }});
  }
  return entry;
}

}  // namespace velm::testing

#endif  // VELM_TESTS_BAD_ARGUMENTS_EXPORT_TABLE_H
