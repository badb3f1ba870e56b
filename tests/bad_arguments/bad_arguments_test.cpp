// Every export called with bad arguments, one at a time, against a live
// token: each call returns a defined code (the fixed one where the check
// order fixes it) and writes nothing outside the room it was given.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "tests/bad_arguments/export_table.h"
#include "tests/support/export_list.h"

namespace velm::testing {
namespace {

TEST(ExportTableTest, NamesEveryExportAndNothingElse) {
  std::vector<std::string> exported = ReadExportList(VELM_EXPORTS_MAP);
  ASSERT_FALSE(exported.empty()) << "cannot read " << VELM_EXPORTS_MAP;
  std::set<std::string> listed;
  for (const Entry& entry : ExportTable()) {
    EXPECT_TRUE(listed.insert(entry.name).second) << entry.name << " has two entries";
  }
  for (const std::string& name : exported) {
    EXPECT_TRUE(listed.count(name)) << name << " is exported but has no entry in the bad-argument table";
  }
  std::set<std::string> exported_set(exported.begin(), exported.end());
  for (const std::string& name : listed) {
    EXPECT_TRUE(exported_set.count(name)) << name << " has an entry but is not exported";
  }
}

class BadArgumentsTest : public ::testing::TestWithParam<size_t> {};

TEST_P(BadArgumentsTest, DefinedCodesAndNoWritesOutsideTheOutputs) {
  const Entry& entry = ExportTable()[GetParam()];
  World world;
  ASSERT_EQ(world.error(), "");
  for (const Case& c : entry.cases) {
    Call call(world);
    int64_t result = c.run(call);
    std::string verdict = Judge(entry.codes, c.expect, result);
    EXPECT_EQ(verdict, "") << entry.name << ", " << c.label;
    EXPECT_EQ(call.GuardFaults(), "") << entry.name << ", " << c.label;
  }
}

std::string EntryName(const ::testing::TestParamInfo<size_t>& info) { return ExportTable()[info.param].name; }

INSTANTIATE_TEST_SUITE_P(Exports, BadArgumentsTest, ::testing::Range<size_t>(0, ExportTable().size()), EntryName);

}  // namespace
}  // namespace velm::testing
