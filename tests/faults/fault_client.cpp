// A client process for the fault tests, driven by its arguments. It talks
// to tokens only through the shared library's exported interface (except
// hold-lock, which takes the discovery lock the way the library does).
//
//   fault_client mixed TOKEN FILE ITERATIONS SEED
//       connect, open the application and run mixed commands; FILE is this
//       client's own file, written with a pattern of the iteration number.
//       Prints "last N" (the last iteration whose write succeeded, -1 for
//       none).
//   fault_client enum TOKEN ITERATIONS
//       SKF_EnumDev in a loop; each listing must be exactly TOKEN.
//   fault_client probe TOKEN
//       one listing, then connect and disconnect.
//   fault_client hold-lock
//       takes the lock "ex_sim" in the token directory, prints "held" and
//       waits to be killed.
//
// Any call that answers a code outside the set allowed for it prints
// "unexpected ..." and makes the exit status 1.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "tests/faults/client_protocol.h"
#include "velmskf/velmskf.h"

namespace {

using velm::testing::fault::FilePattern;
using velm::testing::fault::kApplication;
using velm::testing::fault::kFileSize;
using velm::testing::fault::kUserPin;
using velm::testing::fault::kWrongPin;

int unexpected = 0;

// Checks a call's code against the codes allowed for it; true for SAR_OK.
bool Allowed(const char* call, ULONG code, std::initializer_list<ULONG> allowed) {
  for (ULONG ok : allowed) {
    if (code == ok) return code == SAR_OK;
  }
  if (++unexpected <= 20) std::printf("unexpected %s 0x%08X\n", call, static_cast<unsigned>(code));
  return false;
}

std::vector<std::string> EnumDev() {
  ULONG size = 0;
  if (!Allowed("SKF_EnumDev size", SKF_EnumDev(TRUE, nullptr, &size), {SAR_OK})) return {};
  std::string list(size, '\0');
  if (!Allowed("SKF_EnumDev", SKF_EnumDev(TRUE, &list[0], &size), {SAR_OK})) return {};
  std::vector<std::string> names;
  for (const char* p = list.c_str(); *p != '\0'; p += std::strlen(p) + 1) names.emplace_back(p);
  return names;
}

void ExpectListing(const std::string& token) {
  std::vector<std::string> names = EnumDev();
  if (names != std::vector<std::string>{token} && ++unexpected <= 20) {
    std::printf("unexpected listing of %zu tokens\n", names.size());
  }
}

class MixedClient {
 public:
  MixedClient(std::string token, std::string file, uint32_t seed)
      : token_(std::move(token)), file_(std::move(file)), random_(seed) {}
  ~MixedClient() { Close(); }

  bool Open() {
    if (!Allowed("SKF_ConnectDev", SKF_ConnectDev(&token_[0], &dev_), {SAR_OK})) return false;
    std::string name = kApplication;
    return Allowed("SKF_OpenApplication", SKF_OpenApplication(dev_, &name[0], &app_), {SAR_OK});
  }

  void Close() {
    if (app_ != nullptr) Allowed("SKF_CloseApplication", SKF_CloseApplication(app_), {SAR_OK});
    if (dev_ != nullptr) Allowed("SKF_DisConnectDev", SKF_DisConnectDev(dev_), {SAR_OK});
    app_ = nullptr;
    dev_ = nullptr;
  }

  void Step(int iteration) {
    switch (std::uniform_int_distribution<int>(0, 7)(random_)) {
      case 0: VerifyWrongThenRight(); break;
      case 1: Allowed("SKF_VerifyPIN", Verify(kUserPin), {SAR_OK}); break;
      case 2: Random(); break;
      case 3: ExpectListing(token_); break;
      case 4: DeviceInfo(); break;
      case 5: Reconnect(); break;
      default: WriteAndRead(iteration); break;
    }
  }

  // Ends on a right PIN, so that the retry counter is full once every
  // client has ended.
  void Finish() { Allowed("SKF_VerifyPIN", Verify(kUserPin), {SAR_OK}); }

  int last_written() const { return last_written_; }

 private:
  ULONG Verify(const char* pin) {
    std::string text = pin;
    ULONG retries = 0;
    return SKF_VerifyPIN(app_, USER_TYPE, &text[0], &retries);
  }

