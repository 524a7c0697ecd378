// Winsock error numbers are the system's own error codes (the link's and every back-end's
// sockError); POSIX errors are mapped onto them here, and only here.
#pragma once

namespace q5::base {

constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;

// Winsock code of a POSIX errno; 0 for 0; an errno without a Winsock counterpart gives -errno.
int WsaErrorFromErrno(int error);

// The description of a Winsock code into text (at least 1024 bytes); false and "Unknown errCode:[%d]."
// for a code the table does not list.
bool GetErrorText(int code, char* text);

}  // namespace q5::base
