// A live token and one valid handle of every kind, so that a call can get
// one bad argument while every other argument is valid.
#ifndef VELM_TESTS_BAD_ARGUMENTS_WORLD_H
#define VELM_TESTS_BAD_ARGUMENTS_WORLD_H

#include <string>
#include <vector>

#include "tests/support/token_process.h"
#include "velmskf/velmskf.h"

namespace velm::testing {

enum class Kind { kDevice, kApplication, kContainer, kHash, kKey, kDecryptKey, kMac, kHmacKey, kHmac, kAgreement };

class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // "" when every handle was made, else the step that failed.
  const std::string& error() const { return error_; }

  HANDLE Live(Kind kind) const;
  // A handle of this kind made for the call and closed again.
  HANDLE Closed(Kind kind);
  // A live handle of another kind.
  HANDLE WrongKind(Kind kind) const;

  const std::string& port() const { return token_.socket_path(); }
  const std::string& cert_file() const { return cert_file_; }
  const std::string& key_file() const { return key_file_; }
  const std::string& out_file() const { return out_file_; }
  const ECCPUBLICKEYBLOB& sign_key() const { return sign_key_; }
  const RSAPUBLICKEYBLOB& rsa_key() const { return rsa_key_; }

 private:
  HANDLE Open(Kind kind);
  static void Close(Kind kind, HANDLE handle);
  void Require(ULONG result, const char* step);

  TokenDirectory dir_;
  TokenProcess token_{dir_, "tok"};
  HANDLE live_[10] = {};
  ECCPUBLICKEYBLOB sign_key_{};
  RSAPUBLICKEYBLOB rsa_key_{};
  std::string cert_file_;
  std::string key_file_;
  std::string out_file_;
  std::string error_;
};

}  // namespace velm::testing

#endif  // VELM_TESTS_BAD_ARGUMENTS_WORLD_H
