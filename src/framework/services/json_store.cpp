#include "framework/services/json_store.hpp"

#include "base/log.hpp"
#include "framework/services/store_file.hpp"
#include "framework/services/store_write_scheduler.hpp"

namespace mq {

namespace fs = std::filesystem;

Result<void> check_writable(std::string_view key, const Json& value) {
    try {
        (void)Json(std::string(key)).dump();
        (void)value.dump();
    } catch (const Json::exception&) {
        return fail("Store keys and values must be UTF-8 text");
    }
    return {};
}

JsonStore::JsonStore(Key, std::uint32_t rid, std::string name, fs::path path, Json defaults, AutoSave auto_save,
                     std::weak_ptr<StoreWriteScheduler> scheduler)
    : rid_(rid),
      name_(std::move(name)),
      path_(std::move(path)),
      defaults_(std::move(defaults)),
      auto_save_(auto_save),
      scheduler_(std::move(scheduler)) {}

void JsonStore::load_initial() {
    StoreFileRead read = read_store_file(path_);
    std::optional<StoreLoadProblem> problem;
    if (read.kind == StoreFileRead::Kind::unusable) {
        problem = StoreLoadProblem{"Store file " + quoted_path(path_) + " " + read.problem, std::nullopt};
        auto kept = set_aside_store_file(path_);
        if (kept) {
            problem->kept_as = kept.value();
        } else {
            print_failure(kept.error());
        }
        print_failure("Failed to read store file " + quoted_path(path_) + ": it " + read.problem +
                      "; the store starts from its defaults" +
                      (kept ? ", and the file was kept as " + quoted_path(kept.value())
                            : ", and the file is left as it is: the store is not written over it") +
                      ".");
    }
    std::lock_guard lock(mutex_);
    data_ = defaults_;
    if (read.kind == StoreFileRead::Kind::object) {
        for (auto& [key, value] : read.object.items()) data_[key] = std::move(value);
    }
    saved_ = data_;
    load_problem_ = std::move(problem);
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
    StoreFileRead read = read_store_file(path_);
    if (read.kind == StoreFileRead::Kind::missing) return fail("Store file " + quoted_path(path_) + " does not exist");
    if (read.kind == StoreFileRead::Kind::unusable) return fail("Store file " + quoted_path(path_) + " " + read.problem);
    {
        std::lock_guard lock(mutex_);
        data_ = ignore_defaults ? Json::object() : defaults_;
        for (auto& [key, value] : read.object.items()) data_[key] = std::move(value);
        saved_ = data_;
        load_problem_.reset();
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

Result<void> JsonStore::write_file() {
    std::lock_guard writing(write_mutex_);
    Json written;
    bool set_aside = false;
    {
        std::lock_guard lock(mutex_);
        written = data_;
        set_aside = set_aside_pending();
    }
    auto result = write_store_file(path_, written, set_aside);
    std::lock_guard lock(mutex_);
    if (!result) {
        // Readers see what the file holds, not a change that never reached it. A change made
        // while this write ran is left for its own write.
        if (data_ == written) data_ = saved_;
        return result;
    }
    saved_ = std::move(written);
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

}  // namespace mq
