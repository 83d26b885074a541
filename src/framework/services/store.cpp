#include "framework/services/store.hpp"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <system_error>

#include "framework/app.hpp"
#include "framework/bounded_json.hpp"
#include "framework/command_args.hpp"
#include "platform/desktop.hpp"

namespace mq {

namespace fs = std::filesystem;

namespace {

std::string quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

std::string errno_text(int code) { return std::generic_category().message(code); }

// The file's object, nothing for a missing file, or why it cannot be used.
struct FileRead {
    enum class Kind { missing, object, unusable } kind = Kind::missing;
    Json object;
    std::string problem;
};

FileRead read_store_file(const fs::path& path) {
    FileRead read;
    std::error_code ec;
    auto status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found) return read;
    read.kind = FileRead::Kind::unusable;
    if (ec) {
        read.problem = "cannot be read: " + ec.message();
        return read;
    }
    if (status.type() != fs::file_type::regular) {
        read.problem = "is not a regular file";
        return read;
    }
    // Not even read when it is past the bound: a huge file would only cost memory and time.
    const std::size_t bound = kOutsideJsonBounds.max_bytes;
    if (auto size = fs::file_size(path, ec); !ec && size > bound) {
        read.problem = "is larger than " + std::to_string(bound / (1024 * 1024)) + " MiB";
        return read;
    }
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        read.problem = "cannot be read: " + errno_text(errno);
        return read;
    }
    std::string text;
    char buffer[16384];
    std::size_t got = 0;
    // The file may grow while it is read: one byte past the bound is enough to refuse it.
    while (text.size() <= bound && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    bool failed = std::ferror(file) != 0;
    int read_errno = errno;
    std::fclose(file);
    if (failed) {
        read.problem = "cannot be read: " + errno_text(read_errno);
        return read;
    }
    auto parsed = parse_bounded_json(text);
    if (!parsed) {
        // Past a bound the parser's text says which; else it says where the text is broken.
        bool within = text.size() <= bound && nests_within(text, kOutsideJsonBounds.max_depth);
        read.problem = within ? "is not valid JSON: " + parsed.error() : parsed.error();
        return read;
    }
    if (!parsed.value().is_object()) {
        read.problem = "does not hold a JSON object";
        return read;
    }
    read.kind = FileRead::Kind::object;
    read.object = std::move(parsed).value();
    return read;
}

// Writes `text` to a new file beside `path` and renames it over `path`: a reader (or a
// crash) sees the previous content or the new one, never a part.
Result<void> write_atomically(const fs::path& path, const std::string& text) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return fail("Failed to create the folder " + quoted(path.parent_path()) + ": " + ec.message());

    static thread_local std::mt19937_64 random{std::random_device{}()};
    std::ostringstream suffix;
    suffix << std::hex << random();
    fs::path temp = path.parent_path() / ("." + path.filename().string() + ".tmp-" + suffix.str());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return fail("Failed to write store file " + quoted(path) + ": cannot create " + quoted(temp));
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
        if (!out) {
            out.close();
            fs::remove(temp, ec);
            return fail("Failed to write store file " + quoted(path) + ": writing " + quoted(temp) + " failed");
        }
    }
    fs::rename(temp, path, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return fail("Failed to write store file " + quoted(path) + ": " + ec.message());
    }
    return {};
}

