#include "framework/services/store.hpp"

#include <vector>

#include "base/log.hpp"
#include "framework/app.hpp"
#include "framework/command_args.hpp"
#include "framework/services/store_write_scheduler.hpp"
#include "platform/desktop.hpp"

namespace mq {

namespace fs = std::filesystem;

StoreService::StoreService(std::optional<fs::path> folder)
    : folder_(std::move(folder)), scheduler_(std::make_shared<StoreWriteScheduler>()) {}

StoreService::~StoreService() { scheduler_->stop_and_flush(); }

Result<void> StoreService::init(const AppHandle& app) {
    std::lock_guard lock(mutex_);
    if (folder_) return {};
    if (!app->platform().desktop) return fail("The store service needs the desktop's data folder");
    folder_ = app->platform().desktop->data_dir(app->context().config.identifier);
    return {};
}

std::optional<fs::path> StoreService::folder() const {
    std::lock_guard lock(mutex_);
    return folder_;
}

std::optional<std::string> StoreService::refuse_name(std::string_view name) {
    auto refused = [&](std::string_view why) {
        return "Invalid store name " + Json(std::string(name)).dump(-1, ' ', false, Json::error_handler_t::replace) +
               ": " + std::string(why);
    };
    if (name.empty()) return refused("the name is empty");
    if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) {
        return refused("a store is named by a plain file name, without folders");
    }
    if (name == "." || name == "..") return refused("a store is named by a plain file name, without folders");
    if (name.front() == '.') return refused("a store name must not start with a dot");
    if (name == kWebViewDataFolder) return refused("the web views keep their data under that name");
    if (name.find(".corrupt-") != std::string_view::npos) {
        return refused("names with \".corrupt-\" are the copies of unreadable stores");
    }
    return std::nullopt;
}

Result<std::shared_ptr<JsonStore>> StoreService::open(const std::string& file, Json defaults, AutoSave auto_save) {
    if (auto refused = refuse_name(file)) return fail(*refused);
    if (defaults.is_null()) defaults = Json::object();
    if (!defaults.is_object()) return fail("The defaults of store \"" + file + "\" must be a JSON object");
    if (auto checked = check_writable(file, defaults); !checked) return fail(checked.error());

    std::lock_guard lock(mutex_);
    if (auto it = by_name_.find(file); it != by_name_.end()) return it->second;
    if (!folder_) return fail("The store service has no data folder yet");
    auto store = std::make_shared<JsonStore>(JsonStore::Key{}, next_rid_++, file, *folder_ / file, std::move(defaults),
                                             auto_save, scheduler_);
    store->load_initial();
    by_name_.emplace(file, store);
    by_rid_.emplace(store->rid(), store);
    return store;
}

std::shared_ptr<JsonStore> StoreService::find(const std::string& file) const {
    std::lock_guard lock(mutex_);
    auto it = by_name_.find(file);
    return it == by_name_.end() ? nullptr : it->second;
}

std::shared_ptr<JsonStore> StoreService::find(std::uint32_t rid) const {
    std::lock_guard lock(mutex_);
    auto it = by_rid_.find(rid);
    return it == by_rid_.end() ? nullptr : it->second;
}

void StoreService::on_exit() {
    std::vector<std::shared_ptr<JsonStore>> stores;
    {
        std::lock_guard lock(mutex_);
        for (auto& [_, store] : by_name_) stores.push_back(store);
    }
    for (auto& store : stores) {
        if (auto written = store->save_at_exit(); !written) print_failure(written.error());
    }
}

// ---- page commands ----

