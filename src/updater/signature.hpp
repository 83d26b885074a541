#pragma once
// Package signatures in the signing tool's format (Ed25519 keys, minisign files).
//
// Public key: base64 of a two-line text file; the second line is base64 of
//   "Ed" | key id (8 bytes) | Ed25519 public key (32 bytes).
// Signature: base64 of a four-line text file:
//   untrusted comment: ...
//   base64 of "Ed" or "ED" | key id (8) | signature (64)
//   trusted comment: <text>
//   base64 of the global signature (64) over signature | <text>
// "Ed" signs the package bytes, "ED" the BLAKE2b-512 digest of them.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace mq::updater {

inline constexpr std::string_view kDifferentKey = "The signature was created with a different key than the one provided";
inline constexpr std::string_view kVerificationFailed = "The signature verification failed";

struct PublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct PackageSignature {
    bool prehashed = false;  // "ED"
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};
};

Result<PublicKey> decode_public_key(std::string_view pubkey_base64);
Result<PackageSignature> decode_signature(std::string_view signature_base64);

// Checks `package` against the release's signature and the configured public key.
Result<void> verify_package(std::span<const std::uint8_t> package, std::string_view signature_base64,
                            std::string_view pubkey_base64);

}  // namespace mq::updater
