#include "compressed_body.hpp"

#include <brotli/encode.h>
#include <zlib.h>

#include <memory>
#include <stdexcept>
#include <string_view>

namespace mq::llm::testing {

namespace {

// Compresses what it is given piece by piece; each call answers the bytes ready to send.
class Compressor {
public:
    virtual ~Compressor() = default;
    virtual std::string add(std::string_view bytes, bool last) = 0;
};

class GzipCompressor final : public Compressor {
public:
    GzipCompressor() {
        // Run-length matching: fast, and as good as any on runs of one byte.
        if (deflateInit2(&stream_, 1, Z_DEFLATED, 15 + 16, 9, Z_RLE) != Z_OK) throw std::runtime_error("deflateInit2 failed");
    }
    ~GzipCompressor() override { deflateEnd(&stream_); }

    std::string add(std::string_view bytes, bool last) override {
        std::string out;
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        stream_.avail_in = static_cast<uInt>(bytes.size());
        char buffer[64 * 1024];
        do {
            stream_.next_out = reinterpret_cast<Bytef*>(buffer);
            stream_.avail_out = sizeof buffer;
            deflate(&stream_, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer, sizeof buffer - stream_.avail_out);
        } while (stream_.avail_out == 0);
        return out;
    }

private:
    z_stream stream_{};
};

class BrotliCompressor final : public Compressor {
public:
    BrotliCompressor() : state_(BrotliEncoderCreateInstance(nullptr, nullptr, nullptr)) {
        if (state_ == nullptr) throw std::runtime_error("BrotliEncoderCreateInstance failed");
        BrotliEncoderSetParameter(state_, BROTLI_PARAM_QUALITY, 1);
    }
    ~BrotliCompressor() override { BrotliEncoderDestroyInstance(state_); }

    std::string add(std::string_view bytes, bool last) override {
        std::string out;
        auto in = reinterpret_cast<const std::uint8_t*>(bytes.data());
        std::size_t in_left = bytes.size();
        const auto operation = last ? BROTLI_OPERATION_FINISH : BROTLI_OPERATION_PROCESS;
        while (in_left > 0 || BrotliEncoderHasMoreOutput(state_) || (last && !BrotliEncoderIsFinished(state_))) {
            std::size_t out_left = 0;
            if (!BrotliEncoderCompressStream(state_, operation, &in_left, &in, &out_left, nullptr, nullptr)) {
                throw std::runtime_error("BrotliEncoderCompressStream failed");
            }
            std::size_t size = 0;
            const std::uint8_t* ready = BrotliEncoderTakeOutput(state_, &size);
            out.append(reinterpret_cast<const char*>(ready), size);
        }
        return out;
    }

private:
    BrotliEncoderState* state_;
};

std::unique_ptr<Compressor> compressor(Encoding encoding) {
    if (encoding == Encoding::Gzip) return std::make_unique<GzipCompressor>();
    return std::make_unique<BrotliCompressor>();
}

}  // namespace

std::string encoding_name(Encoding encoding) { return encoding == Encoding::Gzip ? "gzip" : "br"; }

Script compressed_body(std::string head, Encoding encoding, std::string prefix, std::size_t decoded, std::string suffix) {
    return [=](Connection& connection, const RecordedRequest&) {
        if (!connection.write(head)) return;
        const auto compress = compressor(encoding);
        const std::string line_feeds(1 << 20, '\n');
        std::string ready = compress->add(prefix, false);
        for (std::size_t left = decoded - prefix.size() - suffix.size(); left > 0;) {
            const std::size_t size = std::min(left, line_feeds.size());
            ready += compress->add(std::string_view(line_feeds).substr(0, size), false);
            left -= size;
            if (ready.empty()) continue;
            if (!connection.write(ready)) return;
            ready.clear();
        }
        connection.write(ready + compress->add(suffix, true));
    };
}

}  // namespace mq::llm::testing
