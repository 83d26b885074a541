// Turns the built pages into the embedded asset table: every file Brotli-compressed, placed by
// a perfect hash of its key, the hash texts of the scripts, and for every HTML page the hashes of
// its inline scripts and the content security policy it is served with. The policies are also
// written as JSON ({"/index.html": "default-src ..."}) for the browser tests' server.
//   mq_asset_gen <pages folder> <output .cpp> <output policies .json>
#include <brotli/decode.h>
#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "context/perfect_hash.hpp"
#include "emit.hpp"

namespace fs = std::filesystem;
using mq::tools::cpp_literal;

namespace {

struct Asset {
    std::string key;  // "/assets/main-0123abcd.js"
    std::string bytes;
    std::vector<std::uint8_t> brotli;
};


std::vector<std::uint8_t> compress(const std::string& bytes, const std::string& key) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16);
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                               reinterpret_cast<const std::uint8_t*>(bytes.data()), &size, out.data()))
        throw std::runtime_error("Brotli compression failed for " + key);
    out.resize(size);

    // A stream that does not decode would only show as a missing page at run time.
    std::string check(bytes.size(), '\0');
    std::size_t decoded = check.size();
    if (BrotliDecoderDecompress(out.size(), out.data(), &decoded, reinterpret_cast<std::uint8_t*>(check.data())) !=
            BROTLI_DECODER_RESULT_SUCCESS ||
        decoded != bytes.size() || check != bytes)
        throw std::runtime_error("Brotli round trip failed for " + key);
    return out;
}

std::vector<Asset> read_pages(const fs::path& root) {
    if (!fs::is_directory(root)) throw std::runtime_error("no pages folder " + root.string());
    std::vector<Asset> assets;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        if (!item.is_regular_file()) continue;
        Asset asset;
        asset.key = "/" + fs::relative(item.path(), root).generic_string();
        asset.bytes = mq::tools::read_file(item.path().string());
        assets.push_back(std::move(asset));
    }
    std::sort(assets.begin(), assets.end(), [](const Asset& a, const Asset& b) { return a.key < b.key; });
    return assets;
}

// "'sha256-<base64 of the SHA-256 digest>'", the form a content security policy names a script by.
std::string csp_hash(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digest_size = 0;
    if (!EVP_Digest(bytes.data(), bytes.size(), digest, &digest_size, EVP_sha256(), nullptr))
        throw std::runtime_error("SHA-256 failed");
    std::string base64(4 * ((digest_size + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), digest, static_cast<int>(digest_size));
    base64.resize(static_cast<std::size_t>(written));
    return "'sha256-" + base64 + "'";
}

// The configuration page's script, the prompt page's, then the shared modules.
std::vector<const Asset*> scripts_in_order(const std::vector<Asset>& assets) {
    auto rank = [](const std::string& key) {
        if (key.starts_with("/assets/main-")) return 0;
        if (key.starts_with("/assets/prompt-")) return 1;
        return 2;
    };
    std::vector<const Asset*> scripts;
    for (const Asset& asset : assets)
        if (asset.key.ends_with(".js")) scripts.push_back(&asset);
    std::stable_sort(scripts.begin(), scripts.end(),
                     [&](const Asset* a, const Asset* b) { return rank(a->key) < rank(b->key); });
    return scripts;
}

// The text of every <script> element without a src attribute, as the browser hashes it.
std::vector<std::string> inline_scripts(const std::string& html) {
    std::vector<std::string> scripts;
    for (std::size_t at = html.find("<script"); at != std::string::npos; at = html.find("<script", at)) {
        const std::size_t tag_end = html.find('>', at);
        const std::size_t close = tag_end == std::string::npos ? tag_end : html.find("</script>", tag_end);
        if (close == std::string::npos) throw std::runtime_error("unclosed script element");
        const std::string tag = html.substr(at, tag_end - at);
        if (tag.find(" src=") == std::string::npos) scripts.push_back(html.substr(tag_end + 1, close - tag_end - 1));
        at = close;
    }
    return scripts;
}

struct PagePolicy {
    const Asset* page;
    std::vector<std::string> inline_hashes;
    std::string policy;
};

// Scripts only from our own origin and the listed hashes (no eval), styles, images and fonts
// from our origin and data:, connections to our origin only, nothing else.
std::string content_security_policy(const std::vector<std::string>& script_hashes) {
    std::string scripts = "script-src 'self'";
    for (const auto& hash : script_hashes) scripts += " " + hash;
    return "default-src 'none'; " + scripts +
           "; style-src 'self' data:; img-src 'self' data:; font-src 'self' data:; connect-src 'self'; "
           "base-uri 'none'; form-action 'none'";
}

std::vector<PagePolicy> page_policies(const std::vector<Asset>& assets, const std::vector<const Asset*>& scripts) {
    std::vector<std::string> global;
    for (const Asset* script : scripts) global.push_back(csp_hash(script->bytes));
    std::vector<PagePolicy> pages;
    for (const Asset& asset : assets) {
        if (!asset.key.ends_with(".html")) continue;
        PagePolicy page{&asset, {}, {}};
        for (const auto& script : inline_scripts(asset.bytes)) page.inline_hashes.push_back(csp_hash(script));
        std::vector<std::string> all = global;
        all.insert(all.end(), page.inline_hashes.begin(), page.inline_hashes.end());
        page.policy = content_security_policy(all);
        pages.push_back(std::move(page));
    }
    return pages;
}

std::string policies_json(const std::vector<PagePolicy>& pages) {
    std::string json = "{";
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // Keys and policies hold no quote or backslash: page paths and base64.
        json += (i ? ",\n  " : "\n  ") + std::string("\"") + pages[i].page->key + "\": \"" + pages[i].policy + "\"";
    }
    return json + "\n}\n";
}

