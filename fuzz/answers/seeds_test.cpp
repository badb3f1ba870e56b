// The answers fuzzer reaches everything it should: every export that can
// reach a token is called by an exerciser, and for every family a seed gets
// its handles open so that its exerciser runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/answers/fuzz_answers.h"
#include "tests/support/export_list.h"

namespace velm::fuzz {
namespace {

// Exports that never reach a token: the file-based software crypto.
const std::set<std::string> kNeverReachTheToken = {"SoftwareAesEncrypt", "SoftwareAesDecrypt",
                                                   "SoftwareSignByPrivateKeyFile",
                                                   "SoftwareVerifySignByCertificateFile"};

std::string ExerciserSources() {
  std::stringstream text;
  for (const auto& entry : std::filesystem::directory_iterator(VELM_EXERCISERS)) {
    if (entry.path().extension() != ".cpp") continue;
    std::ifstream in(entry.path());
    text << in.rdbuf();
  }
  return text.str();
}

TEST(TokenAnswersFuzzer, EveryExportThatReachesATokenIsExercised) {
  const std::vector<std::string> exports = testing::ReadExportList(VELM_EXPORT_LIST);
  ASSERT_FALSE(exports.empty());
  const std::string sources = ExerciserSources();
  for (const std::string& name : exports) {
    if (kNeverReachTheToken.count(name) != 0) continue;
    EXPECT_NE(sources.find(name + "("), std::string::npos) << name << " is called by no exerciser";
  }
}

TEST(TokenAnswersFuzzer, SeedsOpenTheHandlesOfEveryFamily) {
  std::vector<bool> exercised(Families().size(), false);
  for (const auto& entry : std::filesystem::directory_iterator(VELM_ANSWER_SEEDS)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<uint8_t> seed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    FuzzInput input(seed.data(), seed.size());
    Outcome outcome = RunInput(input);
    if (outcome.exercised) exercised[outcome.family] = true;
  }
  for (size_t family = 0; family < Families().size(); ++family) {
    EXPECT_TRUE(exercised[family]) << "no seed runs the family " << Families()[family].name;
  }
}

}  // namespace
}  // namespace velm::fuzz
