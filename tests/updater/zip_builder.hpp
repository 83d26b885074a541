#pragma once
// Builds ZIP archives in memory for the tests, including entries no sound archiver would write.
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace mq::testing {

struct ZipEntry {
    std::string name;
    std::string content;
    bool symlink = false;
};

inline std::string make_zip(const std::vector<ZipEntry>& entries) {
    std::string path = (std::filesystem::temp_directory_path() / "mq-zip-XXXXXX").string();
    const int fd = ::mkstemp(path.data());
    if (fd < 0) throw std::runtime_error("mkstemp");
    ::close(fd);
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_TRUNCATE, &error);
    if (archive == nullptr) throw std::runtime_error("zip_open");
    for (const auto& entry : entries) {
        zip_source_t* source = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
        const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) throw std::runtime_error("zip_file_add " + entry.name);
        if (entry.symlink) {
            zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                             static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
        }
    }
    if (zip_close(archive) != 0) throw std::runtime_error("zip_close");
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return bytes;
}

// `archive` with every entry claiming to unpack to `size` bytes, in its local and its central
// header: what a hostile archive may say.
inline std::string with_declared_size(std::string archive, std::uint32_t size) {
    auto patch = [&](std::size_t at) {
        for (int i = 0; i < 4; ++i) archive[at + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    };
    for (std::size_t at = 0; at + 46 <= archive.size(); ++at) {
        if (archive.compare(at, 4, "PK\x03\x04") == 0) patch(at + 22);
        if (archive.compare(at, 4, "PK\x01\x02") == 0) patch(at + 24);
    }
    return archive;
}

}  // namespace mq::testing