// "20250102T030405Z": the moment, for the name of a file kept aside.
std::string utc_stamp() {
    using namespace std::chrono;
    auto now = floor<seconds>(system_clock::now());
    auto day = floor<days>(now);
    year_month_day date{day};
    hh_mm_ss time{now - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02u%02uT%02d%02d%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

// A store's text that the store would refuse to read back is not written.
Result<void> check_readable_back(const fs::path& path, const std::string& text) {
    const JsonBounds bounds = kOutsideJsonBounds;
    std::string why;
    if (text.size() > bounds.max_bytes) {
        why = "it would be larger than " + std::to_string(bounds.max_bytes / (1024 * 1024)) + " MiB";
    } else if (!nests_within(text, bounds.max_depth)) {
        why = "it would nest deeper than " + std::to_string(bounds.max_depth) + " levels";
    } else {
        return {};
    }
    return fail("Failed to write store file " + quoted(path) + ": " + why + ", so it could not be read back");
}

// Texts that cannot go into the file (not UTF-8) are refused before they reach the store.
Result<void> check_writable(std::string_view key, const Json& value) {
    try {
        (void)Json(std::string(key)).dump();
        (void)value.dump();
    } catch (const Json::exception&) {
        return fail("Store keys and values must be UTF-8 text");
    }
    return {};
}

}  // namespace

// ---- JsonStore ----

JsonStore::JsonStore(Key, std::uint32_t rid, std::string name, fs::path path, Json defaults, AutoSave auto_save,
                     std::weak_ptr<StoreWriteScheduler> scheduler)
    : rid_(rid),
      name_(std::move(name)),
      path_(std::move(path)),
      defaults_(std::move(defaults)),
      auto_save_(auto_save),
      scheduler_(std::move(scheduler)) {}

void JsonStore::load_initial() {
    FileRead read = read_store_file(path_);
    std::optional<StoreLoadProblem> problem;
    if (read.kind == FileRead::Kind::unusable) {
        problem = StoreLoadProblem{"Store file " + quoted(path_) + " " + read.problem, std::nullopt};
        auto kept = set_aside_unreadable_file();
        if (kept) {
            problem->kept_as = kept.value();
        } else {
            std::cerr << kept.error() << std::endl;
        }
        std::cerr << problem->message << "; the store starts from its defaults"
                  << (kept ? ", and the file was kept as " + quoted(kept.value())
                           : ", and the file is left as it is: the store is not written over it")
                  << "." << std::endl;
    }
    std::lock_guard lock(mutex_);
    data_ = defaults_;
    if (read.kind == FileRead::Kind::object) {
        for (auto& [key, value] : read.object.items()) data_[key] = std::move(value);
    }
    saved_ = data_;
    load_problem_ = std::move(problem);
    set_aside_pending_ = load_problem_ && !load_problem_->kept_as;
}

std::optional<StoreLoadProblem> JsonStore::load_problem() const {
    std::lock_guard lock(mutex_);
    return load_problem_;
}

std::optional<Json> JsonStore::get(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto it = data_.find(key);
    if (it == data_.end()) return std::nullopt;
    return *it;
}

bool JsonStore::has(std::string_view key) const {
    std::lock_guard lock(mutex_);
    return data_.contains(key);
}

std::vector<std::string> JsonStore::keys() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (auto it = data_.begin(); it != data_.end(); ++it) out.push_back(it.key());
    return out;
}

std::vector<Json> JsonStore::values() const {
    std::lock_guard lock(mutex_);
    return std::vector<Json>(data_.begin(), data_.end());
}

std::vector<std::pair<std::string, Json>> JsonStore::entries() const {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<std::string, Json>> out;
    for (auto it = data_.begin(); it != data_.end(); ++it) out.emplace_back(it.key(), it.value());
    return out;
}

std::size_t JsonStore::length() const {
    std::lock_guard lock(mutex_);
    return data_.size();
}

Json JsonStore::snapshot() const {
    std::lock_guard lock(mutex_);
    return data_;
}

Result<void> JsonStore::set(std::string key, Json value) {
    if (auto checked = check_writable(key, value); !checked) return checked;
    {
        std::lock_guard lock(mutex_);
        data_[std::move(key)] = std::move(value);
    }
    changed();
    return {};
}

bool JsonStore::remove(std::string_view key) {
    bool was_there = false;
    {
        std::lock_guard lock(mutex_);
        auto it = data_.find(key);
        if (it != data_.end()) {
            data_.erase(it);
            was_there = true;
        }
    }
    if (was_there) changed();
    return was_there;
}

void JsonStore::clear() {
    {
        std::lock_guard lock(mutex_);
        data_ = Json::object();
    }
    changed();
}

void JsonStore::reset() {
    {
        std::lock_guard lock(mutex_);
        data_ = defaults_;
    }
    changed();
}

Result<void> JsonStore::reload(bool ignore_defaults) {
    FileRead read = read_store_file(path_);
    if (read.kind == FileRead::Kind::missing) return fail("Store file " + quoted(path_) + " does not exist");
    if (read.kind == FileRead::Kind::unusable) return fail("Store file " + quoted(path_) + " " + read.problem);
    {
        std::lock_guard lock(mutex_);
        data_ = ignore_defaults ? Json::object() : defaults_;
        for (auto& [key, value] : read.object.items()) data_[key] = std::move(value);
        saved_ = data_;
        load_problem_.reset();
        set_aside_pending_ = false;
    }
    // The store now equals the file, so a write still waiting would only repeat it.
    if (auto scheduler = scheduler_.lock()) scheduler->cancel(this);
    return {};
}

Result<void> JsonStore::save() {
    if (auto scheduler = scheduler_.lock()) scheduler->cancel(this);
    return write_file();
}

