#pragma once
// The JSON store service: named JSON object files in the application's data folder, one
// in-memory store per file for the whole application. The native side and both pages read and
// write the same store object; a change is seen by every reader at once and reaches the disk
// 100 ms after the latest change (debounced), on "save", and when the application exits.
//
// Commands, "plugin:store|<command>" (arguments are one JSON object; `rid` is the store's
// resource id, an unsigned integer, the same for every opener of one file):
//   load       {path, options?: {defaults?: object, autoSave?: bool | ms}} -> rid
//                The first opener of `path` creates the store from its `defaults` overlaid with
//                the file; later openers get the same store and their options are ignored.
//                autoSave: true or absent = write 100 ms after the latest change, a number = that
//                many milliseconds (at most 86400000), false = write only on "save" and at exit.
//                Stores stay open for the application's life, so there is no close.
//   get_store  {path}                     -> rid, or null while no one has opened `path`
//   get        {rid, key}                 -> [value, exists]; value is null when absent
//   set        {rid, key, value}          -> null
//   has        {rid, key}                 -> bool
//   delete     {rid, key}                 -> bool, whether the key was there
//   keys       {rid}                      -> [key, ...]
//   values     {rid}                      -> [value, ...]
//   entries    {rid}                      -> [[key, value], ...]
//   length     {rid}                      -> number of keys
//   clear      {rid}                      -> null; removes every key
//   reset      {rid}                      -> null; back to the first opener's defaults
//   reload     {rid, ignoreDefaults?: bool} -> null; the file again (over the defaults unless
//                ignoreDefaults); fails, leaving the store as it was, when the file is missing
//                or unreadable
//   save       {rid}                      -> null; writes the file now; when that fails, the
//                store goes back to what the file holds (changes since the last write are undone)
//   load_problem {rid}                    -> null, or {message, keptAs} when the file could not be
//                used at creation: why, and where the unreadable file was kept (null when it could
//                not be moved aside). It stands until the store's file is next written.
// Keys, values and entries come in ascending byte order of the keys. Failures reject with a
// text: argument errors as every command gives them, unknown resource ids, refused names, and
// file errors that name the file.
//
// `path` is a plain file name ("settings.json"): names with a path separator, "." or "..",
// a leading dot, or a NUL are refused, and so are the names of the program's own things in the
// data folder (the web views' folder, copies kept aside). Files are written pretty-printed with a
// two-space indent, the keys of every object in ascending byte order, through a temporary file
// that is renamed over the old one, so the file on disk is always either the previous or the new
// content. A file that cannot be read, is larger or nests deeper than the bounds for outside JSON
// (16 MiB, 64 levels), or does not hold a JSON object is not an error: the store starts from the
// defaults, standard error says so, and the file is renamed aside at once to
// "<name>.corrupt-<UTC time>" so nothing the user had is lost. Where it cannot be renamed, no
// write goes over it. A store is never written beyond those bounds either: it would not be read
// back.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "framework/json.hpp"
#include "base/result.hpp"
#include "framework/service.hpp"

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
    // Moves the unreadable file to "<name>.corrupt-<UTC time>"; answers where it went.
    Result<std::filesystem::path> set_aside_unreadable_file();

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
    bool set_aside_pending_ = false;

    std::mutex write_mutex_;  // one writer of the file at a time, in the order of their snapshots
};

// Runs the debounced writes on a thread of its own.
class StoreWriteScheduler {
public:
    StoreWriteScheduler();
    ~StoreWriteScheduler();
    StoreWriteScheduler(const StoreWriteScheduler&) = delete;
    StoreWriteScheduler& operator=(const StoreWriteScheduler&) = delete;

    // Moves the store's write to `delay` from now.
    void schedule(const std::shared_ptr<JsonStore>& store, std::chrono::milliseconds delay);
    void cancel(const JsonStore* store);
    // Stops the thread and writes every store whose write is still due.
    void stop_and_flush();

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<const JsonStore*, std::pair<std::weak_ptr<JsonStore>, std::chrono::steady_clock::time_point>> due_;
    bool stopping_ = false;
    std::thread thread_;
};

class StoreService final : public Service {
public:
    // `folder` is where the files live; without one, init takes the application's data folder.
    explicit StoreService(std::optional<std::filesystem::path> folder = std::nullopt);
    ~StoreService() override;

    std::string_view id() const override { return "store"; }
    Result<void> init(const AppHandle& app) override;
    void handle(std::string_view command, const CommandInvocation& invocation) override;
    // Writes every open store.
    void on_exit() override;

    // The store of `file`: the one already open, or a new one from `defaults` overlaid with the
    // file. Fails only for a refused name (or before the data folder is known).
    Result<std::shared_ptr<JsonStore>> open(const std::string& file, Json defaults = Json::object(),
                                            AutoSave auto_save = {});
    // The store of `file` when someone has opened it.
    std::shared_ptr<JsonStore> find(const std::string& file) const;
    std::shared_ptr<JsonStore> find(std::uint32_t rid) const;

    std::optional<std::filesystem::path> folder() const;

    // Nothing for a plain file name, else why it is refused.
    static std::optional<std::string> refuse_name(std::string_view name);

private:
    mutable std::mutex mutex_;
    std::optional<std::filesystem::path> folder_;
    std::map<std::string, std::shared_ptr<JsonStore>, std::less<>> by_name_;
    std::map<std::uint32_t, std::shared_ptr<JsonStore>> by_rid_;
    std::uint32_t next_rid_ = 1;
    std::shared_ptr<StoreWriteScheduler> scheduler_;
};

}  // namespace mq
