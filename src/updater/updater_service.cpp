#include "updater/updater_service.hpp"

#include <map>
#include <mutex>
#include <thread>

#include "framework/app.hpp"
#include "framework/command_args.hpp"
#include "updater/endpoint.hpp"
#include "updater/linux_install.hpp"
#include "updater/updater.hpp"

namespace mq::updater {

struct UpdaterState {
    UpdaterConfig config;
    std::filesystem::path install_path;
    std::shared_ptr<const Desktop> desktop;  // where the program is, when no install path is given
    std::filesystem::path dpkg_info;

    struct Pending {
        FoundUpdate update;
        std::shared_ptr<const PackageFile> package;  // verified, set by "download"
    };
    std::mutex mutex;
    std::uint32_t next_rid = 1;
    std::map<std::uint32_t, Pending> updates;
    std::mutex install_mutex;  // one install at a time
    std::once_flag source_read;
    std::optional<std::string> source;  // set once, under source_read

    std::uint32_t keep(FoundUpdate update) {
        std::lock_guard lock(mutex);
        const std::uint32_t rid = next_rid++;
        updates.emplace(rid, Pending{std::move(update), nullptr});
        return rid;
    }

    std::optional<Pending> find(std::uint32_t rid) {
        std::lock_guard lock(mutex);
        auto it = updates.find(rid);
        if (it == updates.end()) return std::nullopt;
        return it->second;
    }

    void keep_package(std::uint32_t rid, std::shared_ptr<const PackageFile> package) {
        std::lock_guard lock(mutex);
        if (auto it = updates.find(rid); it != updates.end()) it->second.package = std::move(package);
    }

    Result<std::filesystem::path> install_target() const {
        if (!install_path.empty()) return install_path;
        if (!desktop) return fail("Failed to find the running executable: no desktop");
        return desktop->program_path();
    }

    // Where the updates come from when this copy must not or cannot install them; read once,
    // since it means reading every file list of the package manager.
    std::optional<std::string> updates_from_elsewhere() {
        std::call_once(source_read, [this] {
            auto target = install_target();
            // Without a known executable the install fails on its own with the reason.
            if (target) source = updater::updates_from_elsewhere(target.value(), dpkg_info);
        });
        return source;
    }

    // The package is downloaded beside the file it replaces: the same disk, and not a
    // temporary folder that may live in memory.
    Result<std::filesystem::path> download_folder() const {
        auto target = install_target();
        if (!target) return Error{target.error()};
        return target.value().parent_path().empty() ? std::filesystem::path(".") : target.value().parent_path();
    }

    Result<void> install(const PackageFile& package) {
        std::lock_guard lock(install_mutex);
        auto target = install_target();
        if (!target) return Error{target.error()};
        return install_linux_package(package.bytes(), target.value());
    }
};

namespace {

Result<HttpHeader> read_header(const Json& pair) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
        return fail(invalid_type_reason(pair, "a [name, value] pair of strings"));
    }
    HttpHeader header{pair[0].get<std::string>(), pair[1].get<std::string>()};
    if (!is_valid_header_name(header.name)) return fail("invalid HTTP header name `" + header.name + "`");
    if (!is_valid_header_value(header.value)) return fail("invalid HTTP header value for `" + header.name + "`");
    return header;
}

Result<std::vector<HttpHeader>> read_headers(const Json& value) {
    return read_sequence<HttpHeader>(value, "a sequence of [name, value] pairs", read_header);
}

Result<std::chrono::milliseconds> read_timeout(const Json& value) {
    auto ms = read_whole_number(value, std::uint64_t(INT32_MAX), "a number of milliseconds");
    if (!ms) return Error{ms.error()};
    return std::chrono::milliseconds(ms.value());
}

Result<std::uint32_t> read_rid(const Json& value) {
    auto rid = read_whole_number(value, UINT32_MAX, "u32");
    if (!rid) return Error{rid.error()};
    return static_cast<std::uint32_t>(rid.value());
}

// The headers and the time bound that a check and a download both take.
template <class Options>
Result<void> read_request(const CommandArgs& args, Options& options) {
    auto headers = args.optional_record<std::vector<HttpHeader>>("headers", read_headers);
    if (!headers) return Error{headers.error()};
    options.headers = std::move(headers).value().value_or(std::vector<HttpHeader>{});
    auto timeout = args.optional_record<std::chrono::milliseconds>("timeout", read_timeout);
    if (!timeout) return Error{timeout.error()};
    options.timeout = timeout.value();
    return {};
}

Result<CheckOptions> read_check(const CommandArgs& args) {
    CheckOptions options;
    auto allow = args.optional_record<bool>("allowDowngrades", read_boolean);
    if (!allow) return Error{allow.error()};
    options.allow_downgrades = allow.value().value_or(false);
    if (auto request = read_request(args, options); !request) return Error{request.error()};
    auto proxy = args.optional_record<std::string>("proxy", read_string);
    if (!proxy) return Error{proxy.error()};
    options.proxy = std::move(proxy).value();
    auto target = args.optional_record<std::string>("target", read_string);
    if (!target) return Error{target.error()};
    options.target = std::move(target).value();
    return options;
}

Result<DownloadOptions> read_download(const CommandArgs& args) {
    DownloadOptions options;
    if (auto request = read_request(args, options); !request) return Error{request.error()};
    return options;
}

std::string unknown_update(std::uint32_t rid) { return "resource id " + std::to_string(rid) + " is invalid"; }