void JsonStore::changed() {
    if (!auto_save_.delay) return;
    if (auto scheduler = scheduler_.lock()) scheduler->schedule(shared_from_this(), *auto_save_.delay);
}

Result<fs::path> JsonStore::set_aside_unreadable_file() {
    std::error_code ec;
    fs::path aside;
    std::string base = path_.filename().string() + ".corrupt-" + utc_stamp();
    for (int n = 1;; ++n) {
        aside = path_.parent_path() / (n == 1 ? base : base + "-" + std::to_string(n));
        if (!fs::exists(fs::symlink_status(aside, ec))) break;
    }
    fs::rename(path_, aside, ec);
    if (ec) {
        return fail("Failed to write store file " + quoted(path_) + ": the unreadable file could not be kept as " +
                    quoted(aside) + " (" + ec.message() + "), so it was left as it is");
    }
    return aside;
}

Result<void> JsonStore::write_file() {
    std::lock_guard writing(write_mutex_);
    Json written;
    std::string text;
    bool set_aside = false;
    {
        std::lock_guard lock(mutex_);
        written = data_;
        set_aside = set_aside_pending_;
    }
    text = written.dump(2, ' ', false, Json::error_handler_t::replace);
    auto result = [&]() -> Result<void> {
        if (auto bounded = check_readable_back(path_, text); !bounded) return bounded;
        if (set_aside) {
            std::error_code ec;
            auto kept = set_aside_unreadable_file();
            // Gone in the meantime: nothing left to keep.
            if (!kept && fs::symlink_status(path_, ec).type() != fs::file_type::not_found) return fail(kept.error());
        }
        return write_atomically(path_, text);
    }();
    std::lock_guard lock(mutex_);
    if (!result) {
        // Readers see what the file holds, not a change that never reached it. A change made
        // while this write ran is left for its own write.
        if (data_ == written) data_ = saved_;
        return result;
    }
    saved_ = std::move(written);
    set_aside_pending_ = false;
    load_problem_.reset();
    return {};
}

Result<void> JsonStore::save_at_exit() {
    {
        std::lock_guard lock(mutex_);
        if (load_problem_ && data_ == saved_) return {};
    }
    return save();
}

// ---- StoreWriteScheduler ----

StoreWriteScheduler::StoreWriteScheduler() : thread_([this] { run(); }) {}

StoreWriteScheduler::~StoreWriteScheduler() { stop_and_flush(); }

void StoreWriteScheduler::schedule(const std::shared_ptr<JsonStore>& store, std::chrono::milliseconds delay) {
    {
        std::lock_guard lock(mutex_);
        due_[store.get()] = {store, std::chrono::steady_clock::now() + delay};
    }
    wake_.notify_all();
}

void StoreWriteScheduler::cancel(const JsonStore* store) {
    std::lock_guard lock(mutex_);
    due_.erase(store);
}

void StoreWriteScheduler::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (due_.empty()) {
            wake_.wait(lock);
            continue;
        }
        auto next = due_.begin();
        for (auto it = due_.begin(); it != due_.end(); ++it) {
            if (it->second.second < next->second.second) next = it;
        }
        if (next->second.second > std::chrono::steady_clock::now()) {
            // A copy: the wait reads its deadline again on waking, when schedule() or cancel()
            // may have replaced or erased the entry.
            const auto deadline = next->second.second;
            wake_.wait_until(lock, deadline);
            continue;
        }
        std::shared_ptr<JsonStore> store = next->second.first.lock();
        due_.erase(next);
        if (!store) continue;
        lock.unlock();
        if (auto written = store->write_file(); !written) std::cerr << written.error() << std::endl;
        lock.lock();
    }
}

void StoreWriteScheduler::stop_and_flush() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    std::map<const JsonStore*, std::pair<std::weak_ptr<JsonStore>, std::chrono::steady_clock::time_point>> left;
    {
        std::lock_guard lock(mutex_);
        left.swap(due_);
    }
    for (auto& [_, entry] : left) {
        if (auto store = entry.first.lock()) {
            if (auto written = store->write_file(); !written) std::cerr << written.error() << std::endl;
        }
    }
}

// ---- StoreService ----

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
        if (auto written = store->save_at_exit(); !written) std::cerr << written.error() << std::endl;
    }
}

// ---- page commands ----

namespace {

Result<std::uint32_t> read_rid(const Json& value) {
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= UINT32_MAX) return value.get<std::uint32_t>();
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0 && value.get<std::int64_t>() <= UINT32_MAX) {
        return static_cast<std::uint32_t>(value.get<std::int64_t>());
    }
    return fail(invalid_type_reason(value, "a resource id (u32)"));
}

