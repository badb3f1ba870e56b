// Bulk SM4 through the token, and what a change costs the token (its
// durable write) against a command that changes nothing.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_tokens.h"

namespace velm::bench {
namespace {

void BM_Sm4EncryptUpdate64K(benchmark::State& state) {
  BenchSession session;
  BYTE key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  HANDLE handle = nullptr;
  if (SKF_SetSymmKey(session.device, key, SGD_SM4_CBC, &handle) != SAR_OK) {
    state.SkipWithError("SKF_SetSymmKey");
    return;
  }
  BLOCKCIPHERPARAM param{};
  param.IVLen = 16;
  SKF_EncryptInit(handle, param);
  std::vector<BYTE> data(64 * 1024, 0x5a), out(data.size());
  for (auto _ : state) {
    ULONG length = static_cast<ULONG>(out.size());
    if (SKF_EncryptUpdate(handle, data.data(), static_cast<ULONG>(data.size()), out.data(), &length) != SAR_OK) {
      state.SkipWithError("SKF_EncryptUpdate");
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
  SKF_CloseHandle(handle);
}
BENCHMARK(BM_Sm4EncryptUpdate64K)->Unit(benchmark::kMillisecond);

// A wrong administrator PIN costs a key derivation (the token judges a PIN
// by unwrapping its token key) and a retry, which the token writes durably
// before it answers; the right PIN then restores the count (another write).
void BM_WrongPin(benchmark::State& state) {
  BenchSession session;
  ULONG retries = 0;
  for (auto _ : state) {
    SKF_VerifyPIN(session.application, ADMIN_TYPE, const_cast<char*>("00000000"), &retries);
    state.PauseTiming();
    SKF_VerifyPIN(session.application, ADMIN_TYPE, const_cast<char*>("40967215"), &retries);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_WrongPin);

void BM_PinInfo(benchmark::State& state) {
  BenchSession session;
  ULONG max = 0, remaining = 0;
  BOOL is_default = FALSE;
  for (auto _ : state) SKF_GetPINInfo(session.application, ADMIN_TYPE, &max, &remaining, &is_default);
}
BENCHMARK(BM_PinInfo);

}  // namespace
}  // namespace velm::bench
