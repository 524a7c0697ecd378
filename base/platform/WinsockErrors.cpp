/*
 * Turns POSIX errno values into Winsock codes, and Winsock codes into English text, through two
 * constant tables searched from the top. The two steps chain: on Linux ETIMEDOUT is 110,
 * WsaErrorFromErrno makes it 10060, and GetErrorText makes that "Connection timed out." Every code
 * in the first table has a text in the second, so a mapped errno never ends as unknown. The tables
 * are never written, so calls need no lock and no order.
 */
#include "base/platform/WinsockErrors.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace q5::base {

namespace {

struct ErrnoMap {
    int posix;
    int wsa;
};

// A code added here needs a row in kErrorTexts too, or the mapped error would be reported as
// unknown. Row order matters only for equal errno values, where the first row wins. On Linux
// EAGAIN equals EWOULDBLOCK, so it gives 10035 without a row of its own.
constexpr ErrnoMap kErrnoMap[] = {
    {EINTR, 10004},
    {EBADF, 10009},
    {EACCES, 10013},
    {EFAULT, 10014},
    {EINVAL, 10022},
    {EMFILE, 10024},
    {EWOULDBLOCK, 10035},
    {EINPROGRESS, 10036},
    {EALREADY, 10037},
    {ENOTSOCK, 10038},
    {EDESTADDRREQ, 10039},
    {EMSGSIZE, 10040},
    {EPROTOTYPE, 10041},
    {ENOPROTOOPT, 10042},
    {EPROTONOSUPPORT, 10043},
    {ESOCKTNOSUPPORT, 10044},
    {EOPNOTSUPP, 10045},
    {EPFNOSUPPORT, 10046},
    {EAFNOSUPPORT, 10047},
    {EADDRINUSE, 10048},
    {EADDRNOTAVAIL, 10049},
    {ENETDOWN, 10050},
    {ENETUNREACH, 10051},
    {ENETRESET, 10052},
    {ECONNABORTED, 10053},
    {ECONNRESET, 10054},
    {ENOBUFS, 10055},
    {EISCONN, 10056},
    {ENOTCONN, 10057},
    {ESHUTDOWN, 10058},
    {ETOOMANYREFS, 10059},
    {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061},
    {ELOOP, 10062},
    {ENAMETOOLONG, 10063},
    {EHOSTDOWN, 10064},
    {EHOSTUNREACH, 10065},
    {ENOTEMPTY, 10066},
    {EUSERS, 10068},
    {EDQUOT, 10069},
    {ESTALE, 10070},
    {EREMOTE, 10071},
    {ENOMEM, 8},
    // A send into a connection the peer has reset: Winsock reports the reset itself.
    {EPIPE, 10054},
};

struct ErrorText {
    int code;
    const char* text;
};

// Also lists codes that kErrnoMap never yields, such as 6, 997 or 11001. 10102 and 10110 share one
// text, so a text alone does not always tell which code it came from.
constexpr ErrorText kErrorTexts[] = {
    {6, "Specified event object handle is invalid."},
    {8, "Insufficient memory available."},
    {87, "One or more parameters are invalid."},
    {995, "Overlapped operation aborted."},
    {996, "Overlapped I/O event object not in signaled state."},
    {997, "Overlapped operations will complete later. "},
    {10004, "Interrupted function call."},
    {10009, "File handle is not valid."},
    {10013, "Permission denied."},
    {10014, "Bad address."},
    {10022, "Invalid argument."},
    {10024, "Too many open files."},
    {10035, "Resource temporarily unavailable."},
    {10036, "Operation now in progress."},
    {10037, "Operation already in progress"},
    {10038, "Socket operation on nonsocket."},
    {10039, "Destination address required."},
    {10040, "Message too long."},
    {10041, "Protocol wrong type for socket"},
    {10042, "Bad protocol option."},
    {10043, "Protocol not supported."},
    {10044, "Socket type not supported."},
    {10045, "Operation not supported"},
    {10046, "Protocol family not supported."},
    {10047, "Address family not supported by protocol family."},
    {10048, "Address already in use."},
    {10049, "Cannot assign requested address."},
    {10050, "Network is down."},
    {10051, "Network is unreachable."},
    {10052, "Network dropped connection on reset."},
    {10053, "Software caused connection abort."},
    {10054, "Connection reset by peer."},
    {10055, "No buffer space available."},
    {10056, "Socket is already connected."},
    {10057, "Socket is not connected."},
    {10058, "Cannot send after socket shutdown."},
    {10059, "Too many references."},
    {10060, "Connection timed out."},
    {10061, "Connection refused."},
    {10062, "Cannot translate name."},
    {10063, "Name too long."},
    {10064, "Host is down."},
    {10065, "No route to host."},
    {10066, "Directory not empty."},
    {10067, "Too many processes."},
    {10068, "User quota exceeded."},
    {10069, "Disk quota exceeded."},
    {10070, "Stale file handle reference"},
    {10071, "Item is remote."},
    {10091, "Network subsystem is unavailable."},
    {10092, "Winsock.dll version out of range."},
    {10093, "Successful WSAStartup not yet performed."},
    {10101, "Graceful shutdown in progress."},
    {10102, "No more results."},
    {10103, "Call has been canceled."},
    {10104, "Procedure call table is invalid."},
    {10105, "Service provider is invalid."},
    {10106, "Service provider failed to initialize."},
    {10107, "System call failure."},
    {10108, "Service not found."},
    {10109, "Class type not found."},
    {10110, "No more results."},
    {10111, "Call was canceled."},
    {10112, "Database query was refused."},
    {11001, "Host not found."},
    {11002, "Nonauthoritative host not found."},
    {11003, "This is a nonrecoverable error."},
    {11004, "Valid name, no data record of requested type."},
    {11005, "QOS receivers."},
    {11006, "QOS senders."},
    {11007, "No QOS senders."},
    {11008, "QOS no receivers."},
    {11009, "QOS request confirmed."},
    {11010, "QOS admission error."},
    {11011, "QOS policy failure."},
    {11012, "QOS bad style."},
    {11013, "QOS bad object."},
    {11014, "QOS traffic control error."},
    {11015, "QOS generic error."},
};

}  // namespace

int WsaErrorFromErrno(int error) {
    if (error == 0)
        return 0;
    for (const ErrnoMap& row : kErrnoMap) {
        if (row.posix == error)
            return row.wsa;
    }
    // The minus sign keeps an unmapped errno apart from the positive Winsock codes. On Linux ENXIO
    // is 6: returned as 6 it would get the text for an invalid event handle, while -6 still shows
    // the errno.
    return -error;
}

// Both outcomes leave a terminated string in text, so a caller may print it without looking at the
// result.
bool GetErrorText(int code, char* text) {
    for (const ErrorText& row : kErrorTexts) {
        if (row.code == code) {
            // The limit is a fixed 1024 because the size of the caller's buffer is not known here.
            std::snprintf(text, 1024, "%s", row.text);
            return true;
        }
    }
    // 0 and the negative results of WsaErrorFromErrno end here too: -6 gives "Unknown
    // errCode:[-6]."
    std::snprintf(text, 1024, "Unknown errCode:[%d].", code);
    return false;
}

}  // namespace q5::base
