#pragma once
// How long and how many: every bound on the program's HTTP transfers, in one table.
#include <chrono>
#include <cstddef>

namespace mq::net {

// The longest a transfer waits on a silent server before it looks again whether it was
// cancelled or the program is quitting: a cancel reaches it within this, in every state.
inline constexpr std::chrono::milliseconds kCancelNotice{100};

// Transfers running at once. Past it a new one fails at once with kTooManyTransfers, so that a
// dead service holding every connection open never uses up the descriptors of the process.
inline constexpr std::size_t kMaxTransfers = 256;

// How long quitting waits for the transfers it stopped: they notice within kCancelNotice, then
// only hand over their last words and let go of their connections.
inline constexpr std::chrono::milliseconds kQuitBound{2000};

// An update check on the whole, its manifest read included: one byte now and then keeps a
// transfer under the stall limit below, so the check needs a total bound of its own.
inline constexpr std::chrono::minutes kUpdateCheckLimit{2};

// The decoded bytes of one answer of the language-model service, whatever they hold: a few
// hundred kilobytes of compressed empty lines decode to gigabytes that neither the line bound nor
// the answer bound counts. The largest real streams stay far below it.
inline constexpr std::size_t kMaxDecodedAnswerBytes = std::size_t{128} << 20;

// An update transfer that moves less than a byte a second for this long fails (a download may
// rightly take longer than any total bound).
inline constexpr std::chrono::seconds kStallLimit{60};

}  // namespace mq::net
