#include "updater/updater.hpp"

#include <algorithm>
#include <chrono>

#include "framework/bounded_json.hpp"
#include "net/status_text.hpp"
#include "text/text.hpp"
#include "updater/endpoint.hpp"
#include "updater/signature.hpp"

namespace mq::updater {

namespace {

bool is_success(long status) { return status >= 200 && status <= 299; }

HttpOptions http_options(const UpdaterConfig& config, std::optional<std::chrono::milliseconds> timeout,
                         const std::optional<std::string>& proxy) {
    return HttpOptions{timeout, nullptr, config.stall_limit, proxy, config.ca_file};
}

// The check's failure once its deadline has passed, with what the last request came to.
std::string check_too_long(std::chrono::milliseconds limit, const std::optional<std::string>& last) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
    std::string text = "The update service did not answer within " +
                       (seconds > 0 && limit.count() % 1000 == 0 ? std::to_string(seconds) + " s"
                                                                 : std::to_string(limit.count()) + " ms");
    return last ? text + " (" + *last + ")" : text;
}

Result<OrderedJson> parse_json(std::string_view body) {
    auto parsed = parse_bounded_ordered_json(body);
    if (!parsed) return fail("the update service's answer is not valid JSON: " + parsed.error());
    return parsed;
}

}  // namespace

std::string user_agent(std::string_view version) { return "marrowquill-updater/" + std::string(version); }

Result<std::optional<FoundUpdate>> check_for_update(const UpdaterConfig& config, const CheckOptions& options) {
    auto current = parse_semver(config.current_version);
    if (!current) return fail("invalid current version `" + config.current_version + "`: " + current.error());
    const std::string target = options.target.value_or(config.target);
    const std::string platform_key = options.target.value_or(config.target + "-" + config.arch);
    const auto headers = request_headers(options.headers, "application/json", user_agent(config.current_version));
    // A service that trickles a byte now and then stays under the stall limit: the check as a
    // whole has a deadline too.
    const auto limit = std::min(config.check_limit, options.timeout.value_or(config.check_limit));
    const auto deadline = config.clock() + limit;
    // Only this clock ends a request at the deadline, so that whatever ends it there is named as
    // the check's bound.
    HttpOptions http = http_options(config, std::nullopt, options.proxy);
    http.time_left = [&] { return std::chrono::ceil<std::chrono::milliseconds>(deadline - config.clock()); };

    std::optional<ReleaseManifest> release;
    OrderedJson raw_json;
    std::optional<std::string> remembered;
    for (const auto& endpoint : config.endpoints) {
        const std::string url = fill_endpoint(endpoint, config.current_version, target, config.arch);
        if (auto valid = check_address(url); !valid) return Error{valid.error()};

        if (config.clock() >= deadline) return fail(check_too_long(limit, remembered));
        // One byte past the bound is enough for the parse to refuse the answer as too large. A
        // refusal's body is not read: the next endpoint is asked instead.
        std::string body;
        auto status = http_get(url, headers, http,
                               BodySink{[](const HttpResponse& head) { return is_success(head.status); },
                                        [&](std::string_view piece) {
                                            const std::size_t room = kOutsideJsonBounds.max_bytes + 1 - body.size();
                                            body.append(piece.substr(0, room));
                                            return piece.size() < room;
                                        }});
        if (!status) {
            if (config.clock() >= deadline) return fail(check_too_long(limit, status.error()));
            remembered = status.error();
            continue;
        }
        if (status.value() == 204) return std::optional<FoundUpdate>{};
        if (!is_success(status.value())) continue;

        auto json = parse_json(body);
        if (!json) return Error{json.error()};
        auto manifest = read_release_manifest(json.value());
        if (!manifest) {
            remembered = manifest.error();
            continue;
        }
        release = std::move(manifest).value();
        raw_json = std::move(json).value();
        remembered.reset();
        break;
    }
    if (!release) return fail(remembered.value_or(std::string(kNoValidRelease)));

    if (!is_update(release->version, current.value(), options.allow_downgrades)) return std::optional<FoundUpdate>{};
    auto package = package_for(*release, platform_key);
    if (!package) return Error{package.error()};

    FoundUpdate update;
    update.current_version = config.current_version;
    update.version = release->version;
    update.date = release->pub_date;
    update.notes = release->notes;
    update.raw_json = std::move(raw_json);
    update.package = std::move(package).value();
    update.headers = options.headers;
    update.timeout = options.timeout;
    update.proxy = options.proxy;
    return std::optional<FoundUpdate>{std::move(update)};
}

