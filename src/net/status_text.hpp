#pragma once
#include <string>

namespace mq::net {

// "401 Unauthorized": the code in three digits and its registered reason phrase (RFC 9110 and
// the IANA registry); "599 <unknown status code>" for a code without one. The server's own
// reason phrase is never used: it is the server's text of any length, and HTTP/2 has none.
std::string status_text(long code);

}  // namespace mq::net
