// The benchmarks' test control: absent unless asked for, and over the bus it presses, selects,
// reads and answers what a user would, through the controls' own actions.
#include "platform/testcontrol/test_control.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QThread>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

const QString kService = QStringLiteral("org.zorvita.TestControl.Sample");

// Calls the control from a connection of its own, as the benchmark does from another process;
// the reply comes while this thread's event loop runs.
QVariant ask(const QString& method, const QVariantList& args = {}) {
    static QDBusConnection other =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("asker"));
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, QStringLiteral("/TestControl"),
                                       QStringLiteral("org.zorvita.TestControl"), method);
    call.setArguments(args);
    QDBusPendingCall pending = other.asyncCall(call);
    QDBusPendingCallWatcher watcher(pending);
    EXPECT_TRUE(QTest::qWaitFor([&] { return watcher.isFinished(); }, 10000));
    const QDBusMessage reply = watcher.reply();
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
    return reply.arguments().value(0);
}

bool onBus(const QString& name) {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(name).value();
}

class TestControlTest : public ::testing::Test {
  protected:
    TestControlTest() {
        window.setObjectName(QStringLiteral("Main"));
        auto* layout = new QVBoxLayout(&window);
        go = new QPushButton(QStringLiteral("Go"));
        go->setObjectName(QStringLiteral("cmdGo"));
        // A hidden twin under the same name, as a picture button's rollover picture is.
        auto* twin = new QPushButton(QStringLiteral("Twin"));
        twin->setObjectName(QStringLiteral("cmdGo"));
        twin->hide();
        check = new QCheckBox(QStringLiteral("On"));
        check->setObjectName(QStringLiteral("chkOn"));
        list = new QListWidget;
        list->setObjectName(QStringLiteral("lstItems"));
        list->addItems({QStringLiteral("One"), QStringLiteral("Two")});
        combo = new QComboBox;
        combo->setObjectName(QStringLiteral("cboDev"));
        combo->addItems({QStringLiteral("First"), QStringLiteral("Second")});
        combo->setCurrentIndex(-1);
        QObject::connect(combo, &QComboBox::activated, [this](int index) { chosen.append(index); });
        label = new QLabel(QStringLiteral("Idle"));
        label->setObjectName(QStringLiteral("lblState"));
        for (QWidget* w : {static_cast<QWidget*>(twin), static_cast<QWidget*>(go),
                           static_cast<QWidget*>(check), static_cast<QWidget*>(list),
                           static_cast<QWidget*>(combo), static_cast<QWidget*>(label)}) {
            layout->addWidget(w);
        }
        QObject::connect(go, &QPushButton::clicked, [this] { ++goClicks; });
        QObject::connect(twin, &QPushButton::clicked, [this] { ++twinClicks; });
        window.show();
    }

    QWidget window;
    QPushButton* go;
    QCheckBox* check;
    QListWidget* list;
    QComboBox* combo;
    QLabel* label;
    QList<int> chosen;
    int goClicks = 0;
    int twinClicks = 0;
};

TEST_F(TestControlTest, IsNotThereUnlessTheVariableIsSet) {
    qunsetenv(platform::TestControl::kVariable);
    EXPECT_EQ(platform::TestControl::fromEnvironment(QStringLiteral("Sample")), nullptr);
    EXPECT_FALSE(onBus(kService));
}

// The press is answered first and done after: a handler may run a loop of its own (a
// recording) that would otherwise hold the caller's reply until it ends.
TEST_F(TestControlTest, PressesTheVisibleControlOfThatNameOnceTheCallIsAnswered) {
    qputenv(platform::TestControl::kVariable, "1");
    const auto control = platform::TestControl::fromEnvironment(QStringLiteral("Sample"));
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(onBus(kService));

    EXPECT_TRUE(ask(QStringLiteral("Press"), {QStringLiteral("cmdGo")}).toBool());
    EXPECT_TRUE(QTest::qWaitFor([&] { return goClicks == 1; }, 5000));
    EXPECT_EQ(twinClicks, 0);

    EXPECT_TRUE(ask(QStringLiteral("Press"), {QStringLiteral("chkOn")}).toBool());
    EXPECT_TRUE(QTest::qWaitFor([&] { return check->isChecked(); }, 5000));

    // Nothing to press: no such control, or one the user could not press either.
    EXPECT_FALSE(ask(QStringLiteral("Press"), {QStringLiteral("cmdNone")}).toBool());
    go->setEnabled(false);
    EXPECT_FALSE(ask(QStringLiteral("Press"), {QStringLiteral("cmdGo")}).toBool());
    EXPECT_FALSE(ask(QStringLiteral("Press"), {QStringLiteral("lblState")}).toBool());
    QTest::qWait(50);
    EXPECT_EQ(goClicks, 1);
}

