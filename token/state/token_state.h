// Everything the software token keeps. TokenState is what survives a
// restart (it is written to the state file after every change); Session is
// what a real token loses when it is unplugged.
#ifndef VELM_TOKEN_STATE_TOKEN_STATE_H
#define VELM_TOKEN_STATE_TOKEN_STATE_H

#include <openssl/obj_mac.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/openssl_ptr.h"
#include "common/secure_memory.h"
#include "token/crypto/hash_sessions.h"
#include "token/crypto/key_sealing.h"
#include "token/crypto/sm2_signer.h"

namespace velm::token {

constexpr size_t kApplicationSlots = 2;
constexpr size_t kFileSlots = 8;
constexpr size_t kContainerSlots = 3;
constexpr size_t kSerialLength = 16;
constexpr size_t kDeviceAuthKeyLength = 16;
constexpr size_t kMaxContainerCertificate = 2048;
constexpr size_t kLegacyAesKeys = 16;
constexpr size_t kLegacyAesKeyLength = 16;
constexpr size_t kMaxLegacyCertificate = 8192;
constexpr size_t kMaxLegacyPublicKey = 1024;

struct Identity {
  uint16_t vendor = 0x3689;
  uint16_t product = 0x8762;
  uint8_t id_version = 26;
  std::array<uint8_t, kSerialLength> serial{};
  uint16_t report_length = 512;
};

// A PIN is kept only as the application's token key wrapped by it.
struct Pin {
  PinWrap wrap;
  uint8_t max_retries = 6;
  uint8_t remaining = 6;
  bool is_default = true;  // still the value it was created with
};

struct File {
  std::string name;  // empty: the slot is free
  uint32_t read_rights = 0;
  uint32_t write_rights = 0;
  std::vector<uint8_t> data;  // its size is the file size
  bool present() const { return !name.empty(); }
};

// An EC key pair with 32-byte values: SM2 unless a legacy import put a key
// on another curve (P-256, brainpoolP256r1...) into the slot.
// The private scalar is sealed under the application's token key, bound
// to its place, its curve and its public point (sealed_keys.h).
struct Sm2KeyPair {
  SealedBytes sealed_private_key;  // the 32-byte scalar, sealed; empty when the pair is absent
  std::array<uint8_t, 64> public_key{};  // X then Y, big-endian
  int curve = NID_sm2;  // OpenSSL NID of the curve
  bool present() const { return !sealed_private_key.empty(); }
};

struct Certificate {
  std::vector<uint8_t> data;  // what the chunks wrote, at most 2048 bytes
  uint16_t total_length = 0;  // the total the writer announced; 0: none
};

// A certificate written by the legacy commands: the file's bytes as they
// were sent (PEM text included), its key type and its public key.
struct LegacyCertificate {
  uint32_t key_type = 0;  // 1 RSA, 2 EC, 3 EC on brainpoolP256r1, 4 SM2; 0: none
  std::vector<uint8_t> data;  // the announced length, up to kMaxLegacyCertificate
  std::vector<uint8_t> public_key;  // RSA: DER SubjectPublicKeyInfo; EC: X then Y
  bool present() const { return key_type != 0; }
};

struct ContainerSlot {
  Sm2KeyPair sign;
  Sm2KeyPair encrypt;
  SealedBytes sealed_rsa_key;  // DER of an RSA-2048 private key, sealed; empty when absent
  std::array<Certificate, 2> certificates;  // [0] encryption, [1] signing
  LegacyCertificate legacy;  // the legacy store's certificate of this index
  bool has_rsa_key() const { return !sealed_rsa_key.empty(); }
  bool Occupied() const {
    return sign.present() || encrypt.present() || has_rsa_key() || certificates[0].total_length != 0 ||
           certificates[1].total_length != 0 || legacy.present();
  }
};

// The legacy key store's own part of an application: 16-byte keys by
// index and the certificate lock. Its certificates and private keys live
// in the container slots (legacy index k is slot k).
struct LegacyKeyStore {
  std::array<SealedBytes, kLegacyAesKeys> sealed_aes_keys;  // sealed; empty: no key at that index
  bool certificates_locked = false;
};

struct Application {
  bool present = false;
  std::string name;
  Pin admin;
  Pin user;
  std::array<File, kFileSlots> files;
  std::array<ContainerSlot, kContainerSlots> containers;
  LegacyKeyStore legacy;
};

struct Personalisation {
  bool personalised = false;
  SecureBytes key;  // 16 bytes; set without a PIN, so kept as it is (the file is 0600)
  std::array<std::string, 6> texts;
  uint32_t value = 0;
  uint8_t small_value = 0;
};

struct TokenState {
  uint64_t generation = 0;  // counts committed changes
  Identity identity;
  std::string label;
  SecureBytes device_auth_key;  // 16 bytes; used without a PIN, so kept as it is (the file is 0600)
  std::array<Application, kApplicationSlots> applications;
  Personalisation personalisation;
};

enum Role : uint8_t { kRoleNone = 0, kRoleUser = 1, kRoleAdmin = 2 };

// Where a sealed key sits in its application; its sealing names the place,
// so that sealed bytes moved elsewhere do not open.
enum class PlaceKind : uint8_t { kSigning = 1, kEncryption = 2, kRsa = 3, kLegacyAes = 4 };
struct KeyPlace {
  PlaceKind kind;
  uint8_t index;  // the container slot; for kLegacyAes the key's index
};

// A key opened from its sealed form, ready for use. It stays in the session
// while the login that opened it lasts and its sealed form is unchanged.
struct UsableKey {
  SealedBytes sealed;  // what it was opened from; empty: nothing opened
  SecureBytes secret;  // the EC scalar, the RSA key's DER or the AES key
  ossl::Pkey pkey;     // the OpenSSL key of an EC or RSA key
  Sm2Signer sm2_signer;  // an SM2 signing key made ready for 0xb4
  bool opened() const { return !sealed.empty(); }
};

// The usable keys of each application, one entry per place.
class KeyCache {
 public:
  static constexpr size_t kContainerKinds = 3;  // signing, encryption, RSA
  static constexpr size_t kEntries = kContainerSlots * kContainerKinds + kLegacyAesKeys;
  // Null for a place outside the application.
  UsableKey* Entry(size_t app, KeyPlace place);
  void Drop(size_t app, KeyPlace place);
  void DropApplication(size_t app);

