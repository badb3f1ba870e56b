#include "bench/bench_tokens.h"

#include <cstdio>
#include <cstdlib>

namespace velm::bench {
namespace {

void Require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "benchmark set-up failed: %s\n", what);
    std::abort();
  }
}

}  // namespace

BenchTokens& BenchTokens::Get() {
  static BenchTokens* tokens = new BenchTokens;  // lives until the process ends
  return *tokens;
}

const std::vector<std::unique_ptr<testing::TokenProcess>>& BenchTokens::Ensure(size_t count) {
  while (tokens_.size() < count) {
    char name[32];
    std::snprintf(name, sizeof(name), "bench%02zu", tokens_.size());
    // The token's own PIN protection: a benchmark measures what users get.
    tokens_.push_back(std::make_unique<testing::TokenProcess>(directory_, name, std::vector<std::string>{"--init"},
                                                              std::string(), testing::PinKdf::kReal));
    Require(tokens_.back()->running(), "velm-tokend did not start");
  }
  return tokens_;
}

BenchSession::BenchSession() {
  path = BenchTokens::Get().Ensure(1)[0]->socket_path();
  Require(SKF_ConnectDev(const_cast<char*>(path.c_str()), &device) == SAR_OK, "SKF_ConnectDev");
  Require(SKF_OpenApplication(device, const_cast<char*>("VelmApplication"), &application) == SAR_OK,
          "SKF_OpenApplication");
  ULONG retries = 0;
  Require(SKF_VerifyPIN(application, USER_TYPE, const_cast<char*>("947"), &retries) == SAR_OK, "SKF_VerifyPIN");
}

BenchSession::~BenchSession() {
  if (application != nullptr) SKF_CloseApplication(application);
  if (device != nullptr) SKF_DisConnectDev(device);
}

}  // namespace velm::bench
