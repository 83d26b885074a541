#pragma once
// The perfect hash of the asset table: SipHash in its 128-bit form, split into a bucket
// selector and two slot functions, then displaced. The table and its generator both use this
// file, so they agree bit for bit. The round counts are parameters so that the code can be
// checked against the published SipHash-2-4 vectors.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mq::context {

struct Hash128 {
    std::uint64_t w1;  // the first output word
    std::uint64_t w2;  // the second output word
};

namespace siphash_detail {

constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct State {
    std::uint64_t v0, v1, v2, v3;

    constexpr void round() {
        v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
        v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
        v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
        v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
    }
};

// Up to eight bytes from `at`, little-endian.
constexpr std::uint64_t load_le(std::string_view bytes, std::size_t at, std::size_t n) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < n; ++i) value |= std::uint64_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
    return value;
}

}  // namespace siphash_detail

template <int CompressionRounds, int FinalizationRounds>
constexpr Hash128 siphash128(std::uint64_t k0, std::uint64_t k1, std::string_view bytes) {
    siphash_detail::State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL ^ 0xee,
                            k0 ^ 0x6c7967656e657261ULL, k1 ^ 0x7465646279746573ULL};
    const std::size_t length = bytes.size();
    const std::size_t whole = length - length % 8;

    auto absorb = [&s](std::uint64_t m) {
        s.v3 ^= m;
        for (int i = 0; i < CompressionRounds; ++i) s.round();
        s.v0 ^= m;
    };
    for (std::size_t i = 0; i < whole; i += 8) absorb(siphash_detail::load_le(bytes, i, 8));
    absorb(siphash_detail::load_le(bytes, whole, length - whole) | (std::uint64_t{length & 0xff} << 56));

    s.v2 ^= 0xee;
    for (int i = 0; i < FinalizationRounds; ++i) s.round();
    const std::uint64_t w1 = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
    s.v1 ^= 0xdd;
    for (int i = 0; i < FinalizationRounds; ++i) s.round();
    const std::uint64_t w2 = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
    return {w1, w2};
}

struct KeyHash {
    std::uint32_t g;   // picks the displacement pair
    std::uint32_t f1;
    std::uint32_t f2;
};

// SipHash-1-3 of the key's bytes, first key word 0, second key word the seed.
constexpr KeyHash key_hash(std::uint64_t seed, std::string_view key) {
    const Hash128 h = siphash128<1, 3>(0, seed, key);
    return {static_cast<std::uint32_t>(h.w1 >> 32), static_cast<std::uint32_t>(h.w1),
            static_cast<std::uint32_t>(h.w2)};
}

// Unsigned 32-bit arithmetic with wrap-around; the caller reduces it modulo the entry count.
constexpr std::uint32_t displace(std::uint32_t f1, std::uint32_t f2, std::uint32_t d1, std::uint32_t d2) {
    return d2 + f1 * d1 + f2;
}

// Where the build puts each key: the seed, one (d1, d2) pair per bucket, and the key index
// held by every slot.
struct PerfectHashLayout {
    std::uint64_t seed = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> displacements;
    std::vector<std::size_t> slot_to_key;
};

// CHD with five keys a bucket: keys fall into buckets by g; the fullest buckets first, each
// gets the first pair (d1, d2) that puts all its keys into free slots. A seed that leaves a
// bucket without a pair is dropped for the next one.
inline std::optional<PerfectHashLayout> layout_with_seed(const std::vector<std::string>& keys, std::uint64_t seed) {
    const std::size_t n = keys.size();
    const std::size_t bucket_count = (n + 4) / 5;
    std::vector<KeyHash> hashes;
    std::vector<std::vector<std::size_t>> buckets(bucket_count);
    for (std::size_t i = 0; i < n; ++i) {
        hashes.push_back(key_hash(seed, keys[i]));
        buckets[hashes.back().g % bucket_count].push_back(i);
    }
    std::vector<std::size_t> order(bucket_count);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

    constexpr std::size_t kFree = static_cast<std::size_t>(-1);
    PerfectHashLayout layout;
    layout.seed = seed;
    layout.displacements.assign(bucket_count, {0, 0});
    layout.slot_to_key.assign(n, kFree);
    std::vector<std::size_t> slots;
    for (const std::size_t b : order) {
        bool placed = false;
        for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
            for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
                slots.clear();
                for (const std::size_t key : buckets[b]) {
                    const std::size_t slot = displace(hashes[key].f1, hashes[key].f2, d1, d2) % n;
                    if (layout.slot_to_key[slot] != kFree || std::find(slots.begin(), slots.end(), slot) != slots.end())
                        break;
                    slots.push_back(slot);
                }
                if (slots.size() != buckets[b].size()) continue;
                for (std::size_t i = 0; i < slots.size(); ++i) layout.slot_to_key[slots[i]] = buckets[b][i];
                layout.displacements[b] = {d1, d2};
                placed = true;
            }
        }
        if (!placed) return std::nullopt;
    }
    return layout;
}

// Seeds come from a fixed SplitMix64 sequence, so the same keys always give the same layout.
// Nothing when the keys hold a duplicate (no seed separates them) or no seed fits.
inline std::optional<PerfectHashLayout> find_perfect_hash(const std::vector<std::string>& keys) {
    std::vector<std::string> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return std::nullopt;
    std::uint64_t state = 0x6d61727271756c6cULL;
    for (int attempt = 0; attempt < 100000; ++attempt) {
        state += 0x9e3779b97f4a7c15ULL;
        std::uint64_t seed = state;
        seed = (seed ^ (seed >> 30)) * 0xbf58476d1ce4e5b9ULL;
        seed = (seed ^ (seed >> 27)) * 0x94d049bb133111ebULL;
        seed ^= seed >> 31;
        if (auto layout = layout_with_seed(keys, seed)) return layout;
    }
    return std::nullopt;
}

}  // namespace mq::context