 private:
  std::array<std::array<UsableKey, kEntries>, kApplicationSlots> entries_;
};

// Input that arrives in chunks before a command can act on it (a private
// key image, a block for the RSA private key): for one slot of one
// application, in order from offset 0.
struct ChunkedInput {
  int application = -1;
  int slot = -1;
  SecureBytes bytes;
  void Clear() {
    application = -1;
    slot = -1;
    bytes.clear();
  }
};

// The result of the last private-key operation, read with 0xb3.
struct PendingResult {
  int application = -1;
  int slot = -1;
  SecureBytes bytes;
  void Set(int app, int slot_index, SecureBytes result) {
    application = app;
    slot = slot_index;
    bytes = std::move(result);
  }
};

// The sponsor's side of an SM2 key agreement between its two steps: the
// slot whose signing key pair is the long-term key, the sponsor's ID and
// its temporary key pair. One at a time; a new first step replaces it.
struct AgreementState {
  int application = -1;
  int slot = -1;
  SecureBytes id;
  SecureBytes temporary_private_key;  // 32-byte scalar; empty: no agreement pending
  std::array<uint8_t, 64> temporary_public_key{};
  bool pending() const { return !temporary_private_key.empty(); }
  void Clear() { *this = AgreementState(); }
};

// Lost on restart, like the RAM of a real token.
struct Session {
  int selected_application = -1;
  std::array<uint8_t, kApplicationSlots> login{};  // Role bits per application
  // Each application's token key while any of its roles is logged in.
  std::array<SecureBytes, kApplicationSlots> token_keys;
  KeyCache keys;
  std::array<uint8_t, 16> challenge{};  // last random numbers, zero padded
  bool have_challenge = false;
  bool device_authenticated = false;
  ChunkedInput legacy_private_key;  // 0xb1
  ChunkedInput rsa_input;           // 0xb2, RSA form
  ChunkedInput rsa_import;          // 0xdf
  PendingResult result;
  AgreementState agreement;         // 0xdb until 0xdd
  HashSessions hash_sessions;
};

}  // namespace velm::token

#endif  // VELM_TOKEN_STATE_TOKEN_STATE_H
