#include <gtest/gtest.h>

#include "signing_key.hpp"
#include "updater/signature.hpp"

namespace mq::updater {
namespace {

using testing::SignatureParts;
using testing::SigningKey;
using testing::to_base64;

std::span<const std::uint8_t> bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string verify(std::string_view data, const std::string& signature, const std::string& pubkey) {
    auto result = verify_package(bytes(data), signature, pubkey);
    return result.ok() ? "ok" : result.error();
}

const std::string kPackage = "the package bytes \x01\x02\x03";

TEST(Signature, PublicKeyHasTheConfiguredForm) {
    SigningKey key;
    const std::string pubkey = key.public_key_base64();
    EXPECT_EQ(pubkey.size(), 152u);
    auto decoded = decode_public_key(pubkey);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded.value().key_id, key.key_id());
}

TEST(Signature, AcceptsBothAlgorithms) {
    SigningKey key;
    EXPECT_EQ(verify(kPackage, key.sign(kPackage, false), key.public_key_base64()), "ok");
    EXPECT_EQ(verify(kPackage, key.sign(kPackage, true), key.public_key_base64()), "ok");
    EXPECT_EQ(verify("", key.sign("", false), key.public_key_base64()), "ok");
}

TEST(Signature, RefusesWhatDoesNotMatch) {
    SigningKey key;
    SigningKey other;
    const std::string pubkey = key.public_key_base64();

    SignatureParts other_key_same_id = other.sign_parts(kPackage);
    other_key_same_id.key_id = key.key_id();

    SignatureParts changed_comment = key.sign_parts(kPackage);
    changed_comment.trusted_comment += " (edited)";

    SignatureParts bad_global = key.sign_parts(kPackage);
    bad_global.global_signature[0] ^= 1;

    // "ED" with a signature over the bytes rather than their digest.
    SignatureParts relabelled = key.sign_parts(kPackage, false);
    relabelled.algorithm = "ED";

    SignatureParts unknown_algorithm = key.sign_parts(kPackage);
    unknown_algorithm.algorithm = "Rs";

    const struct {
        const char* name;
        std::string data;
        std::string signature;
        std::string expected;
    } cases[] = {
        {"tampered bytes", kPackage + "!", key.sign(kPackage), std::string(kVerificationFailed)},
        {"tampered prehashed", kPackage + "!", key.sign(kPackage, true), std::string(kVerificationFailed)},
        {"other key", kPackage, other.sign(kPackage), std::string(kDifferentKey)},
        {"other key with our id", kPackage, other_key_same_id.encoded(), std::string(kVerificationFailed)},
        {"trusted comment edited", kPackage, changed_comment.encoded(), std::string(kVerificationFailed)},
        {"global signature broken", kPackage, bad_global.encoded(), std::string(kVerificationFailed)},
        {"ED over the bytes", kPackage, relabelled.encoded(), std::string(kVerificationFailed)},
        {"unknown algorithm", kPackage, unknown_algorithm.encoded(), "Invalid signature: unsupported signature algorithm"},
        {"not base64", kPackage, "not base64!",
         "The signature is not a valid base64 string; it must be the contents of the signature file as a string"},
        {"three lines", kPackage, to_base64("untrusted comment: x\nAAAA\ntrusted comment: y\n"),
         "Invalid signature: expected four lines"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(verify(c.data, c.signature, pubkey), c.expected) << c.name;
    }
}

TEST(Signature, ReadsCarriageReturnLineEnds) {
    SigningKey key;
    std::string file = key.sign_parts(kPackage).file();
    std::string crlf;
    for (char c : file) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(verify(kPackage, to_base64(crlf), key.public_key_base64()), "ok");
}

TEST(Signature, RefusesAMalformedPublicKey) {
    SigningKey key;
    const std::string signature = key.sign(kPackage);
    EXPECT_EQ(verify(kPackage, signature, "%%%"), "Invalid public key: the key is not a valid base64 string");
    EXPECT_EQ(verify(kPackage, signature, to_base64("untrusted comment: x\n" + to_base64("Ed12345678") + "\n")),
              "Invalid public key: the key line is not a base64 Ed25519 key");
}

}  // namespace
}  // namespace mq::updater