TEST_F(TestControlTest, SelectsReadsListsAndClosesWindows) {
    qputenv(platform::TestControl::kVariable, "1");
    const auto control = platform::TestControl::fromEnvironment(QStringLiteral("Sample"));
    ASSERT_NE(control, nullptr);

    EXPECT_TRUE(ask(QStringLiteral("Select"), {QStringLiteral("lstItems"), QStringLiteral("Two")})
                    .toBool());
    ASSERT_NE(list->currentItem(), nullptr);
    EXPECT_EQ(list->currentItem()->text(), QStringLiteral("Two"));
    EXPECT_TRUE(list->currentItem()->isSelected());
    EXPECT_FALSE(
        ask(QStringLiteral("Select"), {QStringLiteral("lstItems"), QStringLiteral("Three")})
            .toBool());
    EXPECT_EQ(ask(QStringLiteral("Items"), {QStringLiteral("lstItems")}).toStringList(),
              (QStringList{QStringLiteral("One"), QStringLiteral("Two")}));

    // A combo box is chosen from as a user does: its handlers of the user's choice run.
    EXPECT_EQ(ask(QStringLiteral("Items"), {QStringLiteral("cboDev")}).toStringList(),
              (QStringList{QStringLiteral("First"), QStringLiteral("Second")}));
    EXPECT_TRUE(ask(QStringLiteral("Select"), {QStringLiteral("cboDev"), QStringLiteral("Second")})
                    .toBool());
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(chosen, QList<int>{1});

    EXPECT_EQ(ask(QStringLiteral("Text"), {QStringLiteral("lblState")}).toString(),
              QStringLiteral("Idle"));
    EXPECT_EQ(ask(QStringLiteral("Text"), {QStringLiteral("cmdGo")}).toString(),
              QStringLiteral("Go"));

    EXPECT_TRUE(ask(QStringLiteral("Shown"), {QStringLiteral("cmdGo")}).toBool());
    go->hide();
    EXPECT_FALSE(ask(QStringLiteral("Shown"), {QStringLiteral("cmdGo")}).toBool());
    EXPECT_FALSE(ask(QStringLiteral("Shown"), {QStringLiteral("cmdNone")}).toBool());

    EXPECT_EQ(ask(QStringLiteral("Windows")).toStringList(), QStringList{QStringLiteral("Main")});
    window.showMinimized();
    EXPECT_EQ(ask(QStringLiteral("Windows")).toStringList(),
              QStringList{QStringLiteral("Main (minimised)")});

    EXPECT_TRUE(ask(QStringLiteral("Close"), {QStringLiteral("Main")}).toBool());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 5000));
    EXPECT_FALSE(ask(QStringLiteral("Close"), {QStringLiteral("cmdGo")}).toBool());
}

