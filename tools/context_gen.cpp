// Turns the application configuration (config/app.json), its capability files and the
// services' permission manifests into constant data: the configuration, the package
// information, the resolved capability tables and the default window icon.
//   mq_context_gen <config/app.json> <output .cpp>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "emit.hpp"
#include "framework/png_image.hpp"
#include "updater/semver.hpp"
#include "updater/signature.hpp"

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using mq::tools::cpp_literal;

namespace {

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

Json read_json(const fs::path& path) {
    try {
        return Json::parse(mq::tools::read_file(path.string()));
    } catch (const Json::exception& error) {
        fail(path.string() + ": " + error.what());
    }
}

// Unknown members are refused, so that a misspelt setting fails the build instead of vanishing.
void expect_members(const Json& object, std::initializer_list<std::string_view> allowed, const std::string& where) {
    if (!object.is_object()) fail(where + ": expected an object");
    for (const auto& [key, value] : object.items())
        if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) fail(where + ": unknown member \"" + key + "\"");
}

const Json& member(const Json& object, const std::string& key, const std::string& where) {
    if (!object.contains(key)) fail(where + ": missing \"" + key + "\"");
    return object.at(key);
}

std::string text(const Json& object, const std::string& key, const std::string& where) {
    const Json& value = member(object, key, where);
    if (!value.is_string() || value.get<std::string>().empty()) fail(where + ": \"" + key + "\" must be a non-empty text");
    return value.get<std::string>();
}

std::vector<std::string> texts(const Json& object, const std::string& key, const std::string& where, bool allow_empty) {
    const Json& value = member(object, key, where);
    if (!value.is_array()) fail(where + ": \"" + key + "\" must be a list of texts");
    std::vector<std::string> out;
    for (const Json& item : value) {
        if (!item.is_string() || item.get<std::string>().empty()) fail(where + ": \"" + key + "\" must hold non-empty texts");
        out.push_back(item.get<std::string>());
    }
    if (out.empty() && !allow_empty) fail(where + ": \"" + key + "\" must not be empty");
    return out;
}

// ---- Package information ----

