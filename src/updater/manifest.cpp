#include "updater/manifest.hpp"

#include "framework/command_args.hpp"
#include "updater/endpoint.hpp"

namespace mq::updater {

namespace {

const OrderedJson* member(const OrderedJson& object, std::string_view key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

Error wrong_type(std::string_view key, const OrderedJson& found, std::string_view expected) {
    return Error{"invalid value for `" + std::string(key) + "`: " + invalid_type_reason(Json(found), expected)};
}

Result<std::optional<std::string>> optional_text(const OrderedJson& object, std::string_view key) {
    const OrderedJson* value = member(object, key);
    if (value == nullptr) return std::optional<std::string>{};
    if (!value->is_string()) return wrong_type(key, *value, "a string");
    return std::optional<std::string>{value->get<std::string>()};
}

// `url` and `signature` of one package; `missing` words the error for an absent member.
Result<PackageRef> read_package(const OrderedJson& object, std::string (*missing)(std::string_view)) {
    PackageRef package;
    for (std::string_view key : {std::string_view("url"), std::string_view("signature")}) {
        auto text = optional_text(object, key);
        if (!text) return Error{text.error()};
        if (!text.value()) return Error{missing(key)};
        (key == "url" ? package.url : package.signature) = std::move(*text.value());
    }
    if (auto valid = check_address(package.url); !valid) return Error{"invalid value for `url`: " + valid.error()};
    // Refused here rather than at download, so an insecure package is never offered.
    if (!uses_https(package.url)) return Error{"invalid value for `url`: " + std::string(kInsecurePackage)};
    return package;
}

std::string missing_top_level(std::string_view key) {
    return "the `" + std::string(key) + "` field was not set on the updater response";
}

std::string missing_in_entry(std::string_view key) { return "missing field `" + std::string(key) + "`"; }

}  // namespace

Result<ReleaseManifest> read_release_manifest(const OrderedJson& manifest) {
    if (!manifest.is_object()) {
        return Error{"invalid release manifest: " + invalid_type_reason(Json(manifest), "a JSON object")};
    }
    ReleaseManifest release;

    const OrderedJson* version = member(manifest, "version");
    const char* version_key = "version";
    if (version == nullptr) {
        version = member(manifest, "name");
        version_key = "name";
    }
    if (version == nullptr) return fail("missing field `version`");
    if (!version->is_string()) return wrong_type(version_key, *version, "a string");
    std::string_view version_text = version->get_ref<const std::string&>();
    while (version_text.starts_with('v')) version_text.remove_prefix(1);
    auto parsed = parse_semver(version_text);
    if (!parsed) return Error{parsed.error()};
    release.version = std::move(parsed).value();

    auto notes = optional_text(manifest, "notes");
    if (!notes) return Error{notes.error()};
    release.notes = std::move(notes).value();

    auto pub_date = optional_text(manifest, "pub_date");
    if (!pub_date) return Error{pub_date.error()};
    if (pub_date.value()) {
        auto date = parse_rfc3339(*pub_date.value());
        if (!date) return fail("invalid value for `pub_date`: " + date.error());
        release.pub_date = date.value();
    }

    if (const OrderedJson* platforms = member(manifest, "platforms")) {
        if (!platforms->is_object()) return wrong_type("platforms", *platforms, "a map");
        release.platforms = *platforms;
    } else {
        auto package = read_package(manifest, missing_top_level);
        if (!package) return Error{package.error()};
        release.package = std::move(package).value();
    }
    return release;
}

Result<PackageRef> package_for(const ReleaseManifest& manifest, std::string_view platform_key) {
    if (!manifest.platforms) return *manifest.package;
    auto entry = manifest.platforms->find(platform_key);
    if (entry == manifest.platforms->end()) {
        return fail("the platform `" + std::string(platform_key) + "` was not found on the response `platforms` object");
    }
    if (!entry->is_object()) {
        return fail("invalid entry `" + std::string(platform_key) +
                    "` in `platforms`: " + invalid_type_reason(Json(*entry), "a JSON object"));
    }
    auto package = read_package(*entry, missing_in_entry);
    if (!package) return fail("invalid entry `" + std::string(platform_key) + "` in `platforms`: " + package.error());
    return package;
}

}  // namespace mq::updater
