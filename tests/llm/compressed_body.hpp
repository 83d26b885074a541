#pragma once
// Bodies that a service compresses as it sends them, made while they are written: one that
// decodes to gigabytes takes no memory to send.
#include <cstddef>
#include <string>

#include "mock_service.hpp"

namespace mq::llm::testing {

enum class Encoding { Gzip, Brotli };

// The Content-Encoding value of `encoding`.
std::string encoding_name(Encoding encoding);

// Answers with `head`, then a body compressed as `encoding` that decodes to `prefix`, line feeds
// up to `decoded` bytes in all, and `suffix`. It stops early when the client leaves.
Script compressed_body(std::string head, Encoding encoding, std::string prefix, std::size_t decoded, std::string suffix);

}  // namespace mq::llm::testing
