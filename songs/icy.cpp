#include "songs/icy.h"

#include <QStringDecoder>

#include <algorithm>

namespace songs {

namespace {

QString decodeText(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        text = QString::fromLatin1(bytes);
    }
    return text;
}

}  // namespace

std::optional<QString> parseStreamTitle(const QByteArray& block) {
    static const QByteArray key = "StreamTitle='";
    qsizetype start = -1;
    // The key at the start or after a field's ';' (not inside another field's value).
    for (qsizetype at = block.indexOf(key); at >= 0; at = block.indexOf(key, at + 1)) {
        if (at == 0 || block.at(at - 1) == ';') {
            start = at + key.size();
            break;
        }
    }
    if (start < 0) {
        return std::nullopt;
    }
    // A title may hold an apostrophe: it ends at "';" or at the block's end (zero padding).
    qsizetype end = block.indexOf("';", start);
    if (end < 0) {
        end = block.indexOf('\0', start);
        if (end < 0) {
            end = block.size();
        }
        while (end > start && block.at(end - 1) == '\'') {
            --end;
        }
    }
    const QByteArray raw = block.mid(start, std::min<qsizetype>(end - start, kMaxTitleChars * 4));
    const QString decoded = decodeText(raw);
    QString text;
    text.reserve(std::min<qsizetype>(decoded.size(), kMaxTitleChars));
    for (const QChar c : decoded) {
        if (c.isSpace()) {
            text += QLatin1Char(' ');
            continue;
        }
        const auto category = c.category();
        if (category == QChar::Other_Control || category == QChar::Other_Format ||
            c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            continue;
        }
        text += c;
    }
    text = text.simplified();
    if (text.size() > kMaxTitleChars) {
        text.truncate(kMaxTitleChars);
        if (text.back().isHighSurrogate()) {
            text.chop(1);
        }
    }
    return text;
}

void IcyDemuxer::feed(const QByteArray& body, QByteArray* audio, std::vector<Title>* titles) {
    if (interval_ <= 0) {
        audio->append(body);
        audioBytes_ += body.size();
        return;
    }
    qsizetype at = 0;
    const qsizetype size = body.size();
    while (at < size) {
        switch (state_) {
            case State::Audio: {
                const qsizetype piece = std::min<qsizetype>(size - at, interval_ - untilMeta_);
                audio->append(body.constData() + at, piece);
                audioBytes_ += piece;
                untilMeta_ += static_cast<int>(piece);
                at += piece;
                if (untilMeta_ == interval_) {
                    untilMeta_ = 0;
                    state_ = State::Length;
                }
                break;
            }
            case State::Length:
                metaLeft_ = 16 * static_cast<unsigned char>(body.at(at++));
                meta_.clear();
                state_ = metaLeft_ > 0 ? State::Metadata : State::Audio;
                break;
            case State::Metadata: {
                const qsizetype piece = std::min<qsizetype>(size - at, metaLeft_);
                meta_.append(body.constData() + at, piece);
                at += piece;
                metaLeft_ -= static_cast<int>(piece);
                if (metaLeft_ == 0) {
                    state_ = State::Audio;
                    if (auto title = parseStreamTitle(meta_)) {
                        titles->push_back({audioBytes_, std::move(*title)});
                    }
                }
                break;
            }
        }
    }
}

}  // namespace songs
