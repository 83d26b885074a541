#pragma once

namespace mq {

// The registered reason phrase of an HTTP status code (RFC 9110 and the IANA registry), or null.
const char* http_reason_phrase(long code);

}  // namespace mq
