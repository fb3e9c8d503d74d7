#include "songs/song_recorder.h"

#include "songs/cut_planner.h"
#include "songs/song_file.h"
#include "songs/song_names.h"

#include <QDir>

#include <algorithm>
#include <cmath>

namespace songs {

namespace {

// Frames decoded before the search window so the decoder has its reservoir when it counts.
constexpr double kPrimeSeconds = 0.5;
// Room for the buffer's byte bound: 320 kbit/s, the highest common radio rate.
constexpr double kBufferBytesPerSecond = 40000;
const QString kIncomplete = QStringLiteral(" (incomplete)");

}  // namespace

struct SongRecorder::Segment {
    QString title;
    bool named = false;  // false until the stream's first title
    bool song = false;
    bool hour = false;
    qint64 start = 0;
    bool completeStart = false;
    qint64 end = -1;  // exclusive; -1 while the song goes on
    bool keep = false;
    bool saved = false;
    std::unique_ptr<SongFile> file;
    qint64 written = 0;  // next frame to write
    FrameHeader header;
    QDateTime started = QDateTime::currentDateTime();
};

SongRecorder::SongRecorder(LoudnessMeter& meter, SongSettings settings, QObject* parent)
    : QObject(parent), meter_(meter), settings_(std::move(settings)) {}

SongRecorder::~SongRecorder() = default;

void SongRecorder::setRecordSongs(bool on) {
    if (on == recordSongs_) {
        return;
    }
    recordSongs_ = on;
    if (on) {
        toldFull_ = false;
        toldFolder_ = false;
        write();
    }
    Q_EMIT recordSongsChanged(on);
}

void SongRecorder::begin(const StationStream& station) {
    if (active_) {
        end();
    }
    station_ = station;
    active_ = true;
    hourMode_ = false;
    titleSeen_ = false;
    splitter_ = FrameSplitter();
    waitingTitles_.clear();
    buffer_.clear();
    bufferBytes_ = 0;
    firstIndex_ = nextIndex_ = 0;
    streamTime_ = 0;
    pending_.clear();
    previous_.reset();
    cuts_.clear();
    keepThrough_ = -1;
    spans_.clear();
    current_ = newSegment(QString(), 0, false);
}

void SongRecorder::addTitle(qint64 audioOffset, const QString& title) {
    if (active_) {
        waitingTitles_.emplace_back(audioOffset, title);
    }
}

void SongRecorder::addAudio(const QByteArray& audio) {
    if (!active_) {
        return;
    }
    std::vector<Frame> frames;
    splitter_.feed(audio, &frames);
    for (Frame& frame : frames) {
        onFrame(std::move(frame));
    }
}

void SongRecorder::reconnected() {
    if (!active_) {
        return;
    }
    std::vector<Frame> frames;
    splitter_.finish(&frames);
    for (Frame& frame : frames) {
        onFrame(std::move(frame));
    }
    splitter_ = FrameSplitter();
    waitingTitles_.clear();
}

void SongRecorder::end() {
    if (!active_) {
        return;
    }
    std::vector<Frame> frames;
    splitter_.finish(&frames);
    for (Frame& frame : frames) {
        onFrame(std::move(frame));
    }
    decide(true);
    write();
    active_ = false;
    close(std::move(current_), true);
    previous_.reset();
    pending_.clear();
}

double SongRecorder::bufferedSeconds() const {
    return buffer_.empty() ? 0.0 : streamTime_ - buffer_.front().start;
}

QString SongRecorder::savingTitle() const {
    return saving_;
}

const SongRecorder::Timed& SongRecorder::at(qint64 index) const {
    return buffer_[static_cast<size_t>(index - firstIndex_)];
}

qint64 SongRecorder::firstAtOrAfter(double time) const {
    const auto found = std::lower_bound(buffer_.begin(), buffer_.end(), time - 1e-9,
                                        [](const Timed& t, double v) { return t.start < v; });
    return firstIndex_ + (found - buffer_.begin());
}

double SongRecorder::decisionDelay() const {
    return std::max(settings_.returnSeconds, std::max(0.0, station_.titleOffset) +
                                                 settings_.searchSeconds +
                                                 settings_.overlapSeconds) +
           0.5;
}

// Frames that start before this time belong to the current song whatever the cuts still to
// come decide: a cut lies at least searchSeconds before its moved title change, and the song
// then goes on for the overlap.
double SongRecorder::safeTime() const {
    if (hourMode_) {
        return streamTime_;
    }
    const double change = pending_.empty() ? streamTime_ : pending_.front().time;
    return change + std::min(0.0, station_.titleOffset) - settings_.searchSeconds +
           settings_.overlapSeconds;
}

void SongRecorder::onFrame(Frame frame) {
    const qint64 index = nextIndex_++;
    const double middle = static_cast<double>(frame.offset) + frame.bytes.size() / 2.0;
    auto title = waitingTitles_.begin();
    for (; title != waitingTitles_.end() && static_cast<double>(title->first) < middle; ++title) {
        if (!hourMode_) {
            pending_.push_back({index, streamTime_, title->second, false});
        }
    }
    waitingTitles_.erase(waitingTitles_.begin(), title);
    const bool ogg = frame.header.codec == Codec::OggVorbis || frame.header.codec == Codec::OggOpus;
    if (frame.ogg && frame.ogg->chainStart && frame.ogg->streamTitle && !hourMode_) {
        pending_.push_back({index, streamTime_, *frame.ogg->streamTitle, true});
    }
    // Without ICY titles only an Ogg stream's own comments can still name songs.
    if (index == 0 && !station_.sendsMetadata && !ogg) {
        enterHourMode();
    }
    bufferBytes_ += frame.bytes.size();
    buffer_.push_back({std::move(frame), streamTime_});
    streamTime_ += buffer_.back().frame.seconds();

    if (!hourMode_ && !pending_.empty()) {
        titleSeen_ = true;
    }
    if (!hourMode_ && !titleSeen_ && streamTime_ >= settings_.noTitleSeconds) {
        enterHourMode();
    }
    if (hourMode_) {
        if (streamTime_ - at(current_->start).start >= settings_.hourSeconds + 1e-9) {
            current_->end = nextIndex_;
            write();
            auto next = newSegment(QString(), nextIndex_, true);
            next->named = true;
            next->hour = true;
            next->song = true;
            next->title = safeFileName(station_.name) + QLatin1Char(' ') +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH-mm"));
            close(std::move(current_), false);
            current_ = std::move(next);
        }
    } else {
        decide(false);
    }
    write();
    evict();
}

void SongRecorder::decide(bool all) {
    const double delay = decisionDelay();
    while (!pending_.empty() && (all || streamTime_ - pending_.front().time >= delay)) {
        const Pending change = pending_.front();
        pending_.pop_front();
        if (current_->named && change.title == current_->title) {
            continue;
        }
        if (!current_->named) {
            // The first title names the song the listener tuned into.
            current_->named = true;
            current_->title = change.title;
            current_->song = isSong(change.title, station_.name, station_.ignoreList);
            // A chain's link heard from its first sample on is the whole song.
            if (change.chain && change.index == current_->start && change.index >= firstIndex_ &&
                at(change.index).frame.ogg && at(change.index).frame.ogg->granuleBefore == 0) {
                current_->completeStart = true;
            }
            continue;
        }
        // A title that comes back soon (an advert inside a song) continues the song.
        const auto back = std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) {
            return p.time - change.time <= settings_.returnSeconds && p.title == current_->title;
        });
        if (back != pending_.end() && back->time - change.time <= settings_.returnSeconds) {
            pending_.erase(pending_.begin(), back + 1);
            continue;
        }
        cutAt(change);
    }
}

