#pragma once
// One store's JSON object in memory: what its readers see at once, what its file holds as far as
// it knows, and why the file was not used when it was created. A change asks the write scheduler
// for a write after the store's auto-save delay; the file itself is store_file's.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "framework/json.hpp"

namespace mq {

class StoreWriteScheduler;

// Why a store's file was not used when the store was created.
struct StoreLoadProblem {
    std::string message;  // names the file and says what is wrong with it
    // Where the unreadable file was moved; nothing when it could not be moved (it is left as it
    // is, and the store refuses to write over it).
    std::optional<std::filesystem::path> kept_as;
    bool operator==(const StoreLoadProblem&) const = default;
};

// Whether a store writes by itself after a change, and how long after the latest change.
struct AutoSave {
    std::optional<std::chrono::milliseconds> delay = std::chrono::milliseconds(100);
    static AutoSave off() { return AutoSave{std::nullopt}; }
};

// One store file's content in memory. Every member function may be called from any thread.
class JsonStore : public std::enable_shared_from_this<JsonStore> {
    struct Key {};

public:
    // Built by StoreService only.
    JsonStore(Key, std::uint32_t rid, std::string name, std::filesystem::path path, Json defaults, AutoSave auto_save,
              std::weak_ptr<StoreWriteScheduler> scheduler);

    std::uint32_t rid() const { return rid_; }
    const std::string& name() const { return name_; }
    const std::filesystem::path& path() const { return path_; }
    // Why the file was not used when the store was created; nothing once the store's own file
    // has been written since.
    std::optional<StoreLoadProblem> load_problem() const;

    std::optional<Json> get(std::string_view key) const;
    bool has(std::string_view key) const;
    std::vector<std::string> keys() const;
    std::vector<Json> values() const;
    std::vector<std::pair<std::string, Json>> entries() const;
    std::size_t length() const;
    // The whole store as one JSON object.
    Json snapshot() const;

    // Fails only for text that is not UTF-8 (it could not be written to the file).
    Result<void> set(std::string key, Json value);
    // Answers whether the key was there.
    bool remove(std::string_view key);
    void clear();
    void reset();
    Result<void> reload(bool ignore_defaults = false);
    // Writes the file now. On failure the store holds what the file holds again.
    Result<void> save();

private:
    friend class StoreService;
    friend class StoreWriteScheduler;

    // Reads the file into the store at creation.
    void load_initial();
    void changed();
    Result<void> write_file();
    // The exit's write: skipped while the store holds nothing but its defaults over a file it
    // could not read, so a file the user put back in the meantime is not replaced.
    Result<void> save_at_exit();

    const std::uint32_t rid_;
    const std::string name_;
    const std::filesystem::path path_;
    const Json defaults_;
    const AutoSave auto_save_;
    const std::weak_ptr<StoreWriteScheduler> scheduler_;

    mutable std::mutex mutex_;
    Json data_ = Json::object();
    // What the file holds as far as the store knows: the state at creation, then each write.
    Json saved_ = Json::object();
    std::optional<StoreLoadProblem> load_problem_;
    // The unreadable file is still in place (it could not be moved): move it before writing.
    bool set_aside_pending() const { return load_problem_ && !load_problem_->kept_as; }

    std::mutex write_mutex_;  // one writer of the file at a time, in the order of their snapshots
};

// Keys and values that could not go into the file (text that is not UTF-8) are refused.
Result<void> check_writable(std::string_view key, const Json& value);

}  // namespace mq