namespace {

Result<std::uint32_t> read_rid(const Json& value) {
    auto rid = read_whole_number(value, UINT32_MAX, "a resource id (u32)");
    if (!rid) return Error{rid.error()};
    return static_cast<std::uint32_t>(rid.value());
}

constexpr std::chrono::milliseconds kLongestAutoSaveDelay = std::chrono::hours(24);

struct LoadOptions {
    Json defaults = Json::object();
    AutoSave auto_save;
};

Result<LoadOptions> read_load_options(const Json& value) {
    if (!value.is_object()) return fail(invalid_type_reason(value, "struct StoreOptions"));
    LoadOptions options;
    for (auto& [key, member] : value.items()) {
        if (key == "defaults") {
            if (member.is_null()) continue;
            if (!member.is_object()) return fail("defaults: " + invalid_type_reason(member, "a map"));
            options.defaults = member;
        } else if (key == "autoSave") {
            if (member.is_null() || (member.is_boolean() && member.get<bool>())) continue;
            if (member.is_boolean()) {
                options.auto_save = AutoSave::off();
            } else {
                auto delay = read_whole_number(member, kLongestAutoSaveDelay.count(),
                                               "a boolean or a number of milliseconds up to 86400000");
                if (!delay) return fail("autoSave: " + delay.error());
                options.auto_save.delay = std::chrono::milliseconds(delay.value());
            }
        } else {
            return fail("unknown field `" + key + "`, expected `defaults` or `autoSave`");
        }
    }
    return options;
}

// A command on the service itself, before any store is named.
using ServiceCommand = void (*)(StoreService& service, const CommandArgs& args, const CommandInvocation& invocation);
// A command on the open store its `rid` names.
using StoreCommand = void (*)(const std::shared_ptr<JsonStore>& store, const CommandArgs& args,
                              const CommandInvocation& invocation);

void load(StoreService& service, const CommandArgs& args, const CommandInvocation& invocation) {
    auto path = args.string("path");
    if (!path) return invocation.reject(path.error());
    auto options = args.optional_record<LoadOptions>("options", read_load_options);
    if (!options) return invocation.reject(options.error());
    LoadOptions chosen = options.value().value_or(LoadOptions{});
    // Creating a store reads its file: off the event loop.
    invocation.app()->spawn([&service, invocation, file = path.value(), chosen = std::move(chosen)]() mutable {
        auto store = service.open(file, std::move(chosen.defaults), chosen.auto_save);
        if (!store) return invocation.reject(store.error());
        invocation.resolve(Json(store.value()->rid()));
    });
}

void get_store(StoreService& service, const CommandArgs& args, const CommandInvocation& invocation) {
    auto path = args.string("path");
    if (!path) return invocation.reject(path.error());
    if (auto refused = StoreService::refuse_name(path.value())) return invocation.reject(*refused);
    auto store = service.find(path.value());
    store ? invocation.resolve(Json(store->rid())) : invocation.resolve_null();
}

void get(const std::shared_ptr<JsonStore>& store, const CommandArgs& args, const CommandInvocation& invocation) {
    auto key = args.string("key");
    if (!key) return invocation.reject(key.error());
    auto value = store->get(key.value());
    invocation.resolve(Json::array({value.value_or(Json()), value.has_value()}));
}

void has(const std::shared_ptr<JsonStore>& store, const CommandArgs& args, const CommandInvocation& invocation) {
    auto key = args.string("key");
    if (!key) return invocation.reject(key.error());
    invocation.resolve(Json(store->has(key.value())));
}

void remove(const std::shared_ptr<JsonStore>& store, const CommandArgs& args, const CommandInvocation& invocation) {
    auto key = args.string("key");
    if (!key) return invocation.reject(key.error());
    invocation.resolve(Json(store->remove(key.value())));
}

void set(const std::shared_ptr<JsonStore>& store, const CommandArgs& args, const CommandInvocation& invocation) {
    auto key = args.string("key");
    if (!key) return invocation.reject(key.error());
    auto value = args.record<Json>("value", read_any);
    if (!value) return invocation.reject(value.error());
    auto stored = store->set(std::move(key).value(), std::move(value).value());
    stored ? invocation.resolve_null() : invocation.reject(stored.error());
}

void keys(const std::shared_ptr<JsonStore>& store, const CommandArgs&, const CommandInvocation& invocation) {
    invocation.resolve(Json(store->keys()));
}

void values(const std::shared_ptr<JsonStore>& store, const CommandArgs&, const CommandInvocation& invocation) {
    invocation.resolve(Json(store->values()));
}

void entries(const std::shared_ptr<JsonStore>& store, const CommandArgs&, const CommandInvocation& invocation) {
    Json out = Json::array();
    for (auto& [key, value] : store->entries()) out.push_back(Json::array({key, std::move(value)}));
    invocation.resolve(out);
}

void length(const std::shared_ptr<JsonStore>& store, const CommandArgs&, const CommandInvocation& invocation) {
    invocation.resolve(Json(store->length()));
}

void load_problem(const std::shared_ptr<JsonStore>& store, const CommandArgs&, const CommandInvocation& invocation) {
    auto problem = store->load_problem();
    if (!problem) return invocation.resolve_null();
    invocation.resolve(Json{{"message", problem->message},
                            {"keptAs", problem->kept_as ? Json(problem->kept_as->string()) : Json()}});
}

void clear(const std::shared_ptr<JsonStore>& store, const CommandArgs&, const CommandInvocation& invocation) {
    store->clear();
    invocation.resolve_null();
}

void reset(const std::shared_ptr<JsonStore>& store, const CommandArgs&, const CommandInvocation& invocation) {
    store->reset();
    invocation.resolve_null();
}

void reload(const std::shared_ptr<JsonStore>& store, const CommandArgs& args, const CommandInvocation& invocation) {
    bool ignore_defaults = false;
    // Present means a boolean: null is refused like any other value that is not one.
    if (invocation.args().is_object() && invocation.args().contains("ignoreDefaults")) {
        auto flag = args.boolean("ignoreDefaults");
        if (!flag) return invocation.reject(flag.error());
        ignore_defaults = flag.value();
    }
    // Reading and writing the file: off the event loop.
    invocation.app()->spawn([invocation, store, ignore_defaults] {
        auto reloaded = store->reload(ignore_defaults);
        reloaded ? invocation.resolve_null() : invocation.reject(reloaded.error());
    });
}

void save(const std::shared_ptr<JsonStore>& store, const CommandArgs&, const CommandInvocation& invocation) {
    invocation.app()->spawn([invocation, store] {
        auto saved = store->save();
        saved ? invocation.resolve_null() : invocation.reject(saved.error());
    });
}

const std::map<std::string, ServiceCommand, std::less<>>& service_commands() {
    static const std::map<std::string, ServiceCommand, std::less<>> table{
        {"load", load},
        {"get_store", get_store},
    };
    return table;
}

const std::map<std::string, StoreCommand, std::less<>>& store_commands() {
    static const std::map<std::string, StoreCommand, std::less<>> table{
        {"get", get},         {"has", has},         {"delete", remove},   {"set", set},
        {"keys", keys},       {"values", values},   {"entries", entries}, {"length", length},
        {"load_problem", load_problem},             {"clear", clear},     {"reset", reset},
        {"reload", reload},   {"save", save},
    };
    return table;
}

}  // namespace

void StoreService::handle(std::string_view command, const CommandInvocation& invocation) {
    CommandArgs args(invocation);
    if (auto found = service_commands().find(command); found != service_commands().end()) {
        return found->second(*this, args, invocation);
    }
    auto found = store_commands().find(command);
    if (found == store_commands().end()) return invocation.reject("Unknown command plugin:store|" + std::string(command));
    auto rid = args.record<std::uint32_t>("rid", read_rid);
    if (!rid) return invocation.reject(rid.error());
    std::shared_ptr<JsonStore> store = find(rid.value());
    if (!store) return invocation.reject("No open store has the resource id " + std::to_string(rid.value()));
    found->second(store, args, invocation);
}

}  // namespace mq
