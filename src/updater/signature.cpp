#include "updater/signature.hpp"

#include <sodium.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace mq::updater {

namespace {

bool sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::optional<std::vector<std::uint8_t>> from_base64(std::string_view text) {
    std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    out.resize(length);
    return out;
}

// Lines ended by "\n" or "\r\n"; a last line without an end counts too.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& to, const std::vector<std::uint8_t>& from, std::size_t offset) {
    std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(offset), N, to.begin());
}

constexpr std::string_view kTrustedPrefix = "trusted comment: ";

}  // namespace

Result<PublicKey> decode_public_key(std::string_view pubkey_base64) {
    auto file = from_base64(pubkey_base64);
    if (!file) return fail("Invalid public key: the key is not a valid base64 string");
    auto lines = split_lines(as_text(*file));
    if (lines.size() != 2) return fail("Invalid public key: expected a comment line and a key line");
    auto raw = from_base64(lines[1]);
    if (!raw || raw->size() != 42) return fail("Invalid public key: the key line is not a base64 Ed25519 key");
    if ((*raw)[0] != 'E' || ((*raw)[1] != 'd' && (*raw)[1] != 'D')) {
        return fail("Invalid public key: unsupported key algorithm");
    }
    PublicKey key;
    copy_into(key.key_id, *raw, 2);
    copy_into(key.key, *raw, 10);
    return key;
}

Result<PackageSignature> decode_signature(std::string_view signature_base64) {
    auto file = from_base64(signature_base64);
    if (!file) {
        return fail(
            "The signature is not a valid base64 string; it must be the contents of the signature file as a string");
    }
    auto lines = split_lines(as_text(*file));
    if (lines.size() != 4) return fail("Invalid signature: expected four lines");
    auto raw = from_base64(lines[1]);
    if (!raw || raw->size() != 74) return fail("Invalid signature: the signature line is not a base64 Ed25519 signature");
    PackageSignature signature;
    if ((*raw)[0] == 'E' && (*raw)[1] == 'd') {
        signature.prehashed = false;
    } else if ((*raw)[0] == 'E' && (*raw)[1] == 'D') {
        signature.prehashed = true;
    } else {
        return fail("Invalid signature: unsupported signature algorithm");
    }
    copy_into(signature.key_id, *raw, 2);
    copy_into(signature.signature, *raw, 10);
    if (!lines[2].starts_with(kTrustedPrefix)) return fail("Invalid signature: the trusted comment is missing");
    signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
    auto global = from_base64(lines[3]);
    if (!global || global->size() != 64) return fail("Invalid signature: the global signature is not valid");
    copy_into(signature.global_signature, *global, 0);
    return signature;
}

Result<void> verify_package(std::span<const std::uint8_t> package, std::string_view signature_base64,
                            std::string_view pubkey_base64) {
    if (!sodium_ready()) return fail("Failed to check the signature: the cryptography library could not start");
    auto key = decode_public_key(pubkey_base64);
    if (!key) return Error{key.error()};
    auto signature = decode_signature(signature_base64);
    if (!signature) return Error{signature.error()};
    const auto& sig = signature.value();
    if (sig.key_id != key.value().key_id) return fail(std::string(kDifferentKey));

    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    std::span<const std::uint8_t> message = package;
    if (sig.prehashed) {
        crypto_generichash(digest.data(), digest.size(), package.data(), package.size(), nullptr, 0);
        message = digest;
    }
    if (crypto_sign_verify_detached(sig.signature.data(), message.data(), message.size(), key.value().key.data()) != 0) {
        return fail(std::string(kVerificationFailed));
    }

    std::vector<std::uint8_t> global_message(sig.signature.begin(), sig.signature.end());
    global_message.insert(global_message.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
    if (crypto_sign_verify_detached(sig.global_signature.data(), global_message.data(), global_message.size(),
                                    key.value().key.data()) != 0) {
        return fail(std::string(kVerificationFailed));
    }
    return {};
}

}  // namespace mq::updater