  // At most one wrong PIN per client is outstanding: four clients never
  // block the PIN.
  void VerifyWrongThenRight() {
    Allowed("SKF_VerifyPIN wrong", Verify(kWrongPin), {SAR_PIN_INCORRECT});
    Allowed("SKF_VerifyPIN", Verify(kUserPin), {SAR_OK});
  }

  void Random() {
    BYTE bytes[32];
    Allowed("SKF_GenRandom", SKF_GenRandom(dev_, bytes, sizeof(bytes)), {SAR_OK});
  }

  void DeviceInfo() {
    DEVINFO info;
    Allowed("SKF_GetDevInfo", SKF_GetDevInfo(dev_, &info), {SAR_OK});
    ULONG max = 0, remaining = 0;
    BOOL is_default = FALSE;
    if (Allowed("SKF_GetPINInfo", SKF_GetPINInfo(app_, USER_TYPE, &max, &remaining, &is_default), {SAR_OK}) &&
        (max != 6 || remaining < 1 || remaining > 6) && ++unexpected <= 20) {
      std::printf("unexpected PIN counter %u of %u\n", static_cast<unsigned>(remaining), static_cast<unsigned>(max));
    }
  }

  void Reconnect() {
    Close();
    Open();
  }

  // The file's write right is the user's: another client's wrong PIN logs
  // the user out, and the write is refused whole (one chunk).
  void WriteAndRead(int iteration) {
    std::vector<BYTE> data = FilePattern(iteration);
    ULONG code = SKF_WriteFile(app_, &file_[0], 0, data.data(), static_cast<ULONG>(data.size()));
    if (!Allowed("SKF_WriteFile", code, {SAR_OK, SAR_USER_NOT_LOGGED_IN})) return;
    last_written_ = iteration;
    std::vector<BYTE> back(kFileSize);
    ULONG size = kFileSize;
    if (Allowed("SKF_ReadFile", SKF_ReadFile(app_, &file_[0], 0, kFileSize, back.data(), &size), {SAR_OK}) &&
        (size != kFileSize || back != data) && ++unexpected <= 20) {
      std::printf("unexpected contents of %s after a write\n", file_.c_str());
    }
  }

  std::string token_;
  std::string file_;
  std::mt19937 random_;
  DEVHANDLE dev_ = nullptr;
  HAPPLICATION app_ = nullptr;
  int last_written_ = -1;
};

int RunMixed(const std::string& token, const std::string& file, int iterations, uint32_t seed) {
  MixedClient client(token, file, seed);
  if (client.Open()) {
    for (int i = 0; i < iterations; ++i) client.Step(i);
    client.Finish();
  }
  client.Close();
  std::printf("last %d\n", client.last_written());
  return unexpected == 0 ? 0 : 1;
}

int RunEnum(const std::string& token, int iterations) {
  for (int i = 0; i < iterations; ++i) ExpectListing(token);
  return unexpected == 0 ? 0 : 1;
}

int RunProbe(std::string token) {
  ExpectListing(token);
  DEVHANDLE dev = nullptr;
  if (Allowed("SKF_ConnectDev", SKF_ConnectDev(&token[0], &dev), {SAR_OK})) {
    Allowed("SKF_DisConnectDev", SKF_DisConnectDev(dev), {SAR_OK});
  }
  return unexpected == 0 ? 0 : 1;
}

int HoldLock() {
  const char* dir = std::getenv("VELMSKF_TOKEN_DIR");
  if (dir == nullptr) return 2;
  std::string path = std::string(dir) + "/ex_sim";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0 || flock(fd, LOCK_EX) != 0) return 2;
  std::printf("held\n");
  std::fflush(stdout);
  for (;;) pause();
}

int Usage() {
  std::fprintf(stderr,
               "Usage: fault_client mixed TOKEN FILE ITERATIONS SEED | enum TOKEN ITERATIONS | probe TOKEN | "
               "hold-lock\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  int code = 2;
  if (args.size() == 5 && args[0] == "mixed") {
    code = RunMixed(args[1], args[2], std::atoi(args[3].c_str()), static_cast<uint32_t>(std::strtoul(args[4].c_str(), nullptr, 10)));
  } else if (args.size() == 3 && args[0] == "enum") {
    code = RunEnum(args[1], std::atoi(args[2].c_str()));
  } else if (args.size() == 2 && args[0] == "probe") {
    code = RunProbe(args[1]);
  } else if (args.size() == 1 && args[0] == "hold-lock") {
    code = HoldLock();
  } else {
    return Usage();
  }
  std::fflush(stdout);
  return code;
}
