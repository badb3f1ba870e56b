// The library's export list (skf/exports.map), read by the tests that must
// cover every export.
#ifndef VELM_TESTS_SUPPORT_EXPORT_LIST_H
#define VELM_TESTS_SUPPORT_EXPORT_LIST_H

#include <string>
#include <vector>

namespace velm::testing {

// The names of the global section, in file order; empty when the file
// cannot be read.
std::vector<std::string> ReadExportList(const std::string& path);

}  // namespace velm::testing

#endif  // VELM_TESTS_SUPPORT_EXPORT_LIST_H