// Work that blocks (requests, disk) runs off the event loop.
void run_task(const CommandInvocation& invocation, std::function<void()> task) {
    if (const auto& app = invocation.app()) {
        app->spawn(std::move(task));
    } else {
        std::thread(std::move(task)).detach();
    }
}

// One page command: reads its arguments and answers, or starts the task that will.
using Command = void (*)(const std::shared_ptr<UpdaterState>& state, const CommandArgs& args,
                         const CommandInvocation& invocation);

void check(const std::shared_ptr<UpdaterState>& state, const CommandArgs& args, const CommandInvocation& invocation) {
    auto options = read_check(args);
    if (!options) return invocation.reject(options.error());
    run_task(invocation, [state, invocation, options = std::move(options).value()] {
        auto found = check_for_update(state->config, options);
        if (!found) return invocation.reject(found.error());
        if (!found.value()) return invocation.resolve_null();
        const auto& update = *found.value();
        const std::uint32_t rid = state->keep(update);
        OrderedJson metadata = update_metadata(rid, update);
        // The page then offers no installation and says where the update comes from.
        if (auto elsewhere = state->updates_from_elsewhere()) metadata["updatesFrom"] = *elsewhere;
        invocation.resolve(metadata);
    });
}

// "download" keeps the verified package for "install"; "download_and_install" installs it at once.
void download_then(bool and_install, const std::shared_ptr<UpdaterState>& state, const CommandArgs& args,
                   const CommandInvocation& invocation) {
    auto rid = args.record<std::uint32_t>("rid", read_rid);
    if (!rid) return invocation.reject(rid.error());
    auto channel = args.channel("onEvent");
    if (!channel) return invocation.reject(channel.error());
    auto options = read_download(args);
    if (!options) return invocation.reject(options.error());
    auto pending = state->find(rid.value());
    if (!pending) return invocation.reject(unknown_update(rid.value()));
    run_task(invocation, [state, invocation, and_install, rid = rid.value(), channel = std::move(channel).value(),
                          options = std::move(options).value(), update = std::move(pending->update)] {
        if (auto elsewhere = state->updates_from_elsewhere()) return invocation.reject(*elsewhere);
        auto folder = state->download_folder();
        if (!folder) return invocation.reject(folder.error());
        auto package = download_update(state->config, update, options,
                                       [&channel](const OrderedJson& message) { channel.send(message); }, folder.value());
        if (!package) return invocation.reject(package.error());
        if (!and_install) {
            state->keep_package(rid, std::make_shared<const PackageFile>(std::move(package).value()));
            return invocation.resolve_null();
        }
        if (auto installed = state->install(package.value()); !installed) return invocation.reject(installed.error());
        invocation.resolve_null();
    });
}

void install(const std::shared_ptr<UpdaterState>& state, const CommandArgs& args, const CommandInvocation& invocation) {
    auto rid = args.record<std::uint32_t>("rid", read_rid);
    if (!rid) return invocation.reject(rid.error());
    auto pending = state->find(rid.value());
    if (!pending) return invocation.reject(unknown_update(rid.value()));
    if (!pending->package) return invocation.reject("The update has not been downloaded yet");
    run_task(invocation, [state, invocation, package = pending->package] {
        if (auto elsewhere = state->updates_from_elsewhere()) return invocation.reject(*elsewhere);
        if (auto installed = state->install(*package); !installed) return invocation.reject(installed.error());
        invocation.resolve_null();
    });
}

void download(const std::shared_ptr<UpdaterState>& state, const CommandArgs& args, const CommandInvocation& invocation) {
    download_then(false, state, args, invocation);
}

void download_and_install(const std::shared_ptr<UpdaterState>& state, const CommandArgs& args,
                          const CommandInvocation& invocation) {
    download_then(true, state, args, invocation);
}

const std::map<std::string, Command, std::less<>>& commands() {
    static const std::map<std::string, Command, std::less<>> table{
        {"check", check},
        {"download", download},
        {"download_and_install", download_and_install},
        {"install", install},
    };
    return table;
}

}  // namespace

UpdaterService::UpdaterService() : UpdaterService(Options{}) {}
UpdaterService::UpdaterService(Options options)
    : options_(std::move(options)), state_(std::make_shared<UpdaterState>()) {}
UpdaterService::~UpdaterService() = default;

Result<void> UpdaterService::init(const AppHandle& app) {
    if ((!options_.settings || !options_.current_version) && !app) return fail("The updater has no configuration");
    const context::UpdaterSettings settings = options_.settings ? *options_.settings : app->context().config.updater;
    if (auto secure = require_secure_endpoints(settings.endpoints); !secure) return secure;
    state_->config.endpoints = settings.endpoints;
    state_->config.pubkey = settings.pubkey;
    state_->config.current_version = options_.current_version.value_or(app ? app->context().package.version : "");
    state_->config.ca_file = options_.ca_file;
    state_->config.stall_limit = options_.stall_limit;
    state_->config.check_limit = options_.check_limit;
    state_->config.clock = options_.check_clock;
    state_->install_path = options_.install_path;
    state_->dpkg_info = options_.dpkg_info;
    if (app) state_->desktop = app->platform().desktop;
    return {};
}

void UpdaterService::handle(std::string_view command, const CommandInvocation& invocation) {
    auto found = commands().find(command);
    if (found == commands().end()) {
        return invocation.reject("Command plugin:updater|" + std::string(command) + " not found");
    }
    found->second(state_, CommandArgs(invocation), invocation);
}

}  // namespace mq::updater