void SongRecorder::cutAt(const Pending& change) {
    if (change.chain && change.index > current_->start && change.index < nextIndex_) {
        // A new link of a chain is where the station's encoder started the song: the cut is
        // exact, and an overlap would only repeat the other link's headers and end.
        cuts_.push_back(at(change.index).start);
        current_->end = change.index;
        if (current_->song && current_->named && !current_->hour) {
            spans_.push_back(
                {current_->title, current_->start, current_->end, current_->completeStart, false});
        }
        auto next = newSegment(change.title, change.index, true);
        next->named = true;
        next->keep = change.index <= keepThrough_ || change.keep;
        write();
        close(std::move(current_), false);
        current_ = std::move(next);
        return;
    }
    const double nominal = change.time + station_.titleOffset;
    const qint64 from = std::max(current_->start + 1,
                                 firstAtOrAfter(nominal - settings_.searchSeconds - kPrimeSeconds));
    const qint64 to = std::max(from, firstAtOrAfter(nominal + settings_.searchSeconds));
    std::vector<const Frame*> frames;
    std::vector<double> starts;
    std::vector<double> durations;
    for (qint64 i = from; i < to && i < nextIndex_; ++i) {
        frames.push_back(&at(i).frame);
        starts.push_back(at(i).start);
        durations.push_back(at(i).frame.seconds());
    }
    qint64 cut = std::min(std::max(current_->start + 1, change.index), nextIndex_);
    if (!frames.empty()) {
        const std::vector<double> energy = meter_.energies(frames);
        cut = from + quietestCut(starts, durations, energy, nominal, settings_.searchSeconds);
    }
    const double cutTime = cut < nextIndex_ ? at(cut).start : streamTime_;
    cuts_.push_back(cutTime);
    current_->end = std::min(nextIndex_, firstAtOrAfter(cutTime + settings_.overlapSeconds));
    if (current_->song && current_->named && !current_->hour) {
        spans_.push_back(
            {current_->title, current_->start, current_->end, current_->completeStart, false});
    }
    const qint64 start = std::max(firstIndex_, firstAtOrAfter(cutTime - settings_.overlapSeconds));
    auto next = newSegment(change.title, start, true);
    next->named = true;
    next->keep = change.index <= keepThrough_ || change.keep;
    write();
    close(std::move(current_), false);
    current_ = std::move(next);
}

