#include "llm/request_id.hpp"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

namespace mq::llm {

std::string format_uuid_v4(std::array<std::uint8_t, 16> bytes) {
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    id.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
        id += kHex[bytes[i] >> 4];
        id += kHex[bytes[i] & 0x0F];
    }
    return id;
}

bool is_request_id(std::string_view text) {
    static constexpr std::string_view kForm = "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx";
    if (text.size() != kForm.size()) return false;
    for (std::size_t i = 0; i < kForm.size(); ++i) {
        const char c = text[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        switch (kForm[i]) {
            case 'x': if (!hex) return false; break;
            case 'y': if (c != '8' && c != '9' && c != 'a' && c != 'b') return false; break;
            default: if (c != kForm[i]) return false;
        }
    }
    return true;
}

std::string new_request_id() {
    std::array<std::uint8_t, 16> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            // Without a random source no id can be made: this ends the task that needed one.
            throw std::system_error(errno, std::generic_category(), "Failed to read the system's random source");
        }
        filled += static_cast<std::size_t>(got);
    }
    return format_uuid_v4(bytes);
}

}  // namespace mq::llm
