// SM2 key agreement: 0xdb the sponsor's first step, 0xdc the responder's
// single step, 0xdd the sponsor's second step. The long-term key of each
// side is the SM2 signing key pair of its container slot; the shared key
// is 16 bytes. The sponsor's temporary key pair waits in the session from
// 0xdb until a 0xdd that succeeds; another 0xdb replaces it. 0xdb and 0xdc
// act on the selected application; all three need the user PIN of their
// application (for 0xdd: of the one 0xdb used).
#include <openssl/obj_mac.h>

#include <cstring>

#include "token/commands/application_access.h"
#include "token/commands/dispatcher.h"
#include "token/commands/families.h"
#include "token/commands/slot_keys.h"
#include "token/commands/status.h"
#include "token/crypto/sm2_key_exchange.h"

namespace velm::token {
namespace {

constexpr size_t kMaxIdLength = 32;
constexpr size_t kSharedKeyLength = 16;

// An ID length byte and, later in the frame, its bytes.
struct Id {
  uint8_t length = 0;
  const uint8_t* bytes = nullptr;
};

// The public keys a side shows: long-term, then temporary.
struct ShownKeys {
  EcPointBytes public_key{};
  EcPointBytes temporary_public_key{};
};

bool ReadPoint(Request& request, EcPointBytes* point) {
  const uint8_t* bytes = nullptr;
  if (!request.Bytes(point->size(), &bytes)) return false;
  std::memcpy(point->data(), bytes, point->size());
  return true;
}

bool ReadShownKeys(Request& request, ShownKeys* keys) {
  return ReadPoint(request, &keys->public_key) && ReadPoint(request, &keys->temporary_public_key);
}

bool ReadIdBytes(Request& request, Id* id) { return request.Bytes(id->length, &id->bytes); }

bool IdLengthValid(const Id& id) { return LengthInRange(id.length, 1, kMaxIdLength); }

// The slot's SM2 signing key pair, or nullptr (a pair on another curve,
// from the legacy store, does not take part in agreements).
const Sm2KeyPair* LongTermKey(const ContainerSlot& slot) { return Sm2Pair(slot, kSelectSigning); }

// The long-term pair of a slot with its private key, usable.
struct LongTermPair {
  const Sm2KeyPair* pair = nullptr;
  const UsableKey* key = nullptr;
};

int16_t UseLongTermPair(CommandContext& context, size_t app, uint8_t slot, LongTermPair* out) {
  if (int16_t s = UseSm2Key(context, app, slot, kSelectSigning, &out->key)) return s;
  out->pair = LongTermKey(context.state.applications[app].containers[slot]);
  return status::kOk;
}

struct TemporaryKey {
  SecureBytes private_key;
  EcPointBytes public_key{};
};

bool GenerateTemporaryKey(TemporaryKey* key) {
  return GenerateEcKeyPair(NID_sm2, &key->private_key, &key->public_key);
}

// The shared key as the side playing role computes it; kBadParameter when
// a point of the other side is not on the curve.
int16_t SharedKey(ExchangeRole role, const LongTermPair& long_term, const TemporaryKey& temporary,
                  const SecureBytes& own_id, const ShownKeys& peer_keys, const Id& peer_id,
                  uint8_t key[kSharedKeyLength]) {
  ossl::EcGroup group(EC_GROUP_new_by_curve_name(NID_sm2));
  if (!group) return status::kOutOfMemory;
  ExchangeOwnKeys own;
  own.private_key = long_term.key->secret.data();
  own.public_key = long_term.pair->public_key;
  own.temporary_private_key = temporary.private_key.data();
  own.temporary_public_key = temporary.public_key;
  own.id = own_id.data();
  own.id_length = own_id.size();
  ExchangePeerKeys peer;
  peer.public_key = peer_keys.public_key;
  peer.temporary_public_key = peer_keys.temporary_public_key;
  peer.id = peer_id.bytes;
  peer.id_length = peer_id.length;
  return ExchangeSharedKey(group.get(), role, own, peer, key, kSharedKeyLength) ? status::kOk
                                                                                 : status::kBadParameter;
}

// 0xdb: slot; u8 ID length L (1-32); L bytes of the sponsor's ID. Answer:
// the sponsor's temporary public key X, Y.
Reply AgreementBegin(CommandContext& context, Request& request) {
  uint8_t index = 0;
  Id id;
  if (!request.U8(&index) || !request.U8(&id.length) || !ReadIdBytes(request, &id)) {
    return Reply::Status(status::kBadLength);
  }
  if (index >= kContainerSlots) return Reply::Status(status::kBadParameter);
  if (!IdLengthValid(id)) return Reply::Status(status::kBadLength);
  ContainerSlot* slot = nullptr;
  if (int16_t s = OpenContainerSlot(context, index, Access::kUser, &slot)) return Reply::Status(s);
  if (LongTermKey(*slot) == nullptr) return Reply::Status(status::kNotFound);
  TemporaryKey temporary;
  if (!GenerateTemporaryKey(&temporary)) return Reply::Status(status::kOutOfMemory);
  AgreementState& state = context.session.agreement;
  state.application = context.session.selected_application;
  state.slot = index;
  state.id.assign(id.bytes, id.length);
  state.temporary_private_key = std::move(temporary.private_key);
  state.temporary_public_key = temporary.public_key;
  return Reply::Status(status::kOk).Bytes(temporary.public_key.data(), temporary.public_key.size());
}

// 0xdc: slot; u8 own ID length L; u8 sponsor ID length S; the sponsor's
// public key and temporary public key (X, Y each); S sponsor ID bytes; L
// own ID bytes. Answer: the responder's temporary public key, the 16-byte
// shared key.
Reply AgreementRespond(CommandContext& context, Request& request) {
  uint8_t index = 0;
  Id own_id, sponsor_id;
  ShownKeys sponsor;
  if (!request.U8(&index) || !request.U8(&own_id.length) || !request.U8(&sponsor_id.length) ||
      !ReadShownKeys(request, &sponsor) || !ReadIdBytes(request, &sponsor_id) || !ReadIdBytes(request, &own_id)) {
    return Reply::Status(status::kBadLength);
  }
  if (index >= kContainerSlots) return Reply::Status(status::kBadParameter);
  if (!IdLengthValid(own_id) || !IdLengthValid(sponsor_id)) return Reply::Status(status::kBadLength);
  ContainerSlot* slot = nullptr;
  if (int16_t s = OpenContainerSlot(context, index, Access::kUser, &slot)) return Reply::Status(s);
  LongTermPair long_term;
  if (int16_t s = UseLongTermPair(context, SelectedIndex(context), index, &long_term)) return Reply::Status(s);
  TemporaryKey temporary;
  if (!GenerateTemporaryKey(&temporary)) return Reply::Status(status::kOutOfMemory);
  SecureBytes key(kSharedKeyLength);
  int16_t s = SharedKey(ExchangeRole::kResponder, long_term, temporary, SecureBytes(own_id.bytes, own_id.length),
                        sponsor, sponsor_id, key.data());
  if (s != status::kOk) return Reply::Status(s);
  return Reply::Status(status::kOk)
      .Bytes(temporary.public_key.data(), temporary.public_key.size())
      .Bytes(key.data(), key.size());
}

// 0xdd: u8 responder ID length L; the responder's public key and temporary
// public key; L responder ID bytes. Answer: the 16-byte shared key. It
// continues the agreement of the last 0xdb; a refused frame leaves that
// agreement pending.
Reply AgreementFinish(CommandContext& context, Request& request) {
  Id responder_id;
  ShownKeys responder;
  if (!request.U8(&responder_id.length) || !ReadShownKeys(request, &responder) ||
      !ReadIdBytes(request, &responder_id)) {
    return Reply::Status(status::kBadLength);
  }
  if (!IdLengthValid(responder_id)) return Reply::Status(status::kBadLength);
  AgreementState& state = context.session.agreement;
  if (!state.pending()) return Reply::Status(status::kNotFound);
  const Application& app = context.state.applications[state.application];
  if (!app.present) return Reply::Status(status::kNotFound);
  if ((context.session.login[state.application] & kRoleUser) == 0) return Reply::Status(status::kNotLoggedIn);
  LongTermPair long_term;
  if (int16_t s = UseLongTermPair(context, static_cast<size_t>(state.application), static_cast<uint8_t>(state.slot),
                                  &long_term)) {
    return Reply::Status(s);
  }
  TemporaryKey temporary;
  temporary.private_key = state.temporary_private_key;
  temporary.public_key = state.temporary_public_key;
  SecureBytes key(kSharedKeyLength);
  if (int16_t s = SharedKey(ExchangeRole::kSponsor, long_term, temporary, state.id, responder, responder_id, key.data())) {
    return Reply::Status(s);
  }
  state.Clear();
  return Reply::Status(status::kOk).Bytes(key.data(), key.size());
}

}  // namespace

void RegisterAgreementCommands(Dispatcher& dispatcher) {
  dispatcher.Register(0xdb, AgreementBegin);
  dispatcher.Register(0xdc, AgreementRespond);
  dispatcher.Register(0xdd, AgreementFinish);
}

}  // namespace velm::token