std::unique_ptr<SongRecorder::Segment> SongRecorder::newSegment(const QString& title, qint64 start,
                                                                bool completeStart) {
    auto segment = std::make_unique<Segment>();
    segment->title = title;
    segment->song = isSong(title, station_.name, station_.ignoreList);
    segment->start = start;
    segment->completeStart = completeStart;
    segment->written = start;
    return segment;
}

void SongRecorder::enterHourMode() {
    hourMode_ = true;
    pending_.clear();
    current_->named = true;
    current_->hour = true;
    current_->song = true;
    current_->completeStart = true;
    current_->title = safeFileName(station_.name) + QLatin1Char(' ') +
                      current_->started.toString(QStringLiteral("yyyy-MM-dd HH-mm"));
    Q_EMIT notice(
        QStringLiteral("This station does not announce its songs; recording whole hours instead"));
}

void SongRecorder::write() {
    for (Segment* segment : {previous_.get(), current_.get()}) {
        if (!segment || !segment->song || !(segment->keep || recordSongs_) || segment->saved) {
            continue;
        }
        qint64 upTo = segment->end >= 0 ? segment->end : firstAtOrAfter(safeTime());
        if (segment->end < 0 && upTo > nextIndex_) {
            upTo = nextIndex_;
        }
        if (!writeSegment(*segment, upTo)) {
            return;
        }
    }
}

