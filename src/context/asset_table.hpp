#pragma once
// The embedded page assets: Brotli-compressed files found by a perfect hash of their path.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace mq::context {

struct CspHash {
    enum class Kind { Script, Style };
    Kind kind;
    std::string_view text;  // "'sha256-<base64>'"
};

struct AssetEntry {
    std::string_view key;                    // "/index.html"
    std::span<const std::uint8_t> brotli;    // one complete Brotli stream
};

struct Displacement {
    std::uint32_t d1;
    std::uint32_t d2;
};

struct PageHashes {
    std::string_view page;  // "/index.html"
    std::span<const CspHash> hashes;  // of the page's inline scripts
    std::string_view content_security_policy;  // the page is served with it
};

// Hashes recorded for single pages, by a perfect hash of their key like the assets.
struct PageHashMap {
    std::uint64_t seed = 0;
    std::span<const Displacement> displacements;
    std::span<const PageHashes> entries;  // in slot order
};

// Constant data emitted at build time.
struct AssetTableData {
    std::uint64_t seed;
    std::span<const Displacement> displacements;
    std::span<const AssetEntry> entries;  // in slot order
    std::span<const CspHash> global_hashes;
    PageHashMap page_hashes;
};

// The slot that `key` hashes to in a table of `slot_count` entries built with `seed` and
// `displacements` (SipHash-1-3, then one displacement pair); nothing for an empty table.
std::optional<std::size_t> perfect_hash_slot(std::uint64_t seed, std::span<const Displacement> displacements,
                                             std::size_t slot_count, std::string_view key);

class AssetTable {
public:
    explicit AssetTable(AssetTableData data) : data_(data) {}

    void setup() const {}
    // The decompressed bytes of the entry whose key equals `path` exactly, or nothing.
    std::optional<std::vector<std::uint8_t>> fetch(std::string_view path) const;
    // Every entry with its stored (compressed) bytes, in slot order.
    void walk(const std::function<void(std::string_view key, std::span<const std::uint8_t> brotli)>& visit) const;
    // The hashes for all pages, then those recorded for `page` (its inline scripts).
    std::vector<CspHash> script_hashes(std::string_view page) const;
    // The content security policy that `page` is served with, built from those hashes.
    std::optional<std::string_view> content_security_policy(std::string_view page) const;

    // The slot of `key` by the table's hash, whether or not the key is stored there.
    std::optional<std::size_t> slot_of(std::string_view key) const;

private:
    const PageHashes* page_entry(std::string_view page) const;

    AssetTableData data_;
};

const AssetTable& embedded_assets();

}  // namespace mq::context
