#include "updater/zip_extract.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace mq::updater {

namespace {

struct Entry {
    std::string name;
    std::filesystem::path relative;
    bool directory = false;
};

Error too_large(std::uint64_t max_bytes) {
    return fail("The update archive unpacks to more than " + std::to_string(max_bytes >> 20) + " MiB");
}

// `room` is what the archive may still unpack to; it shrinks by what this entry holds. A declared
// size may lie, so the bytes themselves are counted too.
Result<void> write_entry(zip_t* archive, zip_uint64_t index, const std::filesystem::path& path, std::uint64_t& room,
                         std::uint64_t max_bytes) {
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> in(zip_fopen_index(archive, index, 0), &zip_fclose);
    if (!in) return fail(std::string("Failed to read the update archive: ") + zip_strerror(archive));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return fail("Failed to extract the update to " + path.string() + ": " + std::strerror(errno));
    char buffer[64 * 1024];
    while (true) {
        const zip_int64_t got = zip_fread(in.get(), buffer, sizeof buffer);
        if (got < 0) {
            std::string reason = zip_file_strerror(in.get());
            ::close(fd);
            return fail("Failed to read the update archive: " + reason);
        }
        if (got == 0) break;
        if (static_cast<std::uint64_t>(got) > room) {
            ::close(fd);
            return too_large(max_bytes);
        }
        room -= static_cast<std::uint64_t>(got);
        for (zip_int64_t done = 0; done < got;) {
            const ssize_t wrote = ::write(fd, buffer + done, static_cast<std::size_t>(got - done));
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) {
                const int saved = errno;
                ::close(fd);
                return fail("Failed to extract the update to " + path.string() + ": " + std::strerror(saved));
            }
            done += wrote;
        }
    }
    if (::close(fd) != 0) return fail("Failed to extract the update to " + path.string() + ": " + std::strerror(errno));
    return {};
}

}  // namespace

std::optional<std::filesystem::path> safe_entry_path(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    std::filesystem::path relative;
    while (!name.empty()) {
        const auto slash = name.find('/');
        std::string_view part = name.substr(0, slash);
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") relative /= std::string(part);
        if (slash == std::string_view::npos) break;
        name.remove_prefix(slash + 1);
    }
    if (relative.empty()) return std::nullopt;
    return relative;
}

Result<std::vector<ExtractedFile>> extract_zip(std::span<const std::uint8_t> bytes, const std::filesystem::path& folder,
                                               std::uint64_t max_bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr) {
        std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        return fail("Failed to open the update archive: " + reason);
    }
    zip_t* opened = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (opened == nullptr) {
        zip_source_free(source);
        std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        return fail("Failed to open the update archive: " + reason);
    }
    zip_error_fini(&error);
    std::unique_ptr<zip_t, decltype(&zip_discard)> archive(opened, &zip_discard);

    // Every entry is checked before the first one is written, the sizes they declare included.
    std::vector<Entry> entries;
    std::uint64_t declared = 0;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* raw_name = zip_get_name(archive.get(), index, ZIP_FL_ENC_GUESS);
        if (raw_name == nullptr) return fail(std::string("Failed to read the update archive: ") + zip_strerror(archive.get()));
        std::string name = raw_name;
        auto relative = safe_entry_path(name);
        if (!relative) return fail("The update archive holds an entry outside its folder: `" + name + "`");
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive.get(), index, 0, &opsys, &attributes) == 0 &&
            opsys == ZIP_OPSYS_UNIX && S_ISLNK(attributes >> 16)) {
            return fail("The update archive holds a link: `" + name + "`");
        }
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) {
            return fail(std::string("Failed to read the update archive: ") + zip_strerror(archive.get()));
        }
        if (stat.size > max_bytes - declared) return too_large(max_bytes);
        declared += stat.size;
        entries.push_back(Entry{name, *relative, name.ends_with('/')});
    }

    std::vector<ExtractedFile> files;
    std::uint64_t room = max_bytes;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& entry = entries[i];
        const std::filesystem::path path = folder / entry.relative;
        std::error_code ec;
        std::filesystem::create_directories(entry.directory ? path : path.parent_path(), ec);
        if (ec) return fail("Failed to extract the update to " + path.string() + ": " + ec.message());
        if (entry.directory) continue;
        if (auto written = write_entry(archive.get(), i, path, room, max_bytes); !written) return Error{written.error()};
        files.push_back(ExtractedFile{entry.name, path});
    }
    return files;
}

Result<PrivateFolder> PrivateFolder::create() {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / "marrowquill-update-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        return fail("Failed to create a folder for the update: " + std::string(std::strerror(errno)));
    }
    return PrivateFolder(std::filesystem::path(pattern));
}

PrivateFolder::~PrivateFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace mq::updater
