#include "platform/file/posix_file.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

namespace {

void putLe(QByteArray* out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out->append(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

}  // namespace

void UniqueFd::reset(int fd) {
    if (fd_ >= 0) {
        static_cast<void>(::close(fd_));
    }
    fd_ = fd;
}

bool UniqueFd::close() {
    return ::close(std::exchange(fd_, -1)) == 0;
}

std::uint64_t writeAt(int fd, const void* data, std::uint64_t bytes, std::uint64_t offset) {
    const auto* from = static_cast<const char*>(data);
    std::uint64_t done = 0;
    while (done < bytes) {
        const ssize_t n =
            ::pwrite(fd, from + done, bytes - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = ENOSPC;
            }
            break;
        }
        done += static_cast<std::uint64_t>(n);
    }
    return done;
}

UniqueFd openUnnamedFile(const QString& folder, unsigned mode) {
    const QByteArray path = QFile::encodeName(folder);
    UniqueFd file(::open(path.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
    if (file) {
        return file;
    }
    QByteArray name = path + "/.spill-XXXXXX";
    file.reset(::mkostemp(name.data(), O_CLOEXEC));
    if (file) {
        ::unlink(name.constData());
    }
    return file;
}

bool nameUnnamedFile(int fd, const QString& path) {
    // The descriptor's entry in /proc names the file itself, which linkat may link once.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, QFile::encodeName(path).constData(),
                    AT_SYMLINK_FOLLOW) == 0;
}

QByteArray waveHeader(const QByteArray& formatRecord, std::uint64_t dataBytes) {
    const auto formatBytes = static_cast<std::uint32_t>(formatRecord.size());
    // "WAVE", the format chunk and the data chunk's own 8 bytes count in the RIFF size.
    const std::uint64_t counted = 4 + 8 + formatBytes + 8;
    const auto data =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(dataBytes, 0xFFFFFFFFull - counted));
    QByteArray h;
    h.reserve(static_cast<qsizetype>(counted + 8));
    h.append("RIFF", 4);
    putLe(&h, static_cast<std::uint32_t>(counted) + data, 4);
    h.append("WAVEfmt ", 8);
    putLe(&h, formatBytes, 4);
    h.append(formatRecord);
    h.append("data", 4);
    putLe(&h, data, 4);
    return h;
}

QByteArray waveHeader(int channels, int samplesPerSec, int bitsPerSample, std::uint64_t dataBytes) {
    const auto align = static_cast<std::uint32_t>(channels * bitsPerSample / 8);
    QByteArray format;
    putLe(&format, 1, 2);
    putLe(&format, static_cast<std::uint32_t>(channels), 2);
    putLe(&format, static_cast<std::uint32_t>(samplesPerSec), 4);
    putLe(&format, static_cast<std::uint32_t>(samplesPerSec) * align, 4);
    putLe(&format, align, 2);
    putLe(&format, static_cast<std::uint32_t>(bitsPerSample), 2);
    return waveHeader(format, dataBytes);
}

}  // namespace platform
