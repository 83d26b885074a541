// Package signatures and keys. The input is split at its first NUL into the signature file's
// text and the package; the text is sent as base64 the way a manifest carries it, so the
// fuzzer works on the lines inside.
#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "updater/signature.hpp"

namespace {

std::string base64(std::string_view text) {
    std::string out(sodium_base64_encoded_len(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();  // the terminating NUL
    return out;
}

// A well-formed key of its own: the input never carries the matching secret key.
const std::string& public_key() {
    static const std::string key = [] {
        std::string raw = "Ed01234567";
        raw.append(32, '\x2a');
        return base64("untrusted comment: fuzz key\n" + base64(raw) + "\n");
    }();
    return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string_view signature_file = input.substr(0, input.find('\0'));
    const std::string_view rest = input.substr(std::min(input.size(), signature_file.size() + 1));
    const std::span<const std::uint8_t> package(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size());

    (void)mq::updater::decode_public_key(input);
    (void)mq::updater::decode_public_key(base64(signature_file));
    (void)mq::updater::decode_signature(input);
    MQ_FUZZ_CHECK(!mq::updater::verify_package(package, base64(signature_file), public_key()).ok());
    return 0;
}
