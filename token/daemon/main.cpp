// velm-tokend: one process is one software token with one state file.
#include <openssl/rand.h>

#include <signal.h>

#include <cstdio>
#include <string>

#include "common/token_dir.h"
#include "token/commands/engine.h"
#include "token/daemon/options.h"
#include "token/daemon/server.h"
#include "token/state/initial_state.h"
#include "token/state/state_store.h"

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "velm-tokend: %s\n", message.c_str());
  return 1;
}

velm::token::Identity IdentityFromOptions(const velm::token::Options& options) {
  velm::token::Identity identity;
  identity.vendor = options.vendor;
  identity.product = options.product;
  identity.id_version = options.id_version;
  identity.report_length = options.report_length;
  if (options.have_serial) {
    identity.serial = options.serial;
  } else {
    RAND_bytes(identity.serial.data(), static_cast<int>(identity.serial.size()));
  }
  return identity;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velm::token;
  signal(SIGPIPE, SIG_IGN);  // a reader that went away must not end the token
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, &options, &error)) {
    std::fprintf(stderr, "velm-tokend: %s\n\n%s", error.c_str(), kUsage);
    return 2;
  }
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  std::string directory = options.directory;
  if (directory.empty() && !velm::ResolveTokenDirectory(&directory, &error)) return Fail(error);
  if (!velm::EnsureTokenDirectory(directory, &error)) return Fail(error);

  uint32_t pin_kdf_iterations = options.test_only_fast_pin_kdf ? kTestOnlyPinKdfIterations : kPinKdfIterations;
  StateStore store(pin_kdf_iterations);
  TokenState initial;
  if (options.init) {
    InitialSecrets secrets;
    if (!InitialSecretsFromEnvironment(&secrets, &error)) return Fail(error);
    initial = MakeInitialState(IdentityFromOptions(options), secrets, pin_kdf_iterations);
    const Application& app = initial.applications[0];
    if (!app.admin.wrap.present() || !app.user.wrap.present()) return Fail("cannot make the token key of a new token");
  }
  bool converted = false;
  if (!store.Open(options.state_file, options.init ? &initial : nullptr, &error, &converted)) return Fail(error);
  initial = TokenState();

  // SIGTERM and SIGINT stay pending until the server's loop takes them (and
  // removes the socket), even when they come right after the ready line.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  sigprocmask(SIG_BLOCK, &stop_signals, nullptr);

  Engine engine(store);
  Server server(engine);
  std::string socket_path = directory + "/" + options.name;
  if (!server.Listen(socket_path, &error)) return Fail(error);
  std::printf("velm-tokend: token \"%s\" ready at %s\n", options.name.c_str(), socket_path.c_str());
  std::fflush(stdout);
  // Notes come after the ready line, which starters wait for as the first.
  if (options.test_only_fast_pin_kdf) {
    std::fprintf(stderr, "velm-tokend: test-only PIN protection: this token's PINs and keys are not safe at rest\n");
  }
  if (converted) {
    std::fprintf(stderr, "velm-tokend: %s converted to state format 2: its PINs and keys are now kept encrypted\n",
                 options.state_file.c_str());
  }
  if (!server.Run(&error)) return Fail(error);
  return 0;
}
