#include "news/HeadlineTicker.h"

#include <QImage>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

using news::HeadlineTicker;

namespace {

const QString kPage = QStringLiteral("TheSummaries = [A|B|C] END");

class TickerTest : public ::testing::Test {
  protected:
    TickerTest() {
        strip.resize(100, 20);
        label.setGeometry(0, 0, 100, 20);
        timer.setInterval(23);
    }
    // Ticks until the label has left the strip once and re-entered at its right edge.
    void tickToNextPiece() {
        const int before = ticker.HeadlineIndex();
        const int fetchesBefore = fetches;
        for (int i = 0; i < 100000; ++i) {
            ticker.Tick();
            if (ticker.HeadlineIndex() != before || fetches != fetchesBefore) {
                return;
            }
        }
        FAIL() << "the label never left the strip";
    }

    QWidget strip;
    QLabel label{&strip};
    QTimer timer;
    int fetches = 0;
    int creditShown = 0;
    HeadlineTicker ticker{&label, &strip, &timer, [this] { ++fetches; }, [this] { ++creditShown; }};
};

}  // namespace

TEST_F(TickerTest, ParsingShowsThePieceAtTheIndexAndStartsTheSlide) {
    ticker.ParseHeadlines(kPage);
    EXPECT_EQ(label.text(), QStringLiteral("News Headline : A. "));
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(ticker.Headlines().size(), 3);
    EXPECT_GT(ticker.Width(), 0);
}

TEST_F(TickerTest, TheSlideWaitsWhileTheStripIsHiddenAndGoesOnWhenShown) {
    strip.show();
    ticker.ParseHeadlines(kPage);
    ASSERT_TRUE(timer.isActive());
    strip.hide();
    EXPECT_FALSE(timer.isActive());
    strip.show();
    EXPECT_TRUE(timer.isActive());
    // A slide stopped on purpose stays stopped when the strip shows again.
    timer.stop();
    strip.hide();
    strip.show();
    EXPECT_FALSE(timer.isActive());
    // So does one forgotten for a new window while hidden.
    timer.start();
    strip.hide();
    ticker.Reset();
    strip.show();
    EXPECT_FALSE(timer.isActive());
    // Headlines that arrive while the window is hidden start sliding when it shows.
    strip.hide();
    ticker.ParseHeadlines(kPage);
    EXPECT_FALSE(timer.isActive());
    strip.show();
    EXPECT_TRUE(timer.isActive());
}

TEST_F(TickerTest, PagesWithoutTwoPiecesBringBackTheCredit) {
    timer.start();
    ticker.ParseHeadlines(QStringLiteral("TheSummaries = [Only one] END"));
    EXPECT_EQ(creditShown, 1);
    EXPECT_FALSE(timer.isActive());
    ticker.ParseHeadlines(QStringLiteral("no marker at all"));
    EXPECT_EQ(creditShown, 2);
}

TEST_F(TickerTest, SlidesOneTwipATickThenWrapsToTheNextPieceAndRefetchesAtTheEnd) {
    ticker.ParseHeadlines(kPage);
    const int left = ticker.Left();
    ticker.Tick();
    EXPECT_EQ(ticker.Left(), left - 1);

    tickToNextPiece();
    EXPECT_EQ(ticker.Left(), 100 * 15);
    EXPECT_EQ(ticker.HeadlineIndex(), 1);
    EXPECT_EQ(label.text(), QStringLiteral(" B. "));
    EXPECT_EQ(fetches, 0);

    // The last piece shows once while the refetch starts.
    tickToNextPiece();
    EXPECT_EQ(label.text(), QStringLiteral(" C"));
    EXPECT_EQ(ticker.HeadlineIndex(), 0);
    EXPECT_EQ(fetches, 1);

    // The refreshed list shows from position 1: position 0 is shown only by parsing.
    ticker.ParseHeadlines(QStringLiteral("TheSummaries = [D|E|F] END"));
    EXPECT_EQ(label.text(), QStringLiteral("News Headline : D. "));
    tickToNextPiece();
    EXPECT_EQ(label.text(), QStringLiteral(" E. "));
}

TEST_F(TickerTest, WithNoListEveryWrapSaysConnectingAndFetches) {
    tickToNextPiece();
    EXPECT_EQ(label.text(), QStringLiteral("Connecting to Indian News Server."));
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(ticker.HeadlineIndex(), 0);
    tickToNextPiece();
    EXPECT_EQ(fetches, 2);
}

TEST_F(TickerTest, AShorterListThanTheIndexStillEndsAndRefetches) {
    ticker.ParseHeadlines(QStringLiteral("TheSummaries = [A|B|C|D|E] END"));
    tickToNextPiece();
    tickToNextPiece();
    tickToNextPiece();
    ASSERT_EQ(ticker.HeadlineIndex(), 3);
    // A refetch brought a two-piece list while the index stood at 3.
    ticker.ParseHeadlines(QStringLiteral("TheSummaries = [X|Y] END"));
    tickToNextPiece();
    EXPECT_EQ(ticker.HeadlineIndex(), 0);
    EXPECT_EQ(fetches, 1);
}

TEST_F(TickerTest, TheTextIsPaintedAtItsFractionalPosition) {
    // Between two whole pixels the painted text differs: it moves by a part of a pixel.
    QPalette pal = label.palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    label.setPalette(pal);
    strip.setStyleSheet(QStringLiteral("background: white"));
    ticker.ParseHeadlines(QStringLiteral("TheSummaries = [IIIIIIII|B] END"));
    for (int i = 0; i < 30; ++i) {
        ticker.Tick();
    }
    ASSERT_EQ(ticker.Left() % 15, 0);
    const QImage whole = label.grab().toImage();
    for (int i = 0; i < 7; ++i) {
        ticker.Tick();
    }
    const QImage part = label.grab().toImage();
    for (int i = 0; i < 8; ++i) {
        ticker.Tick();
    }
    const QImage next = label.grab().toImage();
    EXPECT_NE(whole, part);
    EXPECT_NE(part, next);
}

// A headline is text from a server: one that looks like markup is shown as it is.
TEST_F(TickerTest, HeadlinesThatLookLikeMarkupAreShownAsText) {
    ticker.ParseHeadlines(QStringLiteral("TheSummaries = [<b>A</b>|B] END"));
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    EXPECT_EQ(label.text(), QStringLiteral("News Headline : <b>A</b>. "));
}

// A headline of a hundred thousand characters would slide for days; it is cut with an ellipsis
// at what slides past in ten minutes, and a real headline is left whole.
TEST_F(TickerTest, AHeadlineLongerThanTenMinutesOfSlidingIsCut) {
    EXPECT_EQ(ticker.MaxWidth(), 10 * 60 * 1000 / 23);
    ticker.ParseHeadlines(QStringLiteral("TheSummaries = [") + QString(100000, u'W') +
                          QStringLiteral("|B] END"));
    EXPECT_LE(ticker.Width(), ticker.MaxWidth());
    EXPECT_GT(ticker.Width(), ticker.MaxWidth() / 2);
    EXPECT_TRUE(label.text().startsWith(QStringLiteral("News Headline : WWW")));
    EXPECT_TRUE(label.text().endsWith(QChar(0x2026))) << qPrintable(label.text().right(5));

    const QString real = QStringLiteral(
        "Heavy rain expected across the coast tonight as the monsoon arrives early this year");
    ticker.Reset();
    ticker.ParseHeadlines(QStringLiteral("TheSummaries = [") + real + QStringLiteral("|B] END"));
    EXPECT_EQ(label.text(), QStringLiteral("News Headline : ") + real + QStringLiteral(". "));
}
