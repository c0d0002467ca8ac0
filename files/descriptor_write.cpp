/*
 * Writes a whole buffer to a descriptor through repeated write() calls and turns errno values into
 * text.
 */
#include "files/descriptor_write.h"

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <unistd.h>

int WriteAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<std::size_t>(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // After 3 of 10 bytes, the next call starts at byte 3 with 7 left.
        data += written;
        size -= written;
    }
    return 0;
}
#endif

QString SystemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
