#include "platform/linux/asset_scheme.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/page_bridge.hpp"

namespace mq::linux_backend {

namespace {

constexpr const char* kHostKey = "mq-host";

void serve_scheme_request(WebKitURISchemeRequest* request, gpointer) {
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    auto* host = view != nullptr ? static_cast<const PageHost*>(g_object_get_data(G_OBJECT(view), kHostKey)) : nullptr;
    const char* path = webkit_uri_scheme_request_get_path(request);
    std::optional<ServedAsset> asset;
    if (host != nullptr && host->serve) asset = host->serve(path != nullptr && *path != '\0' ? path : "/");
    if (!asset) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    auto* bytes = new std::vector<std::uint8_t>(std::move(asset->bytes));
    GInputStream* stream = g_memory_input_stream_new_from_data(
        bytes->data(), static_cast<gssize>(bytes->size()), nullptr);
    g_object_set_data_full(G_OBJECT(stream), "mq-bytes", bytes,
                           [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); });
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(bytes->size()));
    webkit_uri_scheme_response_set_content_type(response, asset->mime_type.c_str());
    if (!asset->content_security_policy.empty()) {
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Content-Security-Policy", asset->content_security_policy.c_str());
        webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    }
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

}  // namespace

void serve_asset_scheme(WebKitWebContext* context) {
    const std::string scheme(kAssetScheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_scheme_request, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

void set_asset_host(WebKitWebView* view, const PageHost* host) {
    g_object_set_data(G_OBJECT(view), kHostKey, const_cast<PageHost*>(host));
}

}  // namespace mq::linux_backend
