#include "songs/song_file.h"

#include "songs/song_names.h"

#include <QDir>
#include <QFile>

#include <taglib/commentsframe.h>
#include <taglib/textidentificationframe.h>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace songs {

namespace {

TagLib::String tagText(const QString& text) {
    return TagLib::String(text.toUtf8().constData(), TagLib::String::UTF8);
}

QByteArray textFrame(const char* id, const QString& text) {
    TagLib::ID3v2::TextIdentificationFrame frame(TagLib::ByteVector(id, 4), TagLib::String::UTF8);
    frame.setText(tagText(text));
    const TagLib::ByteVector bytes = frame.render();
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QByteArray commentFrame(const QString& text) {
    TagLib::ID3v2::CommentsFrame frame(TagLib::String::UTF8);
    frame.setLanguage(TagLib::ByteVector("eng", 3));
    frame.setText(tagText(text));
    const TagLib::ByteVector bytes = frame.render();
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QByteArray tagHeader(int bytes) {
    const int size = bytes - 10;  // synchsafe: seven bits a byte
    QByteArray header("ID3\x04\x00\x00", 6);
    header += char((size >> 21) & 0x7F);
    header += char((size >> 14) & 0x7F);
    header += char((size >> 7) & 0x7F);
    header += char(size & 0x7F);
    return header;
}

QString errnoText(int number) {
    return QString::fromLocal8Bit(std::strerror(number));
}

}  // namespace

QByteArray renderTag(const SongTags& tags, int bytes) {
    for (qsizetype limit = 1024;; limit /= 2) {
        QByteArray body;
        if (!tags.title.isEmpty()) {
            body += textFrame("TIT2", tags.title.left(limit));
        }
        if (!tags.artist.isEmpty()) {
            body += textFrame("TPE1", tags.artist.left(limit));
        }
        if (!tags.album.isEmpty()) {
            body += textFrame("TALB", tags.album.left(limit));
        }
        if (tags.date.isValid()) {
            body += textFrame("TDRC", tags.date.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
        }
        if (!tags.comment.isEmpty()) {
            body += commentFrame(tags.comment.left(limit));
        }
        if (body.size() + 10 <= bytes || limit == 0) {
            QByteArray tag = tagHeader(bytes) + body.left(bytes - 10);
            tag.resize(bytes, '\0');
            return tag;
        }
    }
}

QString extensionFor(const FrameHeader& header) {
    if (header.codec == Codec::Adts) {
        return QStringLiteral(".aac");
    }
    return header.layer == 3 ? QStringLiteral(".mp3") : QStringLiteral(".mp%1").arg(header.layer);
}

SongFile::~SongFile() {
    close();
}

void SongFile::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void SongFile::discard() {
    close();
    if (!path_.isEmpty()) {
        QFile::remove(path_);
        path_.clear();
    }
}

bool SongFile::open(const QString& folder) {
    if (!QDir().mkpath(folder)) {
        error_ =
            QStringLiteral("The folder %1 cannot be made.").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    QByteArray pattern = QFile::encodeName(QDir(folder).filePath(QStringLiteral(".song-XXXXXX")));
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) {
        error_ = QStringLiteral("The folder %1 cannot be written: %2")
                     .arg(QDir::toNativeSeparators(folder), errnoText(errno));
        return false;
    }
    path_ = QFile::decodeName(pattern);
    const QByteArray tag = renderTag({}, kTagBytes);
    if (::write(fd_, tag.constData(), static_cast<size_t>(tag.size())) != tag.size()) {
        error_ = QStringLiteral("The folder %1 cannot be written: %2")
                     .arg(QDir::toNativeSeparators(folder), errnoText(errno));
        close();
        ::unlink(pattern.constData());
        return false;
    }
    size_ = tag.size();
    return true;
}

bool SongFile::append(const Frame& frame) {
    if (fd_ < 0 || failed_) {
        return false;
    }
    const char* data = frame.bytes.constData();
    qsizetype left = frame.bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd_, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            error_ = errnoText(written < 0 ? errno : ENOSPC);
            failed_ = true;
            // A part of a frame would be garbage to every player.
            if (::ftruncate(fd_, size_) != 0 || ::lseek(fd_, size_, SEEK_SET) < 0) {
                error_ += QStringLiteral(" (the file could not be cut back)");
            }
            return false;
        }
        data += written;
        left -= written;
    }
    size_ += frame.bytes.size();
    ++frames_;
    seconds_ += frame.seconds();
    return true;
}

QString SongFile::finish(const SongTags& tags, const QString& folder, const QString& name,
                         const QString& suffix) {
    if (fd_ < 0) {
        return {};
    }
    const QByteArray tag = renderTag(tags, kTagBytes);
    if (::pwrite(fd_, tag.constData(), static_cast<size_t>(tag.size()), 0) != tag.size()) {
        error_ = errnoText(errno);
    }
    close();
    if (!QDir().mkpath(folder)) {
        error_ =
            QStringLiteral("The folder %1 cannot be made.").arg(QDir::toNativeSeparators(folder));
        return {};
    }
    const QByteArray from = QFile::encodeName(path_);
    // Neither way replaces a file: a name taken meanwhile gives EEXIST and the next is tried.
    // File systems without the no-replace rename take a hard link.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString target = freePath(folder, name, suffix);
        const QByteArray to = QFile::encodeName(target);
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) ==
            0) {
            return target;
        }
        if ((errno == EINVAL || errno == ENOSYS) && ::link(from.constData(), to.constData()) == 0) {
            ::unlink(from.constData());
            return target;
        }
        if (errno != EEXIST) {
            error_ = QStringLiteral("The song could not be named %1: %2")
                         .arg(QDir::toNativeSeparators(target), errnoText(errno));
            return {};
        }
    }
    return {};
}

}  // namespace songs