bool SongRecorder::writeSegment(Segment& segment, qint64 upTo) {
    if (!segment.file) {
        auto file = std::make_unique<SongFile>();
        const qint64 first = std::max(segment.written, firstIndex_);
        const Codec codec = first < nextIndex_ ? at(first).frame.header.codec : splitter_.codec();
        if (!file->open(stationFolder(), codec)) {
            if (!toldFolder_) {
                toldFolder_ = true;
                Q_EMIT notice(QStringLiteral("Songs cannot be recorded: ") + file->error());
            }
            setRecordSongs(false);
            segment.keep = false;
            return false;
        }
        segment.file = std::move(file);
        if (segment.written < firstIndex_) {
            segment.written = firstIndex_;
            segment.completeStart = false;  // its start has left the buffer
        }
        if (&segment == current_.get()) {
            saving_ = segment.title;
            Q_EMIT savingChanged(saving_);
        }
    }
    for (; segment.written < upTo && segment.written < nextIndex_; ++segment.written) {
        if (segment.written < firstIndex_) {
            continue;
        }
        const Frame& frame = at(segment.written).frame;
        if (segment.file->frameCount() == 0) {
            segment.header = frame.header;
        }
        if (!segment.file->append(frame)) {
            failed(segment);
            return false;
        }
    }
    return true;
}

void SongRecorder::failed(Segment& segment) {
    const QString reason = segment.file->error();
    segment.end = segment.written;
    segment.completeStart = false;  // what was written is kept, marked incomplete
    if (&segment == current_.get()) {
        auto next = newSegment(segment.title, segment.written, false);
        next->named = true;
        close(std::move(current_), true);
        current_ = std::move(next);
    } else {
        close(std::move(previous_), true);
    }
    setRecordSongs(false);
    if (current_) {
        current_->keep = false;
    }
    if (!toldFull_) {
        toldFull_ = true;
        Q_EMIT notice(QStringLiteral("Recording songs stopped: the song could not be written (") +
                      reason + QStringLiteral("). What was written is kept."));
    }
}

QString SongRecorder::stationFolder() const {
    return QDir(settings_.folder).filePath(safeFileName(station_.name));
}

void SongRecorder::close(std::unique_ptr<Segment> segment, bool cutShort) {
    if (!segment) {
        return;
    }
    if (segment->file && !segment->saved && segment->file->frameCount() == 0) {
        // Cut off before its first frame (a stop right at a title): there is nothing to keep,
        // and a file of only a tag would not even know its own kind.
        segment->file->discard();
        segment->file.reset();
    } else if (segment->file && !segment->saved) {
        const bool incomplete = !segment->hour && (!segment->completeStart || cutShort);
        const bool isShort =
            !segment->hour && segment->file->seconds() < settings_.minimumSeconds - 1e-9;
        const SongTitle parts = segment->hour ? SongTitle{QString(), segment->title}
                                              : splitAnnouncedTitle(segment->title);
        const QString marker = incomplete ? kIncomplete : QString();
        const QString extension = extensionFor(segment->header);
        const int room = 200 - static_cast<int>((marker + extension).toUtf8().size()) - 6;
        const QString base = parts.artist.isEmpty()
                                 ? parts.title
                                 : parts.artist + QStringLiteral(" - ") + parts.title;
        const QString name = safeFileName(base, room) + marker;
        const QString folder =
            isShort ? QDir(stationFolder()).filePath(QStringLiteral("Short")) : stationFolder();
        SongTags tags;
        tags.artist = parts.artist;
        tags.title = parts.title + marker;
        tags.album = station_.name;
        tags.comment = station_.url;
        tags.date = segment->started;
        const double seconds = segment->file->seconds();
        const QString path = segment->file->finish(tags, folder, name, extension);
        segment->saved = true;
        if (path.isEmpty()) {
            if (!toldFolder_) {
                toldFolder_ = true;
                Q_EMIT notice(QStringLiteral("Songs cannot be recorded: ") +
                              segment->file->error());
            }
        } else {
            for (Span& span : spans_) {
                span.saved = span.saved || span.start == segment->start;
            }
            Q_EMIT songSaved({path, segment->title, station_.name, incomplete, isShort, seconds});
        }
        segment->file.reset();
    }
    if (!saving_.isEmpty()) {
        saving_.clear();
        Q_EMIT savingChanged(saving_);
    }
    if (active_ && segment->song && !segment->hour) {
        previous_ = std::move(segment);
    }
}

