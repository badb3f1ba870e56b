#include "token/state/state_codec.h"

#include <openssl/evp.h>

#include <cstring>

#include "token/crypto/ec_keys.h"
#include "token/state/sealed_keys.h"
#include "token/state/tlv.h"

namespace velm::token {
namespace {

constexpr char kMagic[8] = {'V', 'E', 'L', 'M', 'T', 'O', 'K', '1'};
// Format 1 kept PINs and keys in the clear; format 2 keeps PIN wraps and
// sealed keys (key_sealing.h). Format 1 is converted as it is read.
constexpr uint32_t kFormatVersion = 2;
constexpr uint32_t kClearSecretsVersion = 1;
constexpr size_t kDigestLength = 32;

constexpr size_t kMaxNameLength = 31;
constexpr size_t kMaxPinLength = 15;
constexpr size_t kMaxFileSize = 1024;
constexpr size_t kMaxCertificateLength = 2048;
constexpr size_t kMaxRsaKeyDer = 4096;
constexpr size_t kEcScalarLength = 32;

// Top-level tags.
enum : uint16_t {
  kTagGeneration = 1,
  kTagIdentity = 2,
  kTagLabel = 3,
  kTagDeviceAuthKey = 4,
  kTagApplication = 5,
  kTagPersonalisation = 6,
};

// Shared inner tags (their meaning depends on the enclosing field).
enum : uint16_t { kF1 = 1, kF2, kF3, kF4, kF5, kF6 };

// Inner tags of the legacy key store, apart from the numbered ones so that
// other fields can be added there without a clash.
enum : uint16_t {
  kTagCurve = 0x43,              // in a key pair: the curve's NID; absent means SM2
  kTagLegacyCertificate = 0x4c,  // in a container slot
  kTagLegacyStore = 0x4c,        // in an application
  kTagSealed = 0x53,             // a sealed key, wherever a key is kept
  kTagPinWrap = 0x57,            // in a PIN: the token key wrapped by it
};

// How a body is read. Format 1 holds PINs and keys in the clear: each
// application is given a new token key as it is read, wrapped by its PINs
// with `pin_kdf_iterations` rounds, and its keys are sealed under it.
struct Reading {
  uint32_t version = kFormatVersion;
  uint32_t pin_kdf_iterations = kPinKdfIterations;
  bool clear_secrets() const { return version == kClearSecretsVersion; }
};

constexpr uint32_t kMaxLegacyKeyType = 4;
constexpr uint32_t kLegacyKeyTypeRsa = 1;
constexpr size_t kLegacyEcPublicKeyLength = 64;

bool Fail(std::string* error, const std::string& what) {
  if (error) *error = what;
  return false;
}

bool Sha256(const uint8_t* data, size_t size, uint8_t out[kDigestLength]) {
  unsigned int length = 0;
  return EVP_Digest(data, size, out, &length, EVP_sha256(), nullptr) == 1 && length == kDigestLength;
}

// ---- Encoding --------------------------------------------------------------

void EncodeIdentity(const Identity& identity, TlvWriter* out) {
  TlvWriter w;
  w.PutU16(kF1, identity.vendor);
  w.PutU16(kF2, identity.product);
  w.PutU8(kF3, identity.id_version);
  w.Put(kF4, identity.serial.data(), identity.serial.size());
  w.PutU16(kF5, identity.report_length);
  out->PutNested(kTagIdentity, w);
}

void EncodePin(uint16_t tag, const Pin& pin, TlvWriter* out) {
  TlvWriter wrap;
  wrap.Put(kF1, pin.wrap.salt.data(), pin.wrap.salt.size());
  wrap.PutU32(kF2, pin.wrap.iterations);
  wrap.PutBytes(kF3, pin.wrap.sealed_key);
  TlvWriter w;
  w.PutNested(kTagPinWrap, wrap);
  w.PutU8(kF2, pin.max_retries);
  w.PutU8(kF3, pin.remaining);
  w.PutU8(kF4, pin.is_default ? 1 : 0);
  out->PutNested(tag, w);
}

void EncodeKeyPair(uint16_t tag, const Sm2KeyPair& pair, TlvWriter* out) {
  if (!pair.present()) return;
  TlvWriter w;
  w.PutBytes(kTagSealed, pair.sealed_private_key);
  w.Put(kF2, pair.public_key.data(), pair.public_key.size());
  if (pair.curve != NID_sm2) w.PutU32(kTagCurve, static_cast<uint32_t>(pair.curve));
  out->PutNested(tag, w);
}

void EncodeLegacyCertificate(const LegacyCertificate& certificate, TlvWriter* out) {
  if (!certificate.present()) return;
  TlvWriter w;
  w.PutU32(kF1, certificate.key_type);
  w.PutBytes(kF2, certificate.data);
  w.PutBytes(kF3, certificate.public_key);
  out->PutNested(kTagLegacyCertificate, w);
}

void EncodeLegacyStore(const LegacyKeyStore& store, TlvWriter* out) {
  TlvWriter w;
  for (size_t index = 0; index < store.sealed_aes_keys.size(); ++index) {
    if (store.sealed_aes_keys[index].empty()) continue;
    TlvWriter key;
    key.PutU8(kF1, static_cast<uint8_t>(index));
    key.PutBytes(kTagSealed, store.sealed_aes_keys[index]);
    w.PutNested(kF1, key);
  }
  w.PutU8(kF2, store.certificates_locked ? 1 : 0);
  out->PutNested(kTagLegacyStore, w);
}

void EncodeContainer(size_t slot, const ContainerSlot& container, TlvWriter* out) {
  TlvWriter w;
  w.PutU8(kF1, static_cast<uint8_t>(slot));
  EncodeKeyPair(kF2, container.sign, &w);
  EncodeKeyPair(kF3, container.encrypt, &w);
  if (container.has_rsa_key()) w.PutBytes(kTagSealed, container.sealed_rsa_key);
  for (size_t selector = 0; selector < container.certificates.size(); ++selector) {
    const Certificate& certificate = container.certificates[selector];
    if (certificate.total_length == 0 && certificate.data.empty()) continue;
    TlvWriter c;
    c.PutU8(kF1, static_cast<uint8_t>(selector));
    c.PutU16(kF2, certificate.total_length);
    c.PutBytes(kF3, certificate.data);
    w.PutNested(kF5, c);
  }
  EncodeLegacyCertificate(container.legacy, &w);
  out->PutNested(kF6, w);
}

void EncodeApplication(size_t slot, const Application& app, TlvWriter* out) {
  if (!app.present) return;
  TlvWriter w;
  w.PutU8(kF1, static_cast<uint8_t>(slot));
  w.PutString(kF2, app.name);
  EncodePin(kF3, app.admin, &w);
  EncodePin(kF4, app.user, &w);
  for (size_t i = 0; i < app.files.size(); ++i) {
    const File& file = app.files[i];
    if (!file.present()) continue;
    TlvWriter f;
    f.PutU8(kF1, static_cast<uint8_t>(i));
    f.PutString(kF2, file.name);
    f.PutU32(kF3, file.read_rights);
    f.PutU32(kF4, file.write_rights);
    f.PutBytes(kF5, file.data);
    w.PutNested(kF5, f);
  }
  for (size_t i = 0; i < app.containers.size(); ++i) {
    if (app.containers[i].Occupied()) EncodeContainer(i, app.containers[i], &w);
  }
  EncodeLegacyStore(app.legacy, &w);
  out->PutNested(kTagApplication, w);
}

void EncodePersonalisation(const Personalisation& p, TlvWriter* out) {
  TlvWriter w;
  w.PutU8(kF1, p.personalised ? 1 : 0);
  w.PutSecret(kF2, p.key);
  for (const std::string& text : p.texts) w.PutString(kF3, text);
  w.PutU32(kF4, p.value);
  w.PutU8(kF5, p.small_value);
  out->PutNested(kTagPersonalisation, w);
}

// ---- Decoding --------------------------------------------------------------

bool DecodeIdentity(const TlvField& field, Identity* identity) {
  TlvReader r(field);
  TlvField f;
  bool have_serial = false;
  while (r.Next(&f)) {
    switch (f.tag) {
      case kF1: if (!f.AsU16(&identity->vendor)) return false; break;
      case kF2: if (!f.AsU16(&identity->product)) return false; break;
      case kF3: if (!f.AsU8(&identity->id_version)) return false; break;
      case kF4:
        if (f.size != kSerialLength) return false;
        std::memcpy(identity->serial.data(), f.value, kSerialLength);
        have_serial = true;
        break;
      case kF5: if (!f.AsU16(&identity->report_length)) return false; break;
      default: break;
    }
  }
  return !r.failed() && have_serial && identity->report_length >= 8 && identity->report_length <= 512;
}

bool SealedSizeFits(size_t size, size_t min_plain, size_t max_plain) {
  return size >= kSealOverhead + min_plain && size <= kSealOverhead + max_plain;
}

bool DecodePinWrap(const TlvField& field, PinWrap* wrap) {
  TlvReader r(field);
  TlvField f;
  bool have_salt = false;
  while (r.Next(&f)) {
    switch (f.tag) {
      case kF1:
        if (f.size != wrap->salt.size()) return false;
        std::memcpy(wrap->salt.data(), f.value, f.size);
        have_salt = true;
        break;
      case kF2: if (!f.AsU32(&wrap->iterations)) return false; break;
      case kF3:
        if (f.size != kSealOverhead + kTokenKeySize) return false;
        wrap->sealed_key = f.AsBytes();
        break;
      default: break;
    }
  }
  return !r.failed() && have_salt && wrap->present() && wrap->iterations >= 1 &&
         wrap->iterations <= kMaxPinKdfIterations;
}

// A PIN; format 1 holds its value in the clear (into *clear_value).
bool DecodePin(const TlvField& field, const Reading& reading, Pin* pin, SecureString* clear_value) {
  TlvReader r(field);
  TlvField f;
  uint8_t flag = 0;
  while (r.Next(&f)) {
    switch (f.tag) {
      case kF1:
        if (!reading.clear_secrets()) break;
        if (f.size == 0 || f.size > kMaxPinLength) return false;
        *clear_value = SecureString(reinterpret_cast<const char*>(f.value), f.size);
        break;
      case kTagPinWrap:
        if (!reading.clear_secrets() && !DecodePinWrap(f, &pin->wrap)) return false;
        break;
      case kF2: if (!f.AsU8(&pin->max_retries)) return false; break;
      case kF3: if (!f.AsU8(&pin->remaining)) return false; break;
      case kF4: if (!f.AsU8(&flag)) return false; pin->is_default = flag != 0; break;
      default: break;
    }
  }
  bool have_secret = reading.clear_secrets() ? !clear_value->empty() : pin->wrap.present();
  return !r.failed() && have_secret && pin->max_retries >= 1 && pin->max_retries <= 6 &&
         pin->remaining <= pin->max_retries;
}

// A key pair; format 1 holds its scalar in the clear (into *clear_scalar).
bool DecodeKeyPair(const TlvField& field, const Reading& reading, Sm2KeyPair* pair, SecureBytes* clear_scalar) {
  TlvReader r(field);
  TlvField f;
  bool have_private = false, have_public = false;
  while (r.Next(&f)) {
    if (f.tag == kTagSealed && !reading.clear_secrets()) {
      if (f.size != kSealOverhead + kEcScalarLength) return false;
      pair->sealed_private_key = f.AsBytes();
      have_private = true;
    } else if (f.tag == kF1 && reading.clear_secrets()) {
      if (f.size != kEcScalarLength) return false;
      *clear_scalar = f.AsSecret();
      have_private = true;
    } else if (f.tag == kF2) {
      if (f.size != pair->public_key.size()) return false;
      std::memcpy(pair->public_key.data(), f.value, f.size);
      have_public = true;
    } else if (f.tag == kTagCurve) {
      uint32_t nid = 0;
      if (!f.AsU32(&nid) || nid > 0x7fffffff || !EcCurveSupported(static_cast<int>(nid))) return false;
      pair->curve = static_cast<int>(nid);
    }
  }
  return !r.failed() && have_private && have_public;
}

bool DecodeLegacyCertificate(const TlvField& field, LegacyCertificate* certificate) {
  TlvReader r(field);
  TlvField f;
  LegacyCertificate decoded;
  while (r.Next(&f)) {
    bool ok = true;
    switch (f.tag) {
      case kF1: ok = f.AsU32(&decoded.key_type); break;
      case kF2: ok = f.size >= 1 && f.size <= kMaxLegacyCertificate; decoded.data = f.AsBytes(); break;
      case kF3: decoded.public_key = f.AsBytes(); break;
      default: break;
    }
    if (!ok) return false;
  }
  size_t key_length = decoded.public_key.size();
  bool key_fits = decoded.key_type == kLegacyKeyTypeRsa ? key_length >= 1 && key_length <= kMaxLegacyPublicKey
                                                        : key_length == kLegacyEcPublicKeyLength;
  if (r.failed() || decoded.key_type < 1 || decoded.key_type > kMaxLegacyKeyType || decoded.data.empty() ||
      !key_fits) {
    return false;
  }
  *certificate = std::move(decoded);
  return true;
}

bool DecodeLegacyAesKey(const TlvField& field, const Reading& reading, const SecureBytes& token_key,
                        std::array<SealedBytes, kLegacyAesKeys>* keys) {
  TlvReader r(field);
  TlvField f;
  uint8_t index = 0xff;
  SealedBytes sealed;
  SecureBytes clear;
  while (r.Next(&f)) {
    if (f.tag == kF1 && !f.AsU8(&index)) return false;
    if (f.tag == kTagSealed && !reading.clear_secrets()) sealed = f.AsBytes();
    if (f.tag == kF2 && reading.clear_secrets()) clear = f.AsSecret();
  }
  if (r.failed() || index >= keys->size()) return false;
  if (reading.clear_secrets()) {
    if (clear.size() != kLegacyAesKeyLength ||
        !SealSecret(token_key, {PlaceKind::kLegacyAes, index}, clear, &sealed)) {
      return false;
    }
  } else if (sealed.size() != kSealOverhead + kLegacyAesKeyLength) {
    return false;
  }
  (*keys)[index] = std::move(sealed);
  return true;
}

bool DecodeLegacyStore(const TlvField& field, const Reading& reading, const SecureBytes& token_key,
                       LegacyKeyStore* store) {
  TlvReader r(field);
  TlvField f;
  uint8_t locked = 0;
  while (r.Next(&f)) {
    bool ok = true;
    switch (f.tag) {
      case kF1: ok = DecodeLegacyAesKey(f, reading, token_key, &store->sealed_aes_keys); break;
      case kF2: ok = f.AsU8(&locked) && locked <= 1; store->certificates_locked = locked == 1; break;
      default: break;
    }
    if (!ok) return false;
  }
  return !r.failed();
}

bool DecodeCertificate(const TlvField& field, std::array<Certificate, 2>* certificates) {
  TlvReader r(field);
  TlvField f;
  uint8_t selector = 0xff;
  Certificate certificate;
  while (r.Next(&f)) {
    switch (f.tag) {
      case kF1: if (!f.AsU8(&selector)) return false; break;
      case kF2: if (!f.AsU16(&certificate.total_length)) return false; break;
      case kF3:
        if (f.size > kMaxCertificateLength) return false;
        certificate.data = f.AsBytes();
        break;
      default: break;
    }
  }
  if (r.failed() || selector >= certificates->size() || certificate.total_length > kMaxCertificateLength) {
    return false;
  }
  (*certificates)[selector] = std::move(certificate);
  return true;
}

// The keys a format-1 container slot held in the clear.
struct ClearKeys {
  SecureBytes sign;
  SecureBytes encrypt;
  SecureBytes rsa;
};

bool SealClearKeys(const SecureBytes& token_key, uint8_t slot, const ClearKeys& clear, ContainerSlot* container) {
  return (clear.sign.empty() || SealEcScalar(token_key, {PlaceKind::kSigning, slot}, clear.sign, &container->sign)) &&
         (clear.encrypt.empty() ||
          SealEcScalar(token_key, {PlaceKind::kEncryption, slot}, clear.encrypt, &container->encrypt)) &&
         (clear.rsa.empty() || SealSecret(token_key, {PlaceKind::kRsa, slot}, clear.rsa, &container->sealed_rsa_key));
}

bool DecodeContainer(const TlvField& field, const Reading& reading, const SecureBytes& token_key,
                     std::array<ContainerSlot, kContainerSlots>* containers) {
  TlvReader r(field);
  TlvField f;
  uint8_t slot = 0xff;
  ContainerSlot container;
  ClearKeys clear;
  while (r.Next(&f)) {
    bool ok = true;
    switch (f.tag) {
      case kF1: ok = f.AsU8(&slot); break;
      case kF2: ok = DecodeKeyPair(f, reading, &container.sign, &clear.sign); break;
      case kF3: ok = DecodeKeyPair(f, reading, &container.encrypt, &clear.encrypt); break;
      case kF4:
        if (!reading.clear_secrets()) break;
        ok = f.size > 0 && f.size <= kMaxRsaKeyDer;
        clear.rsa = f.AsSecret();
        break;
      case kTagSealed:
        if (reading.clear_secrets()) break;
        ok = SealedSizeFits(f.size, 1, kMaxRsaKeyDer);
        container.sealed_rsa_key = f.AsBytes();
        break;
      case kF5: ok = DecodeCertificate(f, &container.certificates); break;
      case kTagLegacyCertificate: ok = DecodeLegacyCertificate(f, &container.legacy); break;
      default: break;
    }
    if (!ok) return false;
  }
  if (r.failed() || slot >= containers->size()) return false;
  if (reading.clear_secrets() && !SealClearKeys(token_key, slot, clear, &container)) return false;
  (*containers)[slot] = std::move(container);
  return true;
}

bool DecodeFile(const TlvField& field, std::array<File, kFileSlots>* files) {
  TlvReader r(field);
  TlvField f;
  uint8_t slot = 0xff;
  File file;
  while (r.Next(&f)) {
    bool ok = true;
    switch (f.tag) {
      case kF1: ok = f.AsU8(&slot); break;
      case kF2: ok = f.size > 0 && f.size <= kMaxNameLength; file.name = f.AsString(); break;
      case kF3: ok = f.AsU32(&file.read_rights); break;
      case kF4: ok = f.AsU32(&file.write_rights); break;
      case kF5: ok = f.size > 0 && f.size <= kMaxFileSize; file.data = f.AsBytes(); break;
      default: break;
    }
    if (!ok) return false;
  }
  if (r.failed() || slot >= files->size() || !file.present() || file.data.empty()) return false;
  (*files)[slot] = std::move(file);
  return true;
}

bool DecodeApplication(const TlvField& field, const Reading& reading, TokenState* state) {
  TlvReader r(field);
  TlvField f;
  uint8_t slot = 0xff;
  Application app;
  app.present = true;
  bool have_admin = false, have_user = false;
  SecureBytes token_key;  // format 1: the application's new token key
  SecureString admin_value, user_value;
  if (reading.clear_secrets() && !NewTokenKey(&token_key)) return false;
  while (r.Next(&f)) {
    bool ok = true;
    switch (f.tag) {
      case kF1: ok = f.AsU8(&slot); break;
      case kF2: ok = f.size > 0 && f.size <= kMaxNameLength; app.name = f.AsString(); break;
      case kF3: ok = have_admin = DecodePin(f, reading, &app.admin, &admin_value); break;
      case kF4: ok = have_user = DecodePin(f, reading, &app.user, &user_value); break;
      case kF5: ok = DecodeFile(f, &app.files); break;
      case kF6: ok = DecodeContainer(f, reading, token_key, &app.containers); break;
      case kTagLegacyStore: ok = DecodeLegacyStore(f, reading, token_key, &app.legacy); break;
      default: break;
    }
    if (!ok) return false;
  }
  if (r.failed() || slot >= state->applications.size() || app.name.empty() || !have_admin || !have_user) {
    return false;
  }
  if (reading.clear_secrets() &&
      (!WrapTokenKey(token_key, admin_value, kRoleAdmin, reading.pin_kdf_iterations, &app.admin.wrap) ||
       !WrapTokenKey(token_key, user_value, kRoleUser, reading.pin_kdf_iterations, &app.user.wrap))) {
    return false;
  }
  state->applications[slot] = std::move(app);
  return true;
}

bool DecodePersonalisation(const TlvField& field, Personalisation* p) {
  TlvReader r(field);
  TlvField f;
  size_t text = 0;
  uint8_t flag = 0;
  while (r.Next(&f)) {
    bool ok = true;
    switch (f.tag) {
      case kF1: ok = f.AsU8(&flag); p->personalised = flag != 0; break;
      case kF2: ok = f.size == 0 || f.size == 16; p->key = f.AsSecret(); break;
      case kF3:
        ok = text < p->texts.size() && f.size <= kMaxNameLength;
        if (ok) p->texts[text++] = f.AsString();
        break;
      case kF4: ok = f.AsU32(&p->value); break;
      case kF5: ok = f.AsU8(&p->small_value); break;
      default: break;
    }
    if (!ok) return false;
  }
  return !r.failed();
}

bool DecodeBody(const uint8_t* data, size_t size, const Reading& reading, TokenState* state, std::string* error) {
  TlvReader r(data, size);
  TlvField f;
  bool have_identity = false;
  while (r.Next(&f)) {
    bool ok = true;
    switch (f.tag) {
      case kTagGeneration: ok = f.AsU64(&state->generation); break;
      case kTagIdentity: ok = have_identity = DecodeIdentity(f, &state->identity); break;
      case kTagLabel: ok = f.size <= kMaxNameLength; state->label = f.AsString(); break;
      case kTagDeviceAuthKey:
        ok = f.size == kDeviceAuthKeyLength;
        state->device_auth_key = f.AsSecret();
        break;
      case kTagApplication: ok = DecodeApplication(f, reading, state); break;
      case kTagPersonalisation: ok = DecodePersonalisation(f, &state->personalisation); break;
      default: break;  // written by a later version: kept out, not fatal
    }
    if (!ok) return Fail(error, "damaged field " + std::to_string(f.tag));
  }
  if (r.failed()) return Fail(error, "truncated field");
  if (!have_identity) return Fail(error, "no token identity");
  if (state->device_auth_key.size() != kDeviceAuthKeyLength) return Fail(error, "no device authentication key");
  return true;
}

}  // namespace

std::vector<uint8_t> EncodeState(const TokenState& state) {
  TlvWriter body;
  body.PutU64(kTagGeneration, state.generation);
  EncodeIdentity(state.identity, &body);
  body.PutString(kTagLabel, state.label);
  body.PutSecret(kTagDeviceAuthKey, state.device_auth_key);
  for (size_t slot = 0; slot < state.applications.size(); ++slot) {
    EncodeApplication(slot, state.applications[slot], &body);
  }
  EncodePersonalisation(state.personalisation, &body);

  // Sized once: a reallocation would leave copies of the secrets behind.
  const std::vector<uint8_t>& encoded = body.bytes();
  constexpr size_t kHeader = sizeof(kMagic) + 4;
  std::vector<uint8_t> out(kHeader + encoded.size() + kDigestLength);
  std::memcpy(out.data(), kMagic, sizeof(kMagic));
  for (size_t i = 0; i < 4; ++i) out[sizeof(kMagic) + i] = static_cast<uint8_t>(kFormatVersion >> (8 * i));
  if (!encoded.empty()) std::memcpy(out.data() + kHeader, encoded.data(), encoded.size());
  Sha256(out.data(), kHeader + encoded.size(), out.data() + kHeader + encoded.size());
  return out;
}

bool DecodeState(const uint8_t* data, size_t size, TokenState* state, std::string* error, uint32_t pin_kdf_iterations,
                 bool* converted) {
  constexpr size_t kHeader = sizeof(kMagic) + 4;
  if (size < kHeader + kDigestLength || std::memcmp(data, kMagic, sizeof(kMagic)) != 0) {
    return Fail(error, "not a token state file");
  }
  uint32_t version = static_cast<uint32_t>(data[8]) | (static_cast<uint32_t>(data[9]) << 8) |
                     (static_cast<uint32_t>(data[10]) << 16) | (static_cast<uint32_t>(data[11]) << 24);
  if (version != kFormatVersion && version != kClearSecretsVersion) {
    return Fail(error, "unsupported state format " + std::to_string(version));
  }
  uint8_t digest[kDigestLength];
  size_t body_end = size - kDigestLength;
  if (!Sha256(data, body_end, digest) || std::memcmp(digest, data + body_end, kDigestLength) != 0) {
    return Fail(error, "checksum mismatch");
  }
  TokenState decoded;
  Reading reading;
  reading.version = version;
  reading.pin_kdf_iterations = pin_kdf_iterations;
  if (!DecodeBody(data + kHeader, body_end - kHeader, reading, &decoded, error)) return false;
  *state = std::move(decoded);
  if (converted != nullptr) *converted = reading.clear_secrets();
  return true;
}

}  // namespace velm::token
