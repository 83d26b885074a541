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
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "framework/json.hpp"
#include "framework/service.hpp"
#include "framework/services/json_store.hpp"

namespace mq {

class StoreWriteScheduler;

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