bool SongRecorder::keepThisSong() {
    if (!active_ || !current_) {
        return false;
    }
    bool any = false;
    if (!pending_.empty()) {
        // The song playing now was announced but its cut is not placed yet: the current segment
        // is the song before it, and the segments that the announced titles start are kept.
        keepThrough_ = pending_.back().index;
        if (current_->song) {
            current_->keep = true;
        }
        write();
        return true;
    }
    if (previous_ && previous_->song && !previous_->saved) {
        previous_->keep = true;
        any = true;
    }
    if (current_->song) {
        current_->keep = true;
        any = true;
    }
    write();
    if (previous_ && previous_->keep && previous_->file) {
        close(std::move(previous_), false);
    }
    return any;
}

void SongRecorder::evict() {
    const double floor =
        decisionDelay() + settings_.searchSeconds + settings_.overlapSeconds + kPrimeSeconds + 2;
    const double keepSeconds = std::max(settings_.bufferSeconds, floor);
    const auto maxBytes = static_cast<qint64>(keepSeconds * kBufferBytesPerSecond);
    while (!buffer_.empty()) {
        const double age = streamTime_ - buffer_.front().start;
        if (age <= floor || (age <= keepSeconds && bufferBytes_ <= maxBytes)) {
            break;
        }
        bufferBytes_ -= buffer_.front().frame.bytes.size();
        buffer_.pop_front();
        ++firstIndex_;
    }
    while (!spans_.empty() && spans_.front().start < firstIndex_) {
        spans_.pop_front();
    }
}

SongRecorder::TitleHeld SongRecorder::titleHeld(const QString& title) const {
    if (!active_ || hourMode_ || !current_) {
        return TitleHeld::Gone;
    }
    if (!isSong(title, station_.name, station_.ignoreList)) {
        return TitleHeld::NotSong;
    }
    // The newest announcement of the title counts: a newly announced title first, then the song
    // playing now, then the songs before it.
    for (auto p = pending_.rbegin(); p != pending_.rend(); ++p) {
        if (p->title == title) {
            return p->keep || recordSongs_ ? TitleHeld::Saved : TitleHeld::Playing;
        }
    }
    if (current_->named && current_->title == title) {
        return current_->keep || recordSongs_ ? TitleHeld::Saved : TitleHeld::Playing;
    }
    for (auto span = spans_.rbegin(); span != spans_.rend(); ++span) {
        if (span->title == title) {
            return span->saved ? TitleHeld::Saved : TitleHeld::Keepable;
        }
    }
    return TitleHeld::Gone;
}

bool SongRecorder::keepTitle(const QString& title) {
    const TitleHeld held = titleHeld(title);
    if (held == TitleHeld::Playing) {
        for (auto p = pending_.rbegin(); p != pending_.rend(); ++p) {
            if (p->title == title) {
                p->keep = true;
                return true;
            }
        }
        current_->keep = true;
        write();
        return true;
    }
    if (held != TitleHeld::Keepable) {
        return false;
    }
    const auto span = std::find_if(spans_.rbegin(), spans_.rend(),
                                   [&](const Span& s) { return s.title == title; });
    // The song is written through the slot of the song before this one, where "Keep This Song"
    // writes it, so a refused write is dealt with the same way; that song comes back afterwards.
    std::unique_ptr<Segment> before;
    const bool borrowed = !previous_ || previous_->start != span->start;
    if (borrowed) {
        before = std::move(previous_);
        previous_ = newSegment(span->title, span->start, span->completeStart);
        previous_->named = true;
        previous_->end = span->end;
    }
    previous_->keep = true;
    write();
    if (previous_ && previous_->file) {
        close(std::move(previous_), false);
    }
    if (borrowed) {
        previous_ = std::move(before);
    }
    return true;
}

}  // namespace songs
