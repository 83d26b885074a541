#include "framework/services/store_file.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <random>
#include <sstream>
#include <system_error>

#include <unistd.h>

#include "base/private_files.hpp"
#include "framework/bounded_json.hpp"

namespace mq {

namespace fs = std::filesystem;

std::string quoted_path(const fs::path& path) { return "\"" + path.string() + "\""; }

namespace {

std::string errno_text(int code) { return std::generic_category().message(code); }

// Writes `text` to a new private file beside `path` and renames it over `path`: a reader (or a
// crash) sees the previous content or the new one, never a part.
Result<void> write_atomically(const fs::path& path, const std::string& text) {
    if (auto folder = create_private_folder(path.parent_path()); !folder) return folder;

    static thread_local std::mt19937_64 random{std::random_device{}()};
    std::ostringstream suffix;
    suffix << std::hex << random();
    fs::path temp = path.parent_path() / ("." + path.filename().string() + ".tmp-" + suffix.str());
    auto fd = create_private_file(temp);
    if (!fd) {
        return fail("Failed to write store file " + quoted_path(path) + ": cannot create " + quoted_path(temp) + ": " +
                    fd.error());
    }
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t wrote = ::write(fd.value(), text.data() + written, text.size() - written);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) break;
        written += static_cast<std::size_t>(wrote);
    }
    const int write_errno = errno;
    const bool closed = ::close(fd.value()) == 0;
    std::error_code ec;
    if (written < text.size() || !closed) {
        fs::remove(temp, ec);
        return fail("Failed to write store file " + quoted_path(path) + ": writing " + quoted_path(temp) +
                    " failed: " + errno_text(written < text.size() ? write_errno : errno));
    }
    fs::rename(temp, path, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return fail("Failed to write store file " + quoted_path(path) + ": " + ec.message());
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
    return fail("Failed to write store file " + quoted_path(path) + ": " + why + ", so it could not be read back");
}

}  // namespace

StoreFileRead read_store_file(const fs::path& path) {
    StoreFileRead read;
    std::error_code ec;
    auto status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found) return read;
    read.kind = StoreFileRead::Kind::unusable;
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
    return read_store_text(text);
}

StoreFileRead read_store_text(std::string_view text) {
    StoreFileRead read;
    read.kind = StoreFileRead::Kind::unusable;
    auto parsed = parse_bounded_json(text);
    if (!parsed) {
        // Past a bound the parser's text says which; else it says where the text is broken.
        bool within = text.size() <= kOutsideJsonBounds.max_bytes && nests_within(text, kOutsideJsonBounds.max_depth);
        read.problem = within ? "is not valid JSON: " + parsed.error() : parsed.error();
        return read;
    }
    if (!parsed.value().is_object()) {
        read.problem = "does not hold a JSON object";
        return read;
    }
    read.kind = StoreFileRead::Kind::object;
    read.object = std::move(parsed).value();
    return read;
}

Result<void> write_store_file(const fs::path& path, const Json& object, bool set_aside_first) {
    const std::string text = object.dump(2, ' ', false, Json::error_handler_t::replace);
    if (auto bounded = check_readable_back(path, text); !bounded) return bounded;
    if (set_aside_first) {
        std::error_code ec;
        auto kept = set_aside_store_file(path);
        // Gone in the meantime: nothing left to keep.
        if (!kept && fs::symlink_status(path, ec).type() != fs::file_type::not_found) return fail(kept.error());
    }
    return write_atomically(path, text);
}

Result<fs::path> set_aside_store_file(const fs::path& path) {
    std::error_code ec;
    fs::path aside;
    std::string base = path.filename().string() + ".corrupt-" + utc_stamp();
    for (int n = 1;; ++n) {
        aside = path.parent_path() / (n == 1 ? base : base + "-" + std::to_string(n));
        if (!fs::exists(fs::symlink_status(aside, ec))) break;
    }
    fs::rename(path, aside, ec);
    if (ec) {
        return fail("Failed to write store file " + quoted_path(path) + ": the unreadable file could not be kept as " +
                    quoted_path(aside) + " (" + ec.message() + "), so it was left as it is");
    }
    return aside;
}

}  // namespace mq
