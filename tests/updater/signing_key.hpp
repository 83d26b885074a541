#pragma once
// A signing key made for the test, and signatures in the signing tool's file format.
#include <sodium.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mq::testing {

inline std::string to_base64(std::string_view bytes) {
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

inline std::string as_string(const std::uint8_t* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// The parts of one signature file, before encoding; tests bend them to make bad files.
struct SignatureParts {
    std::string algorithm = "Ed";
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};

    std::string file() const {
        return "untrusted comment: signature from the test key\n" +
               to_base64(algorithm + as_string(key_id.data(), 8) + as_string(signature.data(), 64)) +
               "\ntrusted comment: " + trusted_comment + "\n" + to_base64(as_string(global_signature.data(), 64)) +
               "\n";
    }
    // What a release manifest carries: the file, base64-encoded.
    std::string encoded() const { return to_base64(file()); }
};

class SigningKey {
public:
    SigningKey() {
        if (sodium_init() < 0) throw std::runtime_error("libsodium");
        crypto_sign_keypair(public_key_.data(), secret_key_.data());
        randombytes_buf(key_id_.data(), key_id_.size());
    }

    const std::array<std::uint8_t, 8>& key_id() const { return key_id_; }

    // The configuration's form: base64 of the two-line public-key file.
    std::string public_key_base64() const {
        static constexpr char kHex[] = "0123456789ABCDEF";
        std::string id_hex;
        for (int i = 7; i >= 0; --i) {
            id_hex += kHex[key_id_[static_cast<std::size_t>(i)] >> 4];
            id_hex += kHex[key_id_[static_cast<std::size_t>(i)] & 15];
        }
        const std::string file = "untrusted comment: minisign public key " + id_hex + "\n" +
                                 to_base64("Ed" + as_string(key_id_.data(), 8) + as_string(public_key_.data(), 32)) +
                                 "\n";
        return to_base64(file);
    }

    SignatureParts sign_parts(std::string_view data, bool prehashed = false,
                              std::string trusted_comment = "timestamp:1700000000\tfile:package") const {
        SignatureParts parts;
        parts.algorithm = prehashed ? "ED" : "Ed";
        parts.key_id = key_id_;
        parts.trusted_comment = std::move(trusted_comment);
        std::vector<std::uint8_t> message(data.begin(), data.end());
        if (prehashed) {
            message.assign(crypto_generichash_BYTES_MAX, 0);
            crypto_generichash(message.data(), message.size(), reinterpret_cast<const unsigned char*>(data.data()),
                               data.size(), nullptr, 0);
        }
        crypto_sign_detached(parts.signature.data(), nullptr, message.data(), message.size(), secret_key_.data());
        std::string global = as_string(parts.signature.data(), 64) + parts.trusted_comment;
        crypto_sign_detached(parts.global_signature.data(), nullptr, reinterpret_cast<const unsigned char*>(global.data()),
                             global.size(), secret_key_.data());
        return parts;
    }

    std::string sign(std::string_view data, bool prehashed = false) const { return sign_parts(data, prehashed).encoded(); }

private:
    std::array<std::uint8_t, 32> public_key_{};
    std::array<std::uint8_t, 64> secret_key_{};
    std::array<std::uint8_t, 8> key_id_{};
};

// A 64-byte ELF header for x86-64: enough for the installer to take it as this machine's
// executable. `tag` makes packages tell apart.
inline std::string fake_executable(std::string_view tag) {
    std::string elf(64, '\0');
    elf[0] = 0x7F;
    elf[1] = 'E';
    elf[2] = 'L';
    elf[3] = 'F';
    elf[4] = 2;   // 64-bit
    elf[5] = 1;   // little-endian
    elf[6] = 1;   // version
    elf[16] = 2;  // executable
    elf[18] = 62; // x86-64
    return elf + std::string(tag);
}

}  // namespace mq::testing
