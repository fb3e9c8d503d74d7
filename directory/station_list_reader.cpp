#include "directory/station_list_reader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QUrl>

namespace directory {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Numbers come as JSON numbers, but some servers and older lists send them as strings.
qint64 number(const QJsonValue& value) {
    if (value.isDouble()) {
        const double d = value.toDouble();
        return d > 0 && d < 9.0e15 ? static_cast<qint64>(d) : 0;
    }
    if (value.isString()) {
        bool ok = false;
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        return ok && n > 0 ? n : 0;
    }
    if (value.isBool()) {
        return value.toBool() ? 1 : 0;
    }
    return 0;
}

QString text(const QJsonObject& object, QLatin1StringView key, int limit) {
    const QJsonValue value = object.value(key);
    return value.isString() ? cleanText(value.toString(), limit) : QString();
}

// "rock,pop, jazz" as cleaned, lower-case, distinct entries.
QStringList list(const QJsonObject& object, QLatin1StringView key) {
    QStringList out;
    const QJsonValue value = object.value(key);
    if (!value.isString()) {
        return out;
    }
    const QString whole = value.toString();
    if (whole.size() > StationListReader::kMaxObjectBytes) {
        return out;
    }
    for (const QString& part : whole.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString entry = cleanText(part, StationListReader::kMaxText).trimmed().toLower();
        if (!entry.isEmpty() && !out.contains(entry) && out.size() < 20) {
            out.append(entry);
        }
    }
    return out;
}

}  // namespace

QString cleanText(const QString& text, int limit) {
    QString out;
    out.reserve(std::min<qsizetype>(text.size(), limit + 1));
    bool blank = true;  // drops leading blanks and runs of them
    for (qsizetype i = 0; i < text.size() && out.size() < limit; ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            if (out.size() + 2 > limit) {
                break;
            }
            out.append(c);
            out.append(text[++i]);
            blank = false;
            continue;
        }
        const bool unsafe = c.isSurrogate() || c.category() == QChar::Other_Control ||
                            c.category() == QChar::Other_Format || c.isSpace() ||
                            c.category() == QChar::Other_NotAssigned;
        if (unsafe) {
            if (!blank) {
                out.append(QLatin1Char(' '));
                blank = true;
            }
            continue;
        }
        out.append(c);
        blank = false;
    }
    while (out.endsWith(QLatin1Char(' '))) {
        out.chop(1);
    }
    return out;
}

QString cleanStreamUrl(const QString& text) {
    if (text.isEmpty() || text.size() > StationListReader::kMaxUrl) {
        return {};
    }
    for (const QChar c : text) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f) {
            return {};
        }
    }
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty()) {
        return {};
    }
    return url.toString(QUrl::FullyEncoded);
}

StationListReader::StationListReader(Sink sink) : sink_(std::move(sink)) {}

bool StationListReader::fail(const QString& why) {
    state_ = State::Failed;
    error_ = why;
    object_.clear();
    return false;
}

bool StationListReader::feed(QByteArrayView piece) {
    const char* p = piece.data();
    const qsizetype n = piece.size();
    qsizetype i = 0;
    while (i < n) {
        switch (state_) {
            case State::Failed:
                return false;
            case State::BeforeArray: {
                const char c = p[i++];
                if (isBlank(c)) {
                    break;
                }
                if (c != '[') {
                    return fail(QStringLiteral("The station list is not a JSON array."));
                }
                state_ = State::BeforeValue;
                depth_ = -1;  // marks "no entry yet": an empty array may close here
                break;
            }
            case State::BeforeValue: {
                const char c = p[i++];
                if (isBlank(c)) {
                    break;
                }
                if (c == ']' && depth_ == -1) {
                    state_ = State::Done;
                    break;
                }
                if (c != '{') {
                    return fail(
                        QStringLiteral("The station list holds something else than "
                                       "stations."));
                }
                state_ = State::InObject;
                depth_ = 1;
                inString_ = false;
                escaped_ = false;
                object_ = "{";
                break;
            }
            case State::InObject: {
                const qsizetype start = i;
                while (i < n && depth_ > 0) {
                    const char c = p[i++];
                    if (inString_) {
                        if (escaped_) {
                            escaped_ = false;
                        } else if (c == '\\') {
                            escaped_ = true;
                        } else if (c == '"') {
                            inString_ = false;
                        }
                    } else if (c == '"') {
                        inString_ = true;
                    } else if (c == '{' || c == '[') {
                        ++depth_;
                    } else if (c == '}' || c == ']') {
                        --depth_;
                    }
                }
                object_.append(p + start, i - start);
                if (object_.size() > kMaxObjectBytes) {
                    return fail(
                        QStringLiteral("The station list holds an entry of more than "
                                       "1 MiB."));
                }
                if (depth_ == 0) {
                    takeObject();
                    if (state_ == State::Failed) {
                        return false;
                    }
                    state_ = State::AfterValue;
                }
                break;
            }
            case State::AfterValue: {
                const char c = p[i++];
                if (isBlank(c)) {
                    break;
                }
                if (c == ',') {
                    state_ = State::BeforeValue;
                } else if (c == ']') {
                    state_ = State::Done;
                } else {
                    return fail(QStringLiteral("The station list is not valid JSON."));
                }
                break;
            }
            case State::Done:
                if (!isBlank(p[i++])) {
                    return fail(QStringLiteral("The station list is followed by other data."));
                }
                break;
        }
    }
    return state_ != State::Failed;
}

bool StationListReader::finish() {
    if (state_ == State::Failed) {
        return false;
    }
    if (state_ != State::Done) {
        return fail(state_ == State::BeforeArray ? QStringLiteral("The station list is empty.")
                                                 : QStringLiteral("The station list is cut off."));
    }
    return true;
}

void StationListReader::takeObject() {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(object_, &parseError);
    object_.clear();
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        fail(QStringLiteral("The station list is not valid JSON."));
        return;
    }
    const QJsonObject object = document.object();
    DirectoryStation station;
    station.name = text(object, QLatin1StringView("name"), kMaxName);
    // The resolved address is what the directory's own check could play; the given one may be
    // a playlist.
    const QJsonValue resolved = object.value(QLatin1StringView("url_resolved"));
    const QJsonValue given = object.value(QLatin1StringView("url"));
    station.url = cleanStreamUrl(resolved.toString());
    if (station.url.isEmpty()) {
        station.url = cleanStreamUrl(given.toString());
    }
    if (station.name.isEmpty() || station.url.isEmpty()) {
        ++skipped_;
        return;
    }
    station.uuid = text(object, QLatin1StringView("stationuuid"), kMaxText);
    station.favicon = cleanStreamUrl(object.value(QLatin1StringView("favicon")).toString());
    station.tags = list(object, QLatin1StringView("tags"));
    station.country = text(object, QLatin1StringView("country"), kMaxText);
    station.languages = list(object, QLatin1StringView("language"));
    station.codec = text(object, QLatin1StringView("codec"), 20).toUpper();
    station.bitrate = static_cast<int>(
        std::min<qint64>(number(object.value(QLatin1StringView("bitrate"))), 100000));
    station.lastCheckOk = number(object.value(QLatin1StringView("lastcheckok"))) == 1;
    station.clicks = number(object.value(QLatin1StringView("clickcount")));
    station.votes = number(object.value(QLatin1StringView("votes")));
    ++accepted_;
    sink_(std::move(station));
}

}  // namespace directory
