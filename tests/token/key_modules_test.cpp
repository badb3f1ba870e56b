// The token's EC and RSA key modules against OpenSSL's own keys.
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/objects.h>

#include "tests/support/reference_crypto.h"
#include "tests/support/sm2_reference.h"
#include "tests/support/test_keys.h"
#include "token/crypto/block_cipher.h"
#include "token/crypto/ec_keys.h"
#include "token/crypto/rsa_keys.h"
#include "token/crypto/sm2_signer.h"

namespace velm::token {
namespace {

using testing::Bytes;
using testing::KeyKind;

// Only the three EC kinds have a curve here; every other kind, RSA included, falls to NID_sm2, so
// call this for EC kinds only.
int CurveOf(KeyKind kind) {
  switch (kind) {
    case KeyKind::kP256: return NID_X9_62_prime256v1;
    case KeyKind::kBrainpoolP256r1: return NID_brainpoolP256r1;
    default: return NID_sm2;
  }
}

// The supported set is exactly the curves whose scalars and coordinates are 32 bytes, so 384-bit,
// Montgomery and binary curves are refused, and so are NID_undef and NIDs OpenSSL does not know.
TEST(EcKeysTest, CurvesWith32ByteValuesAreSupported) {
  for (int nid : {NID_sm2, NID_X9_62_prime256v1, NID_brainpoolP256r1, NID_secp256k1, NID_brainpoolP256t1}) {
    EXPECT_TRUE(EcCurveSupported(nid)) << OBJ_nid2sn(nid);
  }
  for (int nid : {NID_secp384r1, NID_X25519, NID_sect283k1, NID_undef, -1, 0x7fffffff}) {
    EXPECT_FALSE(EcCurveSupported(nid)) << nid;
  }
}

// For each EC kind the scalar must give the reference public point byte for byte, and the keys
// built from the scalar and from the point must both equal OpenSSL's own test key.
TEST(EcKeysTest, ScalarsGiveOpenSslsPublicPointsAndWorkingKeys) {
  for (KeyKind kind : {KeyKind::kP256, KeyKind::kBrainpoolP256r1, KeyKind::kSm2}) {
    SCOPED_TRACE(testing::KeyKindName(kind));
    Bytes scalar = testing::PrivateScalar(kind);
    EcPointBytes point;
    ASSERT_TRUE(EcPublicPoint(CurveOf(kind), scalar.data(), &point));
    EXPECT_EQ(Bytes(point.begin(), point.end()), testing::PublicPoint(kind));
    ossl::Pkey key = EcPrivateKey(CurveOf(kind), scalar.data());
    ASSERT_TRUE(key);
    EXPECT_EQ(EVP_PKEY_eq(key.get(), testing::TestKey(kind)), 1);
    // Only the SM2 key may be typed "SM2"; P-256 and brainpool keys stay plain EC keys.
    EXPECT_EQ(EVP_PKEY_is_a(key.get(), "SM2"), kind == KeyKind::kSm2);
    ossl::Pkey public_key = EcPublicKey(CurveOf(kind), point);
    ASSERT_TRUE(public_key);
    EXPECT_EQ(EVP_PKEY_eq(public_key.get(), testing::TestKey(kind)), 1);
  }
}

TEST(EcKeysTest, GeneratedPairsAreConsistentAndBadValuesRefused) {
  SecureBytes scalar;
  EcPointBytes point{}, again{};
  // The generated scalar is checked against its point by deriving the point again from the scalar
  // alone.
  ASSERT_TRUE(GenerateEcKeyPair(NID_sm2, &scalar, &point));
  ASSERT_EQ(scalar.size(), kEcScalarSize);
  ASSERT_TRUE(EcPublicPoint(NID_sm2, scalar.data(), &again));
  EXPECT_EQ(point, again);
  // Generation refuses the same curves that EcCurveSupported refuses.
  EXPECT_FALSE(GenerateEcKeyPair(NID_secp384r1, &scalar, &point));

  uint8_t zero[32] = {};
  uint8_t all_ones[32];
  std::fill(std::begin(all_ones), std::end(all_ones), 0xff);  // above every order here
  // Scalars must lie in 1..n-1: zero and a value above the order both fail instead of being
  // reduced.
  EXPECT_FALSE(EcPublicPoint(NID_X9_62_prime256v1, zero, &point));
  EXPECT_FALSE(EcPublicPoint(NID_X9_62_prime256v1, all_ones, &point));
  // The private-key builder applies the same range check as the point derivation.
  EXPECT_FALSE(EcPrivateKey(NID_sm2, zero));
  EcPointBytes off_curve = again;
  // Flipping the low bit of the last coordinate byte gives a point that is not on the curve, and
  // EcPublicKey must reject it.
  off_curve[63] ^= 1;
  EXPECT_FALSE(EcPublicKey(NID_sm2, off_curve));
}

// The signer with ephemerals made ahead of use, made on demand, and from a
// pool that is emptied faster than its worker fills it.
TEST(Sm2SignerTest, SignaturesVerifyWithOpenSslWhereverTheEphemeralComesFrom) {
  Sm2Signer signer;
  ASSERT_TRUE(signer.Init(testing::PrivateScalar(KeyKind::kSm2).data()));
  EVP_PKEY* key = testing::TestKey(KeyKind::kSm2);
  // Capacity 4 against 20 pool draws in the loop below means the pool runs dry, so signing must
  // fall back to making k itself.
  Sm2EphemeralPool pool(4);
  Bytes previous;
  for (int i = 0; i < 40; ++i) {
    Bytes e = testing::Sm3(Bytes(1, static_cast<uint8_t>(i)));
    // With i = 0, 10, 20 and 30 the digest is all 0xff, which is above n, so the signer must
    // reduce e mod n exactly as OpenSSL does.
    if (i % 10 == 0) e.assign(32, 0xff);  // a digest above the group order
    SecureBytes signature;
    // Even iterations draw k from the pool and odd ones pass nullptr, so both sources of
    // ephemerals are checked.
    ASSERT_TRUE(signer.Sign(e.data(), i % 2 == 0 ? &pool : nullptr, &signature)) << i;
    Bytes rs(signature.data(), signature.data() + signature.size());
    EXPECT_TRUE(testing::OpenSslSm2VerifiesDigest(key, e, rs)) << i;
    EXPECT_NE(rs, previous) << "every signature takes a fresh k";
    previous = rs;
  }
}

TEST(Sm2SignerTest, ScalarsWithoutAUsableKeyAreRefused) {
  // n - 1 (1 + d would be n) and 0; n - 2 is the largest usable scalar.
  Bytes order = testing::FromHex("FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFF7203DF6B21C6052B53BBF40939D54123");
  Bytes minus_one = order, minus_two = order;
  // The order's last byte is large enough that subtracting 1 or 2 needs no borrow.
  minus_one.back() -= 1;
  minus_two.back() -= 2;
  Sm2Signer signer;
  EXPECT_FALSE(signer.Init(Bytes(32, 0).data()));
  EXPECT_FALSE(signer.Init(minus_one.data()));
  EXPECT_FALSE(signer.Init(order.data()));
  // Failed Init calls leave the signer unusable, and Sign then refuses rather than signing with a
  // half-set key.
  EXPECT_FALSE(signer.ready());
  SecureBytes signature;
  EXPECT_FALSE(signer.Sign(Bytes(32, 1).data(), nullptr, &signature));
  // n - 2 is the upper boundary: 1 + d is then n - 1, which is still invertible.
  ASSERT_TRUE(signer.Init(minus_two.data()));
  ASSERT_TRUE(signer.Sign(Bytes(32, 1).data(), nullptr, &signature));
}

TEST(RsaKeysTest, ModulusAndExponentsRebuildTheWholeKey) {
  Bytes n = testing::RsaValue(KeyKind::kRsa2048, OSSL_PKEY_PARAM_RSA_N);
  Bytes d = testing::RsaValue(KeyKind::kRsa2048, OSSL_PKEY_PARAM_RSA_D);
  // e = 65537, big-endian with no padding.
  const uint8_t e[] = {0x01, 0x00, 0x01};
  // Only n, e and d are given, so the primes and the CRT values must be recovered; EVP_PKEY_eq
  // then checks the result against the full reference key.
  ossl::Pkey key = RsaKeyFromExponents(n.data(), n.size(), e, sizeof(e), d.data(), d.size());
  ASSERT_TRUE(key);
  EXPECT_EQ(EVP_PKEY_eq(key.get(), testing::TestKey(KeyKind::kRsa2048)), 1);
  SecureBytes der;
  // The DER round trip must give back the same key that was built from the exponents.
  ASSERT_TRUE(EncodeRsaPrivateKey(key.get(), &der));
  ossl::Pkey decoded = DecodeRsaPrivateKey(der);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(EVP_PKEY_eq(decoded.get(), key.get()), 1);

  // A private exponent that does not belong to (n, e).
  Bytes wrong = d;
  // One flipped bit in d is enough for the exponents to stop matching, and the builder must catch
  // it instead of returning a broken key.
  wrong[255] ^= 2;
  EXPECT_FALSE(RsaKeyFromExponents(n.data(), n.size(), e, sizeof(e), wrong.data(), wrong.size()));
  const uint8_t three[] = {0x03};
  EXPECT_FALSE(RsaKeyFromExponents(n.data(), n.size(), three, sizeof(three), d.data(), d.size()));
}

TEST(RsaKeysTest, RawPrivateOperationIsOpenSslsUnpaddedDecryption) {
  EVP_PKEY* key = testing::TestKey(KeyKind::kRsa2048);
  Bytes block(256, 0x5a);
  // A zero top byte keeps the 256-byte block below the 2048-bit modulus.
  block[0] = 0x00;
  Bytes ours(256);
  ASSERT_TRUE(RsaRawPrivate(key, block.data(), block.size(), ours.data()));
  EXPECT_EQ(ours, testing::OpenSslRsaRawPrivate(block));
  // All 0xff is above the modulus, so there is no valid raw operation on it.
  Bytes too_big(256, 0xff);
  EXPECT_FALSE(RsaRawPrivate(key, too_big.data(), too_big.size(), ours.data()));
  // The input must be exactly the modulus length; a 255-byte block is not left-padded.
  EXPECT_FALSE(RsaRawPrivate(key, block.data(), 255, ours.data()));
}

TEST(BlockCipherTest, Aes128MatchesOpenSsl) {
  const Bytes key = testing::FromHex("2B7E151628AED2A6ABF7158809CF4F3C");
  const Bytes plain = testing::FromHex("6BC1BEE22E409F96E93D7E117393172A");
  const Bytes iv = testing::FromHex("000102030405060708090A0B0C0D0E0F");
  Bytes out(16);
  // The arguments are encrypt, CBC, key, IV (nullptr in ECB) and input; the length must be whole
  // 16-byte blocks.
  ASSERT_TRUE(Aes128Crypt(true, false, key.data(), nullptr, plain.data(), 16, out.data()));
  EXPECT_EQ(out, testing::FromHex("3AD77BB40D7A3660A89ECAF32466EF97"));  // FIPS 197 / SP 800-38A F.1.1
  ASSERT_TRUE(Aes128Crypt(true, true, key.data(), iv.data(), plain.data(), 16, out.data()));
  EXPECT_EQ(out, testing::FromHex("7649ABAC8119B246CEE98E9B12E9197D"));  // SP 800-38A F.2.1
  // The input and output buffers are the same here, so decryption must also work in place.
  ASSERT_TRUE(Aes128Crypt(false, true, key.data(), iv.data(), out.data(), 16, out.data()));
  EXPECT_EQ(out, plain);
  // A 15-byte input is not a whole block, and the call fails rather than padding it.
  EXPECT_FALSE(Aes128Crypt(true, false, key.data(), nullptr, plain.data(), 15, out.data()));
}

}  // namespace
}  // namespace velm::token