// The version the updater compares the releases with, without pre-release or build parts, in
// the range of the package information's numbers.
mq::updater::SemVer package_version(const std::string& version) {
    auto parsed = mq::updater::parse_semver(version);
    if (!parsed) fail("version \"" + version + "\" is not MAJOR.MINOR.PATCH: " + parsed.error());
    const mq::updater::SemVer& semver = parsed.value();
    if (!semver.pre.empty() || !semver.build.empty())
        fail("version \"" + version + "\": pre-release and build parts are not supported");
    for (const std::uint64_t part : {semver.major, semver.minor, semver.patch})
        if (part > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
            fail("version \"" + version + "\" is not MAJOR.MINOR.PATCH: a part is too large");
    return semver;
}

// ---- Updater ----

// The updater reads the key only when it checks a package: a key it cannot read fails the build.
void check_public_key(const std::string& pubkey) {
    if (auto key = mq::updater::decode_public_key(pubkey); !key) fail("the updater's pubkey: " + key.error());
}

// ---- Window icon ----

// The 32 x 32 entry of the bundle's icons, which windows show when they set none of their own.
std::vector<std::uint8_t> window_icon(const Json& config, const fs::path& base) {
    const Json& bundle = member(config, "bundle", "app.json");
    expect_members(bundle, {"icon"}, "bundle");
    std::vector<std::uint8_t> icon;
    for (const std::string& name : texts(bundle, "icon", "bundle", false)) {
        const fs::path path = base / name;
        if (!fs::is_regular_file(path)) fail("bundle icon " + path.string() + " does not exist");
        if (!icon.empty() || path.extension() != ".png") continue;
        auto image = mq::read_png_rgba(path);
        if (!image) fail(image.error());
        if (image.value().width == 32 && image.value().height == 32) icon = std::move(image.value().pixels);
    }
    if (icon.size() != 32 * 32 * 4) fail("the bundle has no 32 x 32 PNG icon");
    return icon;
}

// ---- Capabilities ----

struct Permission {
    std::vector<std::string> commands;
    std::vector<std::string> opener_urls;
};

struct Manifest {
    std::string service;  // "opener", "core:window"
    std::set<std::string> commands;
    std::vector<std::string> defaults;
    std::map<std::string, Permission> permissions;  // "allow-default-urls"
};

std::string hyphenated(std::string name) {
    std::replace(name.begin(), name.end(), '_', '-');
    return name;
}

Manifest read_manifest(const fs::path& path) {
    const Json json = read_json(path);
    const std::string where = path.filename().string();
    expect_members(json, {"service", "description", "commands", "default", "permissions"}, where);
    Manifest manifest;
    manifest.service = text(json, "service", where);
    if (json.contains("commands"))
        for (const std::string& command : texts(json, "commands", where, true)) manifest.commands.insert(command);
    manifest.defaults = texts(json, "default", where, true);
    if (json.contains("permissions")) {
        for (const auto& [name, body] : json.at("permissions").items()) {
            const std::string at = where + ": permission " + name;
            expect_members(body, {"description", "commands", "scope"}, at);
            if (name == "default" || std::any_of(manifest.commands.begin(), manifest.commands.end(), [&permission = name](const std::string& c) {
                    return permission == "allow-" + hyphenated(c) || permission == "deny-" + hyphenated(c);
                }))
                fail(at + ": the name is taken by the default set or a command's permission");
            Permission permission;
            if (body.contains("commands")) permission.commands = texts(body, "commands", at, true);
            for (const std::string& command : permission.commands)
                if (!manifest.commands.contains(command)) fail(at + ": unknown command " + command);
            if (body.contains("scope")) {
                if (manifest.service != "opener") fail(at + ": only the opener has a scope");
                const Json& scope = body.at("scope");
                expect_members(scope, {"allow", "deny"}, at + " scope");
                if (scope.contains("deny") && !scope.at("deny").empty()) fail(at + ": denied addresses are not supported");
                for (const Json& entry : member(scope, "allow", at + " scope")) {
                    expect_members(entry, {"url"}, at + " scope entry");
                    permission.opener_urls.push_back(text(entry, "url", at + " scope entry"));
                }
            }
            manifest.permissions.emplace(name, std::move(permission));
        }
    }
    return manifest;
}

// "plugin:window|hide" for command "hide" of "core:window"; the framework's parts drop "core:".
std::string command_key(const std::string& service, const std::string& command) {
    const std::string name = service.starts_with("core:") ? service.substr(5) : service;
    return "plugin:" + name + "|" + command;
}

struct Resolved {
    std::set<std::string> allowed;  // command keys
    std::set<std::string> denied;
    std::vector<std::string> opener_urls;
};

class Resolver {
public:
    explicit Resolver(std::map<std::string, Manifest> manifests) : manifests_(std::move(manifests)) {}

    // The commands one permission reference grants, with default sets expanded.
    Resolved resolve(const std::string& reference) const {
        Resolved resolved;
        add(reference, resolved, 0);
        return resolved;
    }

private:
    void add(const std::string& reference, Resolved& into, int depth) const {
        if (depth > 8) fail("permission " + reference + ": the default sets refer to each other in a cycle");
        const std::size_t colon = reference.rfind(':');
        if (colon == std::string::npos) fail("permission " + reference + " names no service");
        const std::string service = reference.substr(0, colon);
        const std::string name = reference.substr(colon + 1);
        const auto manifest_it = manifests_.find(service);
        if (manifest_it == manifests_.end()) fail("permission " + reference + ": no manifest for service " + service);
        const Manifest& manifest = manifest_it->second;

        if (name == "default") {
            for (const std::string& entry : manifest.defaults)
                add(entry.find(':') == std::string::npos ? service + ":" + entry : entry, into, depth + 1);
            return;
        }
        if (const auto it = manifest.permissions.find(name); it != manifest.permissions.end()) {
            for (const std::string& command : it->second.commands) into.allowed.insert(command_key(service, command));
            for (const std::string& url : it->second.opener_urls)
                if (std::find(into.opener_urls.begin(), into.opener_urls.end(), url) == into.opener_urls.end())
                    into.opener_urls.push_back(url);
            return;
        }
        for (const std::string& command : manifest.commands) {
            if (name == "allow-" + hyphenated(command)) {
                into.allowed.insert(command_key(service, command));
                return;
            }
            if (name == "deny-" + hyphenated(command)) {
                into.denied.insert(command_key(service, command));
                return;
            }
        }
        fail("permission " + reference + " is not in the manifest of " + service);
    }

    std::map<std::string, Manifest> manifests_;
};

struct CapabilityTables {
    std::vector<std::vector<std::string>> window_sets;
    std::map<std::string, std::vector<std::size_t>> allowed;  // command key -> window set per grant
    std::map<std::string, std::vector<std::size_t>> denied;
    std::vector<std::string> opener_urls;
};

CapabilityTables resolve_capabilities(const Json& config, const fs::path& base) {
    const std::string permissions_dir = text(config, "permissions", "app.json");
    std::map<std::string, Manifest> manifests;
    std::vector<fs::path> manifest_files;
    for (const auto& item : fs::directory_iterator(base / permissions_dir))
        if (item.is_regular_file() && item.path().extension() == ".json") manifest_files.push_back(item.path());
    std::sort(manifest_files.begin(), manifest_files.end());
    for (const fs::path& path : manifest_files) {
        Manifest manifest = read_manifest(path);
        const std::string service = manifest.service;
        if (!manifests.emplace(service, std::move(manifest)).second) fail("two manifests for service " + service);
    }
    const Resolver resolver(std::move(manifests));

    CapabilityTables tables;
    for (const std::string& file : texts(config, "capabilities", "app.json", false)) {
        const Json capability = read_json(base / file);
        expect_members(capability, {"identifier", "description", "windows", "permissions"}, file);
        text(capability, "identifier", file);
        const std::vector<std::string> windows = texts(capability, "windows", file, false);
        auto known = std::find(tables.window_sets.begin(), tables.window_sets.end(), windows);
        if (known == tables.window_sets.end()) known = tables.window_sets.insert(tables.window_sets.end(), windows);
        const std::size_t window_set = static_cast<std::size_t>(known - tables.window_sets.begin());

        // Each reference adds one grant per command it names; a command named twice is granted twice.
        for (const std::string& reference : texts(capability, "permissions", file, false)) {
            const Resolved resolved = resolver.resolve(reference);
            for (const std::string& key : resolved.allowed) tables.allowed[key].push_back(window_set);
            for (const std::string& key : resolved.denied) tables.denied[key].push_back(window_set);
            for (const std::string& url : resolved.opener_urls)
                if (std::find(tables.opener_urls.begin(), tables.opener_urls.end(), url) == tables.opener_urls.end())
                    tables.opener_urls.push_back(url);
        }
    }
    return tables;
}

void emit_command_table(std::ostream& out, const std::string& name,
                        const std::map<std::string, std::vector<std::size_t>>& table) {
    if (table.empty()) return;
    out << "constexpr Grant " << name << "_grants[] = {\n";
    for (const auto& [key, grants] : table)
        for (const std::size_t window_set : grants) out << "    {windows" << window_set << "},  // " << key << "\n";
    out << "};\n\nconstexpr CommandGrants " << name << "[] = {\n";
    std::size_t offset = 0;
    for (const auto& [key, grants] : table) {
        out << "    {" << cpp_literal(key) << ", {" << name << "_grants + " << offset << ", " << grants.size() << "}},\n";
        offset += grants.size();
    }
    out << "};\n\n";
}

// ---- Configuration ----

struct WindowField {
    std::string_view json;
    std::string_view cpp;
    enum class Kind { Text, Size, Flag } kind;
};

constexpr WindowField kWindowFields[] = {
    {"label", "label", WindowField::Kind::Text},
    {"url", "url", WindowField::Kind::Text},
    {"title", "title", WindowField::Kind::Text},
    {"width", "width", WindowField::Kind::Size},
    {"height", "height", WindowField::Kind::Size},
    {"minWidth", "min_width", WindowField::Kind::Size},
    {"minHeight", "min_height", WindowField::Kind::Size},
    {"center", "center", WindowField::Kind::Flag},
    {"visible", "visible", WindowField::Kind::Flag},
    {"focus", "focus", WindowField::Kind::Flag},
    {"resizable", "resizable", WindowField::Kind::Flag},
    {"maximizable", "maximizable", WindowField::Kind::Flag},
    {"minimizable", "minimizable", WindowField::Kind::Flag},
    {"closable", "closable", WindowField::Kind::Flag},
    {"decorations", "decorations", WindowField::Kind::Flag},
    {"alwaysOnTop", "always_on_top", WindowField::Kind::Flag},
    {"skipTaskbar", "skip_taskbar", WindowField::Kind::Flag},
    {"transparent", "transparent", WindowField::Kind::Flag},
    {"shadow", "shadow", WindowField::Kind::Flag},
    {"dragDropEnabled", "drag_drop_enabled", WindowField::Kind::Flag},
};

void emit_window(std::ostream& out, const Json& window, std::set<std::string>& labels) {
    const std::string where = "window " + (window.is_object() && window.contains("label") ? window.at("label").dump() : "?");
    if (!window.is_object()) fail(where + ": expected an object");
    for (const auto& [key, value] : window.items())
        if (std::none_of(std::begin(kWindowFields), std::end(kWindowFields),
                         [&attribute = key](const WindowField& field) { return field.json == attribute; }))
            fail(where + ": unknown attribute \"" + key + "\"");
    const std::string label = text(window, "label", where);
    text(window, "url", where);
    if (!labels.insert(label).second) fail("two windows labelled " + label);

    out << "    {\n        WindowConfig window;\n";
    for (const WindowField& field : kWindowFields) {
        const std::string key(field.json);
        if (!window.contains(key)) continue;
        const Json& value = window.at(key);
        out << "        window." << field.cpp << " = ";
        switch (field.kind) {
            case WindowField::Kind::Text:
                if (!value.is_string()) fail(where + ": \"" + key + "\" must be a text");
                out << cpp_literal(value.get<std::string>());
                break;
            case WindowField::Kind::Size:
                if (!value.is_number_integer() || value.get<long long>() <= 0 || value.get<long long>() > 100000)
                    fail(where + ": \"" + key + "\" must be a positive whole number of pixels");
                out << value.get<long long>();
                break;
            case WindowField::Kind::Flag:
                if (!value.is_boolean()) fail(where + ": \"" + key + "\" must be true or false");
                out << (value.get<bool>() ? "true" : "false");
                break;
        }
        out << ";\n";
    }
    out << "        config.windows.push_back(std::move(window));\n    }\n";
}

std::string emit(const Json& config, const fs::path& base) {
    expect_members(config, {"productName", "version", "identifier", "package", "windows", "capabilities", "permissions",
                            "bundle", "plugins"},
                   "app.json");
    const std::string version = text(config, "version", "app.json");
    const mq::updater::SemVer parsed = package_version(version);

    const Json& package = member(config, "package", "app.json");
    expect_members(package, {"name", "authors", "description", "packageName"}, "package");
    std::string authors;
    for (const std::string& author : texts(package, "authors", "package", false))
        authors += (authors.empty() ? "" : ", ") + author;

    const Json& plugins = member(config, "plugins", "app.json");
    expect_members(plugins, {"updater"}, "plugins");
    const Json& updater = member(plugins, "updater", "plugins");
    expect_members(updater, {"endpoints", "pubkey"}, "plugins.updater");
    const std::vector<std::string> endpoints = texts(updater, "endpoints", "plugins.updater", false);
    const std::string pubkey = text(updater, "pubkey", "plugins.updater");
    check_public_key(pubkey);

    const Json& windows = member(config, "windows", "app.json");
    if (!windows.is_array() || windows.empty()) fail("app.json: \"windows\" must be a non-empty list");

    const std::vector<std::uint8_t> icon = window_icon(config, base);
    const CapabilityTables capabilities = resolve_capabilities(config, base);

    std::ostringstream out;
    out << "// Generated by mq_context_gen from config/ and icons/. Do not edit.\n"
        << "#include <utility>\n\n#include \"context/generated.hpp\"\n\n"
        << "namespace mq::context::generated {\n\nnamespace {\n\n";
    for (std::size_t i = 0; i < capabilities.window_sets.size(); ++i) {
        out << "constexpr std::string_view windows" << i << "[] = {";
        for (const std::string& label : capabilities.window_sets[i]) out << cpp_literal(label) << ", ";
        out << "};\n";
    }
    out << "\n";
    emit_command_table(out, "allowed", capabilities.allowed);
    emit_command_table(out, "denied", capabilities.denied);
    if (!capabilities.opener_urls.empty()) {
        out << "constexpr std::string_view opener[] = {";
        for (const std::string& url : capabilities.opener_urls) out << cpp_literal(url) << ", ";
        out << "};\n\n";
    }
    out << "// 32 x 32 RGBA, rows from the top.\n";
    mq::tools::write_byte_array(out, "icon", icon);
    out << "\n}  // namespace\n\n"
        << "constinit const std::span<const CommandGrants> allowed_commands{"
        << (capabilities.allowed.empty() ? "" : "allowed") << "};\n"
        << "constinit const std::span<const CommandGrants> denied_commands{"
        << (capabilities.denied.empty() ? "" : "denied") << "};\n"
        << "constinit const std::span<const std::string_view> opener_urls{"
        << (capabilities.opener_urls.empty() ? "" : "opener") << "};\n"
        << "constinit const std::span<const std::uint8_t> default_window_icon{icon};\n\n";

    out << "AppConfig app_config() {\n    AppConfig config;\n"
        << "    config.product_name = " << cpp_literal(text(config, "productName", "app.json")) << ";\n"
        << "    config.version = " << cpp_literal(version) << ";\n"
        << "    config.identifier = " << cpp_literal(text(config, "identifier", "app.json")) << ";\n";
    std::set<std::string> labels;
    for (const Json& window : windows) emit_window(out, window, labels);
    for (const std::string& endpoint : endpoints)
        out << "    config.updater.endpoints.push_back(" << cpp_literal(endpoint) << ");\n";
    out << "    config.updater.pubkey = " << cpp_literal(pubkey) << ";\n    return config;\n}\n\n";

    out << "PackageInfo package_info() {\n    PackageInfo package;\n"
        << "    package.name = " << cpp_literal(text(package, "name", "package")) << ";\n"
        << "    package.version = " << cpp_literal(version) << ";\n"
        << "    package.major = " << parsed.major << ";\n"
        << "    package.minor = " << parsed.minor << ";\n"
        << "    package.patch = " << parsed.patch << ";\n"
        << "    package.authors = " << cpp_literal(authors) << ";\n"
        << "    package.description = " << cpp_literal(text(package, "description", "package")) << ";\n"
        << "    package.package_name = " << cpp_literal(text(package, "packageName", "package")) << ";\n"
        << "    return package;\n}\n\n}  // namespace mq::context::generated\n";
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: mq_context_gen <app.json> <output .cpp>\n";
        return 2;
    }
    try {
        const fs::path config_path = argv[1];
        mq::tools::write_file(argv[2], emit(read_json(config_path), config_path.parent_path()));
    } catch (const std::exception& error) {
        std::cerr << "mq_context_gen: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
