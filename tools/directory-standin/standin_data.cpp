#include "tools/directory-standin/standin_data.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStringList>

#include <array>
#include <cmath>

namespace directory_standin {

namespace {

struct Script {
    const char* language;
    std::array<const char*, 12> syllables;
    std::array<const char*, 4> words;  // "radio", "wave", ... in that script
};

// Syllables of invented words; the words for "radio" and friends are ordinary words.
const std::array<Script, 7> kScripts = {{
    {"english",
     {"vel", "mora", "tan", "quil", "bro", "zen", "dar", "ith", "lum", "ova", "kest", "rin"},
     {"Radio", "FM", "Wave", "Sound"}},
    {"russian",
     {"вел", "мор", "тан", "кил", "бро", "зен", "дар", "ит", "лум", "ова", "кест", "рин"},
     {"Радио", "ФМ", "Волна", "Звук"}},
    {"greek",
     {"βελ", "μορ", "ταν", "κιλ", "βρο", "ζεν", "δαρ", "ιθ", "λυμ", "ωβα", "κεσ", "ριν"},
     {"Ράδιο", "FM", "Κύμα", "Ήχος"}},
    {"japanese",
     {"ベル", "モラ", "タン", "キル", "ブロ", "ゼン", "ダル", "イス", "ルム", "オバ", "ケス",
      "リン"},
     {"ラジオ", "FM", "ウェーブ", "サウンド"}},
    {"arabic",
     {"فل", "مور", "تان", "قيل", "برو", "زين", "دار", "إيث", "لوم", "أوفا", "كست", "رين"},
     {"راديو", "إف إم", "موجة", "صوت"}},
    {"hindi",
     {"वेल", "मोरा", "तान", "क़िल", "ब्रो", "ज़ेन", "दार", "इथ", "लुम", "ओवा", "केस्त", "रिन"},
     {"रेडियो", "एफ़एम", "तरंग", "ध्वनि"}},
    {"spanish",
     {"vel", "mora", "tán", "quil", "bró", "zen", "dar", "ith", "lum", "ova", "kés", "rín"},
     {"Radio", "FM", "Onda", "Sonido"}},
}};

// Invented countries, each with the scripts its stations are named in.
struct Country {
    const char* name;
    const char* code;
    std::array<int, 2> scripts;
};
const std::array<Country, 16> kCountries = {{
    {"Avaloria", "XA", {0, 6}},
    {"Brenmark", "XB", {0, 0}},
    {"Castavia", "XC", {6, 0}},
    {"Dunmere", "XD", {0, 0}},
    {"Volskaya", "XE", {1, 1}},
    {"Zarovia", "XF", {1, 0}},
    {"Thessalona", "XG", {2, 2}},
    {"Kyraklia", "XH", {2, 0}},
    {"Hinomura", "XI", {3, 3}},
    {"Sakuravia", "XJ", {3, 0}},
    {"Qasimra", "XK", {4, 4}},
    {"Almirah", "XL", {4, 0}},
    {"Rajapura", "XM", {5, 5}},
    {"Vindhala", "XN", {5, 0}},
    {"Isla Serena", "XO", {6, 6}},
    {"Fenwick Isles", "XP", {0, 0}},
}};

const std::array<const char*, 24> kTags = {
    "pop",   "rock",    "jazz",   "classical", "news",  "talk",    "dance",   "electronic",
    "hits",  "oldies",  "80s",    "90s",       "folk",  "country", "ambient", "chillout",
    "metal", "hip hop", "reggae", "sports",    "blues", "soul",    "latin",   "community"};

const std::array<const char*, 6> kCodecs = {"MP3", "AAC", "AAC+", "OGG", "OPUS", "FLAC"};
const std::array<int, 8> kBitrates = {32, 48, 64, 96, 128, 160, 192, 320};

QString uuidFor(QRandomGenerator& random) {
    const auto hex = [&](int digits) {
        QString out;
        for (int i = 0; i < digits; ++i) {
            out += QLatin1Char("0123456789abcdef"[random.bounded(16)]);
        }
        return out;
    };
    return hex(8) + QLatin1Char('-') + hex(4) + QLatin1Char('-') + hex(4) + QLatin1Char('-') +
           hex(4) + QLatin1Char('-') + hex(12);
}

}  // namespace

QByteArray generateStationList(int count, const QString& testStream, const QString& iconBase,
                               quint32 seed) {
    QRandomGenerator random(seed);
    QByteArray out;
    out.reserve(static_cast<qsizetype>(count) * 520);
    out += "[";
    for (int i = 0; i < count; ++i) {
        const Country& country = kCountries[random.bounded(int(kCountries.size()))];
        const Script& script = kScripts[country.scripts[random.bounded(2)]];
        QString word;
        const int syllables = 2 + random.bounded(2);
        for (int s = 0; s < syllables; ++s) {
            word += QString::fromUtf8(script.syllables[random.bounded(12)]);
        }
        if (script.language == kScripts[0].language || script.language == kScripts[6].language) {
            word[0] = word[0].toUpper();
        }
        const QString kind = QString::fromUtf8(script.words[random.bounded(4)]);
        QString name =
            random.bounded(2) ? kind + QLatin1Char(' ') + word : word + QLatin1Char(' ') + kind;
        if (random.bounded(5) == 0) {
            name += QLatin1Char(' ') + QString::number(80 + random.bounded(28)) + QLatin1Char('.') +
                    QString::number(random.bounded(10));
        }
        QStringList tags;
        const int tagCount = random.bounded(4);
        for (int t = 0; t < tagCount; ++t) {
            const QString tag = QString::fromLatin1(kTags[random.bounded(int(kTags.size()))]);
            if (!tags.contains(tag)) {
                tags.append(tag);
            }
        }
        QString url = QStringLiteral("http://s%1.stations.invalid/live").arg(i);
        const bool test = !testStream.isEmpty() && i % 250 == 0;
        if (test) {
            name = QStringLiteral("Test Tone %1 %2").arg(word).arg(i / 250 + 1);
            tags = QStringList{QStringLiteral("test tone")};
            url = testStream;
        }
        QString favicon;
        if (!iconBase.isEmpty() && i % 3 == 0) {
            const int kind = i % 97;
            favicon = iconBase + (kind == 3   ? QStringLiteral("/icons/broken.png")
                                  : kind == 6 ? QStringLiteral("/icons/huge.png")
                                              : QStringLiteral("/icons/%1.png").arg(i % 40));
        }
        // Popularity falls off steeply, as in the real directory: a few stations take most plays.
        const double rank = 1.0 + random.bounded(static_cast<double>(count));
        // The first test stream is the most played station, so it heads the list.
        const qint64 clicks =
            i == 0 && test ? 250000 : static_cast<qint64>(200000.0 / std::pow(rank, 0.9));
        QJsonObject station{
            {QStringLiteral("changeuuid"), uuidFor(random)},
            {QStringLiteral("stationuuid"), uuidFor(random)},
            {QStringLiteral("name"), name},
            {QStringLiteral("url"), url},
            {QStringLiteral("url_resolved"), url},
            {QStringLiteral("homepage"), QStringLiteral("http://s%1.stations.invalid/").arg(i)},
            {QStringLiteral("favicon"), favicon},
            {QStringLiteral("tags"), tags.join(QLatin1Char(','))},
            {QStringLiteral("country"), QString::fromUtf8(country.name)},
            {QStringLiteral("countrycode"), QString::fromLatin1(country.code)},
            {QStringLiteral("state"), QString()},
            {QStringLiteral("language"), QString::fromLatin1(script.language)},
            {QStringLiteral("votes"), random.bounded(clicks / 10 + 1)},
            {QStringLiteral("codec"), QString::fromLatin1(kCodecs[random.bounded(6)])},
            {QStringLiteral("bitrate"), kBitrates[random.bounded(8)]},
            {QStringLiteral("hls"), 0},
            {QStringLiteral("lastcheckok"), test || random.bounded(100) < 85 ? 1 : 0},
            {QStringLiteral("clickcount"), clicks},
            {QStringLiteral("clicktrend"), random.bounded(21) - 10},
        };
        if (i > 0) {
            out += ",";
        }
        out += QJsonDocument(station).toJson(QJsonDocument::Compact);
    }
    out += "]";
    return out;
}

}  // namespace directory_standin
