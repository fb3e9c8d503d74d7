#pragma once

#include <QDateTime>
#include <QString>

namespace history {

class HistoryStore;

// Turns what the player reports into history entries: each title once per change, and for a
// station that announces no title, one entry per listening session.
class HistoryRecorder {
  public:
    explicit HistoryRecorder(HistoryStore& store) : store_(store) {}

    // A station started (title empty) or its stream announced a title. An empty title while
    // the same station plays (streams clear their title between songs) changes nothing. The
    // session's entry without a title is replaced by its first title.
    void played(const QDateTime& when, const QString& station, const QString& url,
                const QString& title);
    // Playback ended: playing the same station again is a new listening session.
    void stopped();

  private:
    HistoryStore& store_;
    QString url_;           // the session's station address; empty when nothing plays
    QString title_;         // the last title kept in this session
    qint64 sessionId_ = 0;  // the session's entry without a title, until a title replaces it
};

}  // namespace history
