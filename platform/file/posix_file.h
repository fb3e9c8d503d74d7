#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <utility>

namespace platform {

// Owns one open file descriptor and closes it when it goes.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset(std::exchange(other.fd_, -1));
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Closes the one held (its result ignored) and holds fd instead.
    void reset(int fd = -1);
    // Closes and reports whether the close succeeded (a network file system reports write
    // failures only here).
    bool close();

  private:
    int fd_ = -1;
};

// Writes bytes at the offset, going on after short writes and interruptions; returns how many
// reached the file. When not all did, errno says why (a write of nothing counts as ENOSPC).
std::uint64_t writeAt(int fd, const void* data, std::uint64_t bytes, std::uint64_t offset);

inline bool writeAllAt(int fd, const void* data, std::uint64_t bytes, std::uint64_t offset) {
    return writeAt(fd, data, bytes, offset) == bytes;
}

inline bool writeAllAt(int fd, const QByteArray& data, std::uint64_t offset) {
    return writeAllAt(fd, data.constData(), static_cast<std::uint64_t>(data.size()), offset);
}

// A file without a name in the folder (O_TMPFILE), or, where the file system has none, one
// removed as soon as it is made; so nothing is left behind even after a crash. Empty when neither
// can be made. mode (less the umask) is what the file gets when it is named.
UniqueFd openUnnamedFile(const QString& folder, unsigned mode = 0600);

// Gives a file made by openUnnamedFile a name; fails when the name exists or the file was made
// the second way.
bool nameUnnamedFile(int fd, const QString& path);

// The size of a canonical WAVE header: RIFF, "fmt " (16 bytes of PCM format) and "data".
inline constexpr std::uint64_t kWaveHeaderBytes = 44;

// The most sample data a RIFF file can describe: its 32-bit RIFF size counts 36 header bytes too.
inline constexpr std::uint64_t kMaxWaveDataBytes = 0xFFFFFFFFull - 36;

// A RIFF/WAVE header for a format record (the "fmt " chunk's body, of any length) followed by
// dataBytes of sound: data beyond what the 32-bit sizes can describe is not counted.
QByteArray waveHeader(const QByteArray& formatRecord, std::uint64_t dataBytes);

// The canonical 44-byte header of a whole-byte PCM file holding dataBytes.
QByteArray waveHeader(int channels, int samplesPerSec, int bitsPerSample, std::uint64_t dataBytes);

}  // namespace platform
