#include "songs/song_file.h"

#include "songs/ogg.h"
#include "songs/song_names.h"

#include <QDir>
#include <QFile>

#include <taglib/commentsframe.h>
#include <taglib/opusfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <memory>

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

bool isOgg(Codec codec) {
    return codec == Codec::OggVorbis || codec == Codec::OggOpus;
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
    if (header.codec == Codec::OggVorbis) {
        return QStringLiteral(".ogg");
    }
    if (header.codec == Codec::OggOpus) {
        return QStringLiteral(".opus");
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

bool SongFile::open(const QString& folder, Codec codec) {
    codec_ = codec;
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
    if (isOgg(codec)) {
        return true;
    }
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

bool SongFile::writeAll(const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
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
    size_ += bytes.size();
    return true;
}

QByteArray SongFile::oggPages(const Frame& frame) {
    QByteArray out;
    const auto pages = [](const QByteArray& bytes, const auto& each) {
        const auto* d = reinterpret_cast<const unsigned char*>(bytes.constData());
        for (qsizetype at = 0; at < bytes.size();) {
            bool needMore = false;
            const auto page = readOggPage(d + at, bytes.size() - at, &needMore);
            if (!page) {
                return;
            }
            each(*page, bytes.mid(at, page->length));
            at += page->length;
        }
    };
    if (!serial_ || *serial_ != frame.header.serial) {
        if (!heldPage_.isEmpty()) {
            bool needMore = false;
            const auto* d = reinterpret_cast<const unsigned char*>(heldPage_.constData());
            const auto held = readOggPage(d, heldPage_.size(), &needMore);
            out += rewriteOggPage(heldPage_, held->sequence, held->granule, held->flags | 4);
            heldPage_.clear();
        }
        serial_ = frame.header.serial;
        sequence_ = 0;
        granuleBase_ = frame.ogg->granuleBefore;
        pages(frame.ogg->headers, [&](const OggPage& page, const QByteArray& bytes) {
            out += rewriteOggPage(bytes, sequence_++, page.granule, page.flags & 3);
        });
    }
    pages(frame.bytes, [&](const OggPage& page, const QByteArray& bytes) {
        out += heldPage_;
        const qint64 granule =
            page.granule < 0 ? -1 : std::max<qint64>(0, page.granule - granuleBase_);
        heldPage_ = rewriteOggPage(bytes, sequence_++, granule, page.flags & 1);
    });
    return out;
}

bool SongFile::append(const Frame& frame) {
    if (fd_ < 0 || failed_) {
        return false;
    }
    if (isOgg(codec_)) {
        if (!isOgg(frame.header.codec) || !frame.ogg) {
            return true;
        }
        const auto serial = serial_;
        const quint32 sequence = sequence_;
        const qint64 base = granuleBase_;
        const QByteArray held = heldPage_;
        if (!writeAll(oggPages(frame))) {
            // The page held back was not written: it still ends the file.
            serial_ = serial;
            sequence_ = sequence;
            granuleBase_ = base;
            heldPage_ = held;
            return false;
        }
    } else if (!writeAll(frame.bytes)) {
        return false;
    }
    ++frames_;
    seconds_ += frame.seconds();
    return true;
}

bool SongFile::tagOgg(const SongTags& tags) {
    const QByteArray name = QFile::encodeName(path_);
    std::unique_ptr<TagLib::Ogg::File> file;
    TagLib::Ogg::XiphComment* comment = nullptr;
    if (codec_ == Codec::OggVorbis) {
        auto vorbis = std::make_unique<TagLib::Ogg::Vorbis::File>(name.constData(), false);
        comment = vorbis->tag();
        file = std::move(vorbis);
    } else {
        auto opus = std::make_unique<TagLib::Ogg::Opus::File>(name.constData(), false);
        comment = opus->tag();
        file = std::move(opus);
    }
    if (!file->isValid() || !comment) {
        return false;
    }
    const auto set = [comment](const char* key, const QString& value) {
        if (!value.isEmpty()) {
            comment->addField(key, tagText(value.left(1024)), true);
        }
    };
    set("TITLE", tags.title);
    set("ARTIST", tags.artist);
    set("ALBUM", tags.album);
    set("COMMENT", tags.comment);
    if (tags.date.isValid()) {
        set("DATE", tags.date.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    }
    return file->save();
}

QString SongFile::finish(const SongTags& tags, const QString& folder, const QString& name,
                         const QString& suffix) {
    if (fd_ < 0) {
        return {};
    }
    if (isOgg(codec_)) {
        if (!heldPage_.isEmpty()) {
            bool needMore = false;
            const auto* d = reinterpret_cast<const unsigned char*>(heldPage_.constData());
            const auto held = readOggPage(d, heldPage_.size(), &needMore);
            writeAll(rewriteOggPage(heldPage_, held->sequence, held->granule, held->flags | 4));
            heldPage_.clear();
        }
        close();
        // On a full disk the comments may not fit: the file stays a valid stream without them.
        if (!tagOgg(tags) && error_.isEmpty()) {
            error_ = QStringLiteral("the tags could not be written");
        }
    } else {
        const QByteArray tag = renderTag(tags, kTagBytes);
        if (::pwrite(fd_, tag.constData(), static_cast<size_t>(tag.size()), 0) != tag.size()) {
            error_ = errnoText(errno);
        }
        close();
    }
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