std::string emit(const std::vector<Asset>& assets, const mq::context::PerfectHashLayout& placement,
                 const std::vector<PagePolicy>& pages, const mq::context::PerfectHashLayout& page_placement) {
    std::ostringstream out;
    out << "// Generated by mq_asset_gen from the built pages. Do not edit.\n"
        << "#include \"context/generated.hpp\"\n\n"
        << "namespace mq::context::generated {\n\nnamespace {\n\n";
    for (std::size_t slot = 0; slot < placement.slot_to_key.size(); ++slot) {
        const Asset& asset = assets[placement.slot_to_key[slot]];
        out << "// " << asset.key << ": " << asset.bytes.size() << " bytes, " << asset.brotli.size() << " compressed\n";
        mq::tools::write_byte_array(out, "slot" + std::to_string(slot), asset.brotli);
    }
    out << "\nconstexpr AssetEntry entries[] = {\n";
    for (std::size_t slot = 0; slot < placement.slot_to_key.size(); ++slot)
        out << "    {" << cpp_literal(assets[placement.slot_to_key[slot]].key) << ", slot" << slot << "},\n";
    out << "};\n\nconstexpr Displacement displacements[] = {\n";
    for (const auto& [d1, d2] : placement.displacements) out << "    {" << d1 << "u, " << d2 << "u},\n";
    out << "};\n\nconstexpr CspHash global_hashes[] = {\n";
    for (const Asset* script : scripts_in_order(assets))
        out << "    {CspHash::Kind::Script, " << cpp_literal(csp_hash(script->bytes)) << "},  // " << script->key << "\n";
    out << "};\n\n";
    for (std::size_t slot = 0; slot < page_placement.slot_to_key.size(); ++slot) {
        const PagePolicy& page = pages[page_placement.slot_to_key[slot]];
        out << "constexpr CspHash page" << slot << "_hashes[] = {\n";
        for (const auto& hash : page.inline_hashes) out << "    {CspHash::Kind::Script, " << cpp_literal(hash) << "},\n";
        out << "};\n";
    }
    out << "\nconstexpr Displacement page_displacements[] = {\n";
    for (const auto& [d1, d2] : page_placement.displacements) out << "    {" << d1 << "u, " << d2 << "u},\n";
    out << "};\n\nconstexpr PageHashes pages[] = {\n";
    for (std::size_t slot = 0; slot < page_placement.slot_to_key.size(); ++slot) {
        const PagePolicy& page = pages[page_placement.slot_to_key[slot]];
        out << "    {" << cpp_literal(page.page->key) << ", page" << slot << "_hashes,\n     "
            << cpp_literal(page.policy) << "},\n";
    }
    out << "};\n\n}  // namespace\n\n"
        << "constinit const AssetTableData embedded_asset_data{\n"
        << "    " << placement.seed << "ull, displacements, entries, global_hashes,\n"
        << "    PageHashMap{" << page_placement.seed << "ull, page_displacements, pages},\n"
        << "};\n\n}  // namespace mq::context::generated\n";
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: mq_asset_gen <pages folder> <output .cpp> <output policies .json>\n";
        return 2;
    }
    try {
        std::vector<Asset> assets = read_pages(argv[1]);
        if (assets.empty()) throw std::runtime_error(std::string("no files in ") + argv[1]);
        if (scripts_in_order(assets).empty()) throw std::runtime_error(std::string("no scripts in ") + argv[1]);
        std::vector<std::string> keys;
        for (Asset& asset : assets) {
            asset.brotli = compress(asset.bytes, asset.key);
            keys.push_back(asset.key);
        }
        const auto layout = mq::context::find_perfect_hash(keys);
        if (!layout) throw std::runtime_error("no perfect hash found for the pages");
        const std::vector<PagePolicy> pages = page_policies(assets, scripts_in_order(assets));
        if (pages.empty()) throw std::runtime_error(std::string("no HTML pages in ") + argv[1]);
        std::vector<std::string> page_keys;
        for (const auto& page : pages) page_keys.push_back(page.page->key);
        const auto page_layout = mq::context::find_perfect_hash(page_keys);
        if (!page_layout) throw std::runtime_error("no perfect hash found for the HTML pages");
        mq::tools::write_file(argv[2], emit(assets, *layout, pages, *page_layout));
        mq::tools::write_file(argv[3], policies_json(pages));
    } catch (const std::exception& error) {
        std::cerr << "mq_asset_gen: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