Result<Json> read_any(const Json& value) { return value; }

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
            } else if (member.is_number_integer() && member.get<std::int64_t>() >= 0 &&
                       member.get<std::int64_t>() <= kLongestAutoSaveDelay.count()) {
                options.auto_save.delay = std::chrono::milliseconds(member.get<std::int64_t>());
            } else {
                return fail("autoSave: " + invalid_type_reason(member, "a boolean or a number of milliseconds up to 86400000"));
            }
        } else {
            return fail("unknown field `" + key + "`, expected `defaults` or `autoSave`");
        }
    }
    return options;
}

}  // namespace

void StoreService::handle(std::string_view command, const CommandInvocation& invocation) {
    CommandArgs args(invocation);

    if (command == "load") {
        auto path = args.string("path");
        if (!path) return invocation.reject(path.error());
        auto options = args.optional_record<LoadOptions>("options", read_load_options);
        if (!options) return invocation.reject(options.error());
        LoadOptions chosen = options.value().value_or(LoadOptions{});
        // Creating a store reads its file: off the event loop.
        invocation.app()->spawn([this, invocation, file = path.value(), chosen = std::move(chosen)]() mutable {
            auto store = open(file, std::move(chosen.defaults), chosen.auto_save);
            if (!store) return invocation.reject(store.error());
            invocation.resolve(Json(store.value()->rid()));
        });
        return;
    }
    if (command == "get_store") {
        auto path = args.string("path");
        if (!path) return invocation.reject(path.error());
        if (auto refused = refuse_name(path.value())) return invocation.reject(*refused);
        auto store = find(path.value());
        return store ? invocation.resolve(Json(store->rid())) : invocation.resolve_null();
    }

    auto rid = args.record<std::uint32_t>("rid", read_rid);
    if (!rid) return invocation.reject(rid.error());
    std::shared_ptr<JsonStore> store = find(rid.value());
    if (!store) return invocation.reject("No open store has the resource id " + std::to_string(rid.value()));

    if (command == "get" || command == "has" || command == "delete" || command == "set") {
        auto key = args.string("key");
        if (!key) return invocation.reject(key.error());
        if (command == "get") {
            auto value = store->get(key.value());
            return invocation.resolve(Json::array({value.value_or(Json()), value.has_value()}));
        }
        if (command == "has") return invocation.resolve(Json(store->has(key.value())));
        if (command == "delete") return invocation.resolve(Json(store->remove(key.value())));
        auto value = args.record<Json>("value", read_any);
        if (!value) return invocation.reject(value.error());
        auto stored = store->set(std::move(key).value(), std::move(value).value());
        return stored ? invocation.resolve_null() : invocation.reject(stored.error());
    }
    if (command == "keys") return invocation.resolve(Json(store->keys()));
    if (command == "values") return invocation.resolve(Json(store->values()));
    if (command == "entries") {
        Json out = Json::array();
        for (auto& [key, value] : store->entries()) out.push_back(Json::array({key, std::move(value)}));
        return invocation.resolve(out);
    }
    if (command == "length") return invocation.resolve(Json(store->length()));
    if (command == "load_problem") {
        auto problem = store->load_problem();
        if (!problem) return invocation.resolve_null();
        return invocation.resolve(Json{{"message", problem->message},
                                       {"keptAs", problem->kept_as ? Json(problem->kept_as->string()) : Json()}});
    }
    if (command == "clear") {
        store->clear();
        return invocation.resolve_null();
    }
    if (command == "reset") {
        store->reset();
        return invocation.resolve_null();
    }
    if (command == "reload") {
        bool ignore_defaults = false;
        if (invocation.args().is_object() && invocation.args().contains("ignoreDefaults")) {
            auto flag = args.boolean("ignoreDefaults");
            if (!flag) return invocation.reject(flag.error());
            ignore_defaults = flag.value();
        }
        invocation.app()->spawn([invocation, store, ignore_defaults] {
            auto reloaded = store->reload(ignore_defaults);
            reloaded ? invocation.resolve_null() : invocation.reject(reloaded.error());
        });
        return;
    }
    if (command == "save") {
        invocation.app()->spawn([invocation, store] {
            auto saved = store->save();
            saved ? invocation.resolve_null() : invocation.reject(saved.error());
        });
        return;
    }
    invocation.reject("Unknown command plugin:store|" + std::string(command));
}

}  // namespace mq
