#include "news/HeadlineTicker.h"

#include "news/HeadlineParser.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace news {

namespace {

const QString kConnecting = QStringLiteral("Connecting to Indian News Server.");

// Glyphs land on fractional positions only with light or no hinting.
QFont slideFont(const QFont& font) {
    QFont f = font;
    f.setHintingPreference(QFont::PreferVerticalHinting);
    return f;
}

// The quarter pixel a position in twips falls in.
int Quarter(int twips) {
    return int(std::floor(twips * 4.0 / HeadlineTicker::kTwipsPerPixel));
}

}  // namespace

HeadlineTicker::HeadlineTicker(QLabel* label, QWidget* strip, QTimer* timer,
                               std::function<void()> fetch, std::function<void()> noHeadlines,
                               QObject* parent)
    : QObject(parent),
      label_(label),
      strip_(strip),
      timer_(timer),
      fetch_(std::move(fetch)),
      noHeadlines_(std::move(noHeadlines)) {
    // A headline is text from a server: one that begins with "<" must not be read as a page.
    label_->setTextFormat(Qt::PlainText);
    staticText_.setTextFormat(Qt::PlainText);
    staticText_.setPerformanceHint(QStaticText::AggressiveCaching);
    label_->installEventFilter(this);
    connect(timer_, &QTimer::timeout, this, &HeadlineTicker::Tick);
}

void HeadlineTicker::Reset() {
    resumeOnShow_ = false;
    headlines_.clear();
    hasList_ = false;
    index_ = 0;
    left_ = 0;
    SetText(QString());
}

int HeadlineTicker::MaxWidth() const {
    return int(qint64(kMaxSlideMs) / std::max(timer_->interval(), 1));
}

void HeadlineTicker::SetText(const QString& text) {
    const QFontMetricsF metrics(slideFont(label_->font()));
    const qreal maxPixels = qreal(MaxWidth()) / kTwipsPerPixel;
    // Every character takes at least about a pixel, so the cut before measuring keeps a hostile
    // headline of a mebibyte from being laid out whole.
    QString shown = text.left(qsizetype(maxPixels) + 1);
    if (shown.size() < text.size() || metrics.horizontalAdvance(shown) > maxPixels) {
        shown = metrics.elidedText(shown, Qt::ElideRight, maxPixels);
    }
    label_->setText(shown);
    staticText_.setText(shown);
    width_ = int(std::ceil(metrics.horizontalAdvance(shown) * kTwipsPerPixel));
}

void HeadlineTicker::Paint() {
    label_->update();
}

void HeadlineTicker::ParseHeadlines(const QString& response) {
    headlines_ = SplitHeadlines(JoinHeadlines(response));
    hasList_ = true;
    if (headlines_.size() < 2) {
        noHeadlines_();
        timer_->stop();
        return;
    }
    if (index_ < headlines_.size()) {
        SetText(headlines_.at(index_));
    }
    Paint();
    // Headlines turned off, or put aside by a recording, while the page was on its way: the
    // slide stays stopped until they are shown again, or it would refetch for ever.
    if (!(label_->testAttribute(Qt::WA_WState_ExplicitShowHide) && label_->isHidden())) {
        const QWidget* window = label_->window();
        if (window->testAttribute(Qt::WA_WState_ExplicitShowHide) && window->isHidden()) {
            resumeOnShow_ = true;
        } else {
            timer_->start();
        }
    }
}

void HeadlineTicker::Tick() {
    --left_;
    if (left_ > -width_) {
        // Glyphs are placed at quarter pixels at best: a move within a quarter would repaint the
        // same picture.
        if (Quarter(left_) != Quarter(left_ + 1)) {
            Paint();
        }
        return;
    }
    left_ = strip_->width() * kTwipsPerPixel;
    ++index_;
    if (index_ < headlines_.size()) {
        SetText(headlines_.at(index_));
    }
    if (label_->text().trimmed().isEmpty()) {
        SetText(kConnecting);
    }
    Paint();
    // An index past the end (a new list shorter than the old one) ends the list too, or the
    // headlines would never refresh again.
    if (!hasList_ || index_ >= headlines_.size() - 1) {
        index_ = 0;
        fetch_();
    }
}

bool HeadlineTicker::eventFilter(QObject* watched, QEvent* event) {
    if (watched != label_) {
        return false;
    }
    // Nobody sees a hidden strip (the window minimised to the notification area): the slide
    // waits where it is instead of waking the program 43 times a second.
    if (event->type() == QEvent::Hide && timer_->isActive()) {
        timer_->stop();
        resumeOnShow_ = true;
        return false;
    }
    if (event->type() == QEvent::Show && resumeOnShow_) {
        resumeOnShow_ = false;
        timer_->start();
        return false;
    }
    if (event->type() != QEvent::Paint) {
        return false;
    }
    QPainter painter(label_);
    painter.setFont(slideFont(label_->font()));
    painter.setPen(label_->palette().color(label_->foregroundRole()));
    const QFontMetricsF metrics(painter.font());
    const qreal top = (label_->height() - metrics.height()) / 2;
    painter.drawStaticText(QPointF(qreal(left_) / kTwipsPerPixel, top), staticText_);
    return true;
}

}  // namespace news
