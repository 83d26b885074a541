#include "context/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>

#include "context/generated.hpp"
#include "context/perfect_hash.hpp"

namespace mq::context {

namespace {

constexpr std::size_t kStreamBufferSize = 4096;

struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

// One complete Brotli stream into a new buffer; nothing when it does not decode.
std::optional<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> stream) {
    std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder) return std::nullopt;

    std::vector<std::uint8_t> result;
    result.reserve(stream.size());
    std::array<std::uint8_t, kStreamBufferSize> output;

    // The stored stream is fed in windows of at most 4,096 bytes straight from the constant
    // data; it is never copied.
    std::size_t consumed = 0;
    const std::uint8_t* next_in = nullptr;
    std::size_t available_in = 0;
    for (;;) {
        if (available_in == 0 && consumed < stream.size()) {
            next_in = stream.data() + consumed;
            available_in = std::min(kStreamBufferSize, stream.size() - consumed);
            consumed += available_in;
        }
        std::uint8_t* next_out = output.data();
        std::size_t available_out = output.size();
        const BrotliDecoderResult status = BrotliDecoderDecompressStream(
            decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        result.insert(result.end(), output.data(), next_out);
        switch (status) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                return result;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                break;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
                if (available_in == 0 && consumed == stream.size()) return std::nullopt;  // cut short
                break;
            case BROTLI_DECODER_RESULT_ERROR:
            default:
                return std::nullopt;
        }
    }
}

}  // namespace

std::optional<std::size_t> perfect_hash_slot(std::uint64_t seed, std::span<const Displacement> displacements,
                                             std::size_t slot_count, std::string_view key) {
    if (slot_count == 0 || displacements.empty()) return std::nullopt;
    const KeyHash hash = key_hash(seed, key);
    const Displacement& d = displacements[hash.g % displacements.size()];
    return displace(hash.f1, hash.f2, d.d1, d.d2) % slot_count;
}

std::optional<std::size_t> AssetTable::slot_of(std::string_view key) const {
    return perfect_hash_slot(data_.seed, data_.displacements, data_.entries.size(), key);
}

std::optional<std::vector<std::uint8_t>> AssetTable::fetch(std::string_view path) const {
    const std::optional<std::size_t> slot = slot_of(path);
    if (!slot) return std::nullopt;
    const AssetEntry& entry = data_.entries[*slot];
    if (entry.key != path) return std::nullopt;
    return decompress(entry.brotli);
}

void AssetTable::walk(const std::function<void(std::string_view key, std::span<const std::uint8_t> brotli)>& visit) const {
    for (const AssetEntry& entry : data_.entries) visit(entry.key, entry.brotli);
}

const PageHashes* AssetTable::page_entry(std::string_view page) const {
    const PageHashMap& pages = data_.page_hashes;
    const std::optional<std::size_t> slot = perfect_hash_slot(pages.seed, pages.displacements, pages.entries.size(), page);
    return slot && pages.entries[*slot].page == page ? &pages.entries[*slot] : nullptr;
}

std::vector<CspHash> AssetTable::script_hashes(std::string_view page) const {
    std::vector<CspHash> hashes(data_.global_hashes.begin(), data_.global_hashes.end());
    if (const PageHashes* own = page_entry(page)) hashes.insert(hashes.end(), own->hashes.begin(), own->hashes.end());
    return hashes;
}

std::optional<std::string_view> AssetTable::content_security_policy(std::string_view page) const {
    const PageHashes* own = page_entry(page);
    if (own == nullptr) return std::nullopt;
    return own->content_security_policy;
}

const AssetTable& embedded_assets() {
    static const AssetTable table(generated::embedded_asset_data);
    return table;
}

}  // namespace mq::context