// A window with no object names, as the program's own feature windows are: its fields are found
// by their labels and captions, as a screen reader finds them, and its menu entries by their text.
TEST_F(TestControlTest, FindsControlsByTheirAccessibleNamesSetsValuesAndTriggersMenuEntries) {
    qputenv(platform::TestControl::kVariable, "1");
    const auto control = platform::TestControl::fromEnvironment(QStringLiteral("Sample"));
    ASSERT_NE(control, nullptr);

    QDialog dialog;
    auto* search = new QLineEdit;
    auto* start = new QTimeEdit;
    start->setDisplayFormat(QStringLiteral("HH:mm"));
    auto* minutes = new QSpinBox;
    minutes->setRange(1, 60);
    auto* found = new QTreeWidget;
    found->setAccessibleName(QStringLiteral("Stations"));
    new QTreeWidgetItem(found, {QStringLiteral("Alpha"), QStringLiteral("DE")});
    new QTreeWidgetItem(found, {QStringLiteral("Beta"), QStringLiteral("FR")});
    auto* ok = new QPushButton(QStringLiteral("&OK"));
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    auto* form = new QFormLayout(&dialog);
    form->addRow(QStringLiteral("Search:"), search);
    form->addRow(QStringLiteral("&Start:"), start);
    form->addRow(QStringLiteral("Duration:"), minutes);
    auto* kind = new QComboBox;
    kind->addItems({QStringLiteral("Recording to MP3"), QStringLiteral("Songs")});
    form->addRow(QStringLiteral("Record:"), kind);
    form->addRow(found);
    form->addRow(ok);
    QStringList texts;
    QObject::connect(search, &QLineEdit::textChanged, [&](const QString& t) { texts << t; });
    QMenu menu(&window);
    int triggered = 0;
    QObject::connect(menu.addAction(QStringLiteral("Find Stations…")), &QAction::triggered,
                     [&] { ++triggered; });
    menu.addAction(QStringLiteral("Off"))->setEnabled(false);
    // The window behind has a button of the same name: the modal dialog's is the one pressed.
    auto* behind = new QPushButton(QStringLiteral("OK"), &window);
    behind->show();
    int behindClicks = 0;
    QObject::connect(behind, &QPushButton::clicked, [&] { ++behindClicks; });
    dialog.setModal(true);
    dialog.show();

    EXPECT_TRUE(ask(QStringLiteral("SetText"), {QStringLiteral("Search"), QStringLiteral("jazz")})
                    .toBool());
    EXPECT_EQ(texts, QStringList{QStringLiteral("jazz")});
    EXPECT_TRUE(ask(QStringLiteral("SetText"), {QStringLiteral("Start"), QStringLiteral("21:05")})
                    .toBool());
    EXPECT_EQ(start->time(), QTime(21, 5));
    EXPECT_FALSE(
        ask(QStringLiteral("SetText"), {QStringLiteral("Start"), QStringLiteral("9 pm")}).toBool());
    EXPECT_EQ(start->time(), QTime(21, 5));
    EXPECT_TRUE(
        ask(QStringLiteral("SetText"), {QStringLiteral("Duration"), QStringLiteral("3")}).toBool());
    EXPECT_EQ(minutes->value(), 3);
    EXPECT_FALSE(ask(QStringLiteral("SetText"), {QStringLiteral("Duration"), QStringLiteral("61")})
                     .toBool());
    // A combo box's accessible name is its current item; its label names it all the same.
    EXPECT_TRUE(ask(QStringLiteral("Select"), {QStringLiteral("Record"), QStringLiteral("Songs")})
                    .toBool());
    EXPECT_EQ(kind->currentText(), QStringLiteral("Songs"));
    EXPECT_EQ(ask(QStringLiteral("Items"), {QStringLiteral("Stations")}).toStringList(),
              (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")}));

    EXPECT_TRUE(ask(QStringLiteral("Trigger"), {QStringLiteral("Find Stations…")}).toBool());
    EXPECT_TRUE(QTest::qWaitFor([&] { return triggered == 1; }, 5000));
    EXPECT_FALSE(ask(QStringLiteral("Trigger"), {QStringLiteral("Off")}).toBool());
    EXPECT_FALSE(ask(QStringLiteral("Trigger"), {QStringLiteral("Nothing")}).toBool());

    EXPECT_TRUE(ask(QStringLiteral("Press"), {QStringLiteral("OK")}).toBool());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 5000));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(behindClicks, 0);
    // A window by its title.
    dialog.setWindowTitle(QStringLiteral("Add a Recording"));
    dialog.show();
    EXPECT_TRUE(ask(QStringLiteral("Close"), {QStringLiteral("Add a Recording")}).toBool());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 5000));
    // A hidden control is not found by its accessible name.
    EXPECT_FALSE(
        ask(QStringLiteral("SetText"), {QStringLiteral("Search"), QStringLiteral("x")}).toBool());
}

TEST_F(TestControlTest, ReadsAndAnswersTheMessageBoxShown) {
    qputenv(platform::TestControl::kVariable, "1");
    const auto control = platform::TestControl::fromEnvironment(QStringLiteral("Sample"));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(ask(QStringLiteral("Message")).toString(), QString());
    EXPECT_FALSE(ask(QStringLiteral("Answer"), {QStringLiteral("No")}).toBool());

    QMessageBox box(QMessageBox::Question, QStringLiteral("Zorvita"),
                    QStringLiteral("Do you want to listen?"), QMessageBox::Yes | QMessageBox::No);
    box.open();
    EXPECT_EQ(ask(QStringLiteral("Message")).toString(), QStringLiteral("Do you want to listen?"));
    EXPECT_TRUE(
        ask(QStringLiteral("Windows")).toStringList().contains(QStringLiteral("QMessageBox")));
    EXPECT_FALSE(ask(QStringLiteral("Answer"), {QStringLiteral("Maybe")}).toBool());
    EXPECT_TRUE(ask(QStringLiteral("Answer"), {QStringLiteral("No")}).toBool());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !box.isVisible(); }, 5000));
    EXPECT_EQ(box.result(), QMessageBox::No);
}

// The soak's measure of responsiveness: a thread kept busy shows in the next answer, whenever in
// the busy time the timer was due.
TEST_F(TestControlTest, TellsHowLongTheThreadWasKeptFromItsEvents) {
    qputenv(platform::TestControl::kVariable, "1");
    const auto control = platform::TestControl::fromEnvironment(QStringLiteral("Sample"));
    ASSERT_NE(control, nullptr);
    (void)ask(QStringLiteral("Stall"));
    QThread::msleep(300);
    EXPECT_GE(ask(QStringLiteral("Stall")).toInt(), 280);
}

}  // namespace