OrderedJson update_metadata(std::uint32_t rid, const FoundUpdate& update) {
    OrderedJson metadata = OrderedJson::object();
    metadata["rid"] = rid;
    metadata["currentVersion"] = update.current_version;
    metadata["version"] = to_string(update.version);
    metadata["date"] = update.date ? OrderedJson(format_rfc3339(*update.date)) : OrderedJson();
    metadata["body"] = update.notes ? OrderedJson(*update.notes) : OrderedJson();
    metadata["rawJson"] = update.raw_json;
    return metadata;
}

Result<PackageFile> download_update(const UpdaterConfig& config, const FoundUpdate& update, const DownloadOptions& options,
                                    const ProgressSink& progress, const std::filesystem::path& folder) {
    std::vector<HttpHeader> caller = options.headers;
    for (const auto& kept : update.headers) {
        const bool replaced = std::any_of(caller.begin(), caller.end(), [&](const HttpHeader& h) { return text::equals_ignoring_ascii_case(h.name, kept.name); });
        if (!replaced) caller.push_back(kept);
    }
    const auto headers = request_headers(caller, "application/octet-stream", user_agent(config.current_version));
    const HttpOptions http = http_options(config, options.timeout ? options.timeout : update.timeout, update.proxy);

    auto file = PackageFile::create(folder);
    if (!file) return Error{file.error()};
    PackageFile& package = file.value();
    std::optional<std::string> failure;  // why the transfer was stopped
    std::optional<std::uint64_t> length;
    bool started = false;
    BodySink sink;
    sink.on_head = [&](const HttpResponse& response) {
        if (!is_success(response.status)) return false;
        if (auto header = response.header("Content-Length")) length = net::parse_content_length(*header);
        if (length && *length > kMaxPackageBytes) {
            failure = std::string(kPackageTooLarge);
            return false;
        }
        return true;
    };
    sink.on_piece = [&](std::string_view piece) {
        // A length that was absent or understated does not buy room past the bound.
        if (package.size() + piece.size() > kMaxPackageBytes) {
            failure = std::string(kPackageTooLarge);
            return false;
        }
        // "Started" comes with the first piece, so an empty body reports only "Finished".
        if (!started) {
            started = true;
            OrderedJson data = OrderedJson::object();
            data["contentLength"] = length ? OrderedJson(*length) : OrderedJson();
            progress(OrderedJson{{"event", "Started"}, {"data", std::move(data)}});
        }
        progress(OrderedJson{{"event", "Progress"}, {"data", {{"chunkLength", piece.size()}}}});
        if (auto stored = package.append(piece); !stored) {
            failure = stored.error();
            return false;
        }
        return true;
    };
    auto status = http_get(update.package.url, headers, http, sink);
    if (!status) return Error{status.error()};
    if (failure) return fail(*failure);
    if (!is_success(status.value())) return fail("Download request failed with status: " + net::status_text(status.value()));
    progress(OrderedJson{{"event", "Finished"}});

    if (auto mapped = package.finish(); !mapped) return Error{mapped.error()};
    if (auto verified = verify_package(package.bytes(), update.package.signature, config.pubkey); !verified) {
        return Error{verified.error()};
    }
    return std::move(file).value();
}

}  // namespace mq::updater
