#pragma once

class QNetworkAccessManager;

namespace quillmere {

// The HTTP client shared by the code of one thread. Qt's requests have no time-out of their
// own, so a hung server would stall its caller for ever: every request made through this client
// gives up after 60 seconds without data.
namespace HttpClient {

inline constexpr int transferTimeoutMs = 60'000;

// The calling thread's client, created on first use and owned by that thread.
QNetworkAccessManager& shared();

} // namespace HttpClient
} // namespace quillmere
