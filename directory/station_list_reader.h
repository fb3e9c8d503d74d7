#pragma once

#include "directory/directory_station.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

namespace directory {

// Reads the directory's station list (a JSON array of station objects) piece by piece as it
// arrives, so a list of any size is never held whole in memory. The array's structure is checked
// here; each object is parsed on its own. Entries without a usable name or stream address are
// skipped; texts are cleaned and cut.
class StationListReader final {
  public:
    using Sink = std::function<void(DirectoryStation&&)>;
    explicit StationListReader(Sink sink);

    // False once the input is known not to be a station list; error() then says why.
    bool feed(QByteArrayView piece);
    // True when the input was one whole array.
    bool finish();

    const QString& error() const { return error_; }
    qint64 accepted() const { return accepted_; }
    qint64 skipped() const { return skipped_; }

    // Longest texts kept, in characters; longer ones are cut.
    static constexpr int kMaxName = 200;
    static constexpr int kMaxText = 100;
    static constexpr int kMaxUrl = 2048;
    // An object larger than this is not a station: the list is refused.
    static constexpr qsizetype kMaxObjectBytes = 1024 * 1024;

  private:
    enum class State { BeforeArray, BeforeValue, InObject, AfterValue, Done, Failed };
    bool fail(const QString& why);
    void takeObject();

    Sink sink_;
    State state_ = State::BeforeArray;
    QByteArray object_;
    int depth_ = 0;
    bool inString_ = false;
    bool escaped_ = false;
    QString error_;
    qint64 accepted_ = 0;
    qint64 skipped_ = 0;
};

// Makes a text from outside safe to show: control characters and lone surrogates become blanks,
// runs of blanks one blank, cut to at most `limit` characters (never inside a surrogate pair).
QString cleanText(const QString& text, int limit);

// The stream address when it is an http or https address with a host, else empty.
QString cleanStreamUrl(const QString& text);

}  // namespace directory
