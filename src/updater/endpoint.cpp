#include "updater/endpoint.hpp"

#include <curl/curl.h>

#include <memory>

#include "text/text.hpp"

namespace mq::updater {

namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

}  // namespace

std::string fill_endpoint(std::string_view address_template, std::string_view current_version,
                          std::string_view target, std::string_view arch) {
    std::string address(address_template);
    replace_all(address, "%7B%7Bcurrent_version%7D%7D", current_version);
    replace_all(address, "%7B%7Btarget%7D%7D", target);
    replace_all(address, "%7B%7Barch%7D%7D", arch);
    replace_all(address, "{{current_version}}", current_version);
    replace_all(address, "{{target}}", target);
    replace_all(address, "{{arch}}", arch);
    return address;
}

bool uses_https(std::string_view address) { return text::starts_with_ignoring_ascii_case(address, "https:"); }

Result<void> require_secure_endpoints(const std::vector<std::string>& endpoints) {
    for (const auto& endpoint : endpoints) {
        if (!uses_https(endpoint)) return fail(std::string(kInsecureEndpoint));
    }
    return {};
}

Result<void> check_address(std::string_view address) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
    if (!url) return fail("Failed to read the address `" + std::string(address) + "`: out of memory");
    const std::string text(address);
    if (auto rc = curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0); rc != CURLUE_OK) {
        return fail("invalid address `" + text + "`: " + curl_url_strerror(rc));
    }
    return {};
}

}  // namespace mq::updater
