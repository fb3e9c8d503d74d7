#include "skins/skin_loader.h"
#include "platform/ui/message_box.h"
#include "platform/ui/report_error.h"
#include "skins/builtin_skin.h"
#include "skins/picture_box.h"
#include "skins/window_shape.h"
#include "tests/support/scripted_message_boxes.h"
#include "tests/support/temp_env.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QListWidget>
#include <QPixmapCache>

#include <gtest/gtest.h>

namespace {

class SkinLoaderTest : public testing_support::TempFolderTest {
  protected:
    SkinLoaderTest() : app_(path(QStringLiteral("app"))) { QDir().mkpath(app_); }

    void addSkin(const QString& name, bool withSettings = true) {
        const QString folder = app_ + QStringLiteral("/Skins/") + name;
        QDir().mkpath(folder);
        if (withSettings) {
            QFile f(folder + QStringLiteral("/Settings.ini"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }
    QString setting(const char* key) {
        return settings().GetSetting(QStringLiteral("Zorvita"), QStringLiteral("Skin"),
                                     QString::fromLatin1(key));
    }
    QStringList entries() const {
        QStringList names;
        for (int i = 0; i < list_.count(); ++i) {
            names << list_.item(i)->text();
        }
        return names;
    }

    skins::SkinLoader loader() {
        return skins::SkinLoader(settings(), boxes_, app_,
                                 skins::SkinWindow{&window_, &list_, {}, {}});
    }

    QString app_;
    QWidget window_;
    QListWidget list_;
    testing_support::ScriptedMessageBoxes boxes_;
};

TEST_F(SkinLoaderTest, WithoutASkinsFolderOnlyTheBuiltInSkinIsListedAndSelected) {
    skins::SkinLoader loader = this->loader();
    list_.addItem(QStringLiteral("left over"));
    loader.GetAvailableSkins();
    EXPECT_EQ(entries(), QStringList{QStringLiteral("Spider Man")});
    EXPECT_EQ(list_.currentRow(), 0);
    EXPECT_TRUE(boxes_.shown().empty());
}

TEST_F(SkinLoaderTest, ListsOneEntryPerSkinFolderAfterTheBuiltInSkin) {
    addSkin(QStringLiteral("Ocean"));
    addSkin(QStringLiteral("Night"), false);
    QFile stray(app_ + QStringLiteral("/Skins/readme.txt"));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    skins::SkinLoader loader = this->loader();
    loader.GetAvailableSkins();
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("Spider Man"), QStringLiteral("Night"),
                                      QStringLiteral("Ocean")}));
}

// A packaged program's skins folder cannot be written, so the user's skins live in the per-user
// folder; both are listed, and the user's copy of a shipped skin is the one loaded.
TEST_F(SkinLoaderTest, TheUsersSkinsAreListedWithTheShippedOnesAndWinByName) {
    const QString user = path(QStringLiteral("user"));
    const auto skin = [](const QString& folder, const QByteArray& colours) {
        QDir().mkpath(folder);
        QFile f(folder + QStringLiteral("/Settings.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(colours);
    };
    skin(app_ + QStringLiteral("/Skins/Ocean"), "9, 9, 9\n");
    skin(app_ + QStringLiteral("/Skins/frost"), "9, 9, 9\n");
    skin(user + QStringLiteral("/Skins/Ocean"), "1, 2, 3\n");
    skin(user + QStringLiteral("/Skins/Mine"), "4, 5, 6\n");
    skins::SkinLoader loader(settings(), boxes_, AppFolders(app_, user, user),
                             skins::SkinWindow{&window_, &list_, {}, {}});
    loader.GetAvailableSkins();
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("Spider Man"), QStringLiteral("frost"),
                                      QStringLiteral("Mine"), QStringLiteral("Ocean")}));
    EXPECT_EQ(loader.skinFolder(QStringLiteral("Ocean")), user + QStringLiteral("/Skins/Ocean"));
    EXPECT_EQ(loader.skinFolder(QStringLiteral("frost")), app_ + QStringLiteral("/Skins/frost"));

    loader.LoadSkin(QStringLiteral("Ocean"));
    EXPECT_EQ(setting("BackColor"), QString::number(1 + 2 * 256 + 3 * 65536));
    EXPECT_EQ(list_.currentItem()->text(), QStringLiteral("Ocean"));
    loader.LoadSkin(QStringLiteral("Mine"));
    EXPECT_EQ(setting("BackColor"), QString::number(4 + 5 * 256 + 6 * 65536));
    EXPECT_TRUE(boxes_.shown().empty());
}

// The style keeps its pictures keyed by palette; those of the old colours are never drawn again,
// and kept, each change of skin added a set (a long run's memory rose with them).
TEST_F(SkinLoaderTest, ASkinChangeDropsThePicturesCachedForTheOldColours) {
    addSkin(QStringLiteral("Ocean"));
    skins::SkinLoader loader = this->loader();
    loader.GetAvailableSkins();
    for (const QString& name : {QStringLiteral("Ocean"), QStringLiteral("Spider Man")}) {
        QPixmapCache::insert(QStringLiteral("drawn before"), QPixmap(8, 8));
        loader.LoadSkin(name);
        QPixmap kept;
        EXPECT_FALSE(QPixmapCache::find(QStringLiteral("drawn before"), &kept)) << qPrintable(name);
    }
}

TEST_F(SkinLoaderTest, BlankOrAnyCaseOfTheBuiltInNameSelectsTheBuiltInSkin) {
    addSkin(QStringLiteral("Ocean"));
    skins::SkinLoader loader = this->loader();
    loader.GetAvailableSkins();
    for (const QString& name : {QStringLiteral("spider man"), QStringLiteral(" Spider Man "),
                                QString(), QStringLiteral("   ")}) {
        list_.setCurrentRow(1);
        loader.LoadSkin(name);
        EXPECT_EQ(list_.currentRow(), 0) << qPrintable(name);
        EXPECT_EQ(loader.CurrentSkinName(), name);
    }
    EXPECT_TRUE(boxes_.shown().empty());
}

TEST_F(SkinLoaderTest, StoredSkinIsSelectedByNameIgnoringCaseAndBlanks) {
    addSkin(QStringLiteral("Ocean"));
    addSkin(QStringLiteral("Night"));
    settings().SaveSetting(QStringLiteral("Zorvita"), QStringLiteral("Skin"),
                           QStringLiteral("Current"), QStringLiteral("Ocean"));
    skins::SkinLoader loader = this->loader();
    loader.GetAvailableSkins();
    EXPECT_EQ(list_.currentItem()->text(), QStringLiteral("Ocean"));
    EXPECT_EQ(loader.CurrentSkinName(), QStringLiteral("Ocean"));
}

TEST_F(SkinLoaderTest, SkinWithoutItsSettingsFileFallsBackToTheBuiltInSkin) {
    addSkin(QStringLiteral("Broken"), false);
    settings().SaveSetting(QStringLiteral("Zorvita"), QStringLiteral("Skin"),
                           QStringLiteral("BackColor"), QStringLiteral("255"));
    skins::SkinLoader loader = this->loader();
    loader.LoadSkin(QStringLiteral("Broken"));
    ASSERT_EQ(boxes_.shown().size(), 1U);
    EXPECT_EQ(boxes_.shown()[0].text,
              QStringLiteral("Below mentioned Skin's folder was not found. Please make sure the "
                             "folder is present at the specified location.\r\n\r\n") +
                  app_ + QStringLiteral("/Skins/Broken"));
    EXPECT_EQ(boxes_.shown()[0].style, platform::MsgCritical);
    EXPECT_EQ(boxes_.shown()[0].caption, QStringLiteral("Velmo's Online Radio"));
    EXPECT_EQ(setting("Current"), QStringLiteral("Spider Man"));
    EXPECT_EQ(setting("BackColor"), QString());
    EXPECT_EQ(loader.CurrentSkinName(), QStringLiteral("Broken"));
}

// A picture of the given size: a key-coloured (magenta) frame `border` pixels wide around a grey
// window, or all grey with no border.
QImage skinPicture(int width, int height, int border = 0) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(255, 0, 255));
    for (int y = border; y < height - border; ++y) {
        for (int x = border; x < width - border; ++x) {
            image.setPixel(x, y, qRgb(90, 90, 90));
        }
    }
    return image;
}

class SkinFilesTest : public SkinLoaderTest {
  protected:
    SkinFilesTest() {
        back_ = new skins::PictureBox(&window_, QStringLiteral("BackPic"));
        play_ = new skins::PictureBox(&window_, QStringLiteral("PicPlay"));
    }
    QString skinFolder(const QString& name) const {
        return app_ + QStringLiteral("/Skins/") + name;
    }
    void put(const QString& skin, const QString& file, const QImage& image) {
        ASSERT_TRUE(image.save(skinFolder(skin) + QLatin1Char('/') + file)) << qPrintable(file);
    }
    skins::PictureBox* back_;
    skins::PictureBox* play_;
};

// Skins made on systems that ignore case name their files as they like.
TEST_F(SkinFilesTest, FindsTheSkinsFilesWhateverTheirCase) {
    QDir().mkpath(skinFolder(QStringLiteral("Loud")));
    QFile settingsFile(skinFolder(QStringLiteral("Loud")) + QStringLiteral("/SETTINGS.ini"));
    ASSERT_TRUE(settingsFile.open(QIODevice::WriteOnly));
    settingsFile.close();
    put(QStringLiteral("Loud"), QStringLiteral("main.bmp"), skinPicture(200, 100, 10));
    put(QStringLiteral("Loud"), QStringLiteral("PLAY.JPG"), skinPicture(40, 30));
    skins::SkinLoader loader = this->loader();
    loader.LoadSkin(QStringLiteral("Loud"));
    EXPECT_TRUE(boxes_.shown().empty()) << qPrintable(boxes_.shown()[0].text);
    EXPECT_EQ(back_->picture().size(), QSize(200, 100));
    EXPECT_EQ(play_->picture().size(), QSize(40, 30));

    // The file of exactly the name wins over another spelling.
    put(QStringLiteral("Loud"), QStringLiteral("Play.jpg"), skinPicture(50, 20));
    loader.LoadSkin(QStringLiteral("Loud"));
    EXPECT_EQ(play_->picture().size(), QSize(50, 20));
}

// Such a main picture made a window nobody could see, at every start.
TEST_F(SkinFilesTest, AMainPictureThatLeavesNoUsableWindowIsRefused) {
    addSkin(QStringLiteral("Ghost"));
    put(QStringLiteral("Ghost"), QStringLiteral("Play.jpg"), skinPicture(40, 30));
    const QString main = skinFolder(QStringLiteral("Ghost")) + QStringLiteral("/Main.bmp");
    const QString refused = QStringLiteral(
                                "The skin's main picture leaves no window to show: its outline is "
                                "smaller than 32 x 32 pixels:\r\n\r\n") +
                            main;
    skins::SkinLoader loader = this->loader();
    // Nothing but the key colour, then outlines 28 pixels wide and 30 pixels high.
    for (const QImage& picture :
         {skinPicture(200, 200, 100), skinPicture(34, 204, 2), skinPicture(204, 34, 2)}) {
        boxes_.clear();
        put(QStringLiteral("Ghost"), QStringLiteral("Main.bmp"), picture);
        loader.LoadSkin(QStringLiteral("Ghost"));
        ASSERT_EQ(boxes_.shown().size(), 1u);
        EXPECT_EQ(boxes_.shown()[0].text, refused);
        EXPECT_EQ(boxes_.shown()[0].style, platform::MsgCritical);
        EXPECT_TRUE(back_->picture().isNull()) << "the window keeps its look";
        EXPECT_TRUE(play_->picture().isNull());
    }
    // The smallest outline taken: the run's first two pixels and the top row are not part of it.
    boxes_.clear();
    put(QStringLiteral("Ghost"), QStringLiteral("Main.bmp"), skinPicture(38, 36, 2));
    loader.LoadSkin(QStringLiteral("Ghost"));
    EXPECT_TRUE(boxes_.shown().empty()) << qPrintable(boxes_.shown()[0].text);
    EXPECT_EQ(back_->picture().size(), QSize(38, 36));
}

// A skin of many large flat pictures is small on disk and took gigabytes once decoded.
TEST_F(SkinFilesTest, PicturesTakingMoreThan256MiBTogetherAreRefused) {
    addSkin(QStringLiteral("Huge"));
    put(QStringLiteral("Huge"), QStringLiteral("Main.bmp"), skinPicture(200, 100, 10));
    // Four bytes a pixel: with the main picture, four pictures of 4096 x 4096 pass 256 MiB.
    const QImage large = skinPicture(4096, 4096);
    for (const char* file : {"Play.jpg", "PlayR.jpg", "Stop.jpg", "StopR.jpg"}) {
        put(QStringLiteral("Huge"), QString::fromLatin1(file), large);
    }
    skins::SkinLoader loader = this->loader();
    loader.LoadSkin(QStringLiteral("Huge"));
    ASSERT_EQ(boxes_.shown().size(), 1u);
    EXPECT_EQ(boxes_.shown()[0].text,
              QStringLiteral("The skin's pictures take more than 256 MiB together:\r\n\r\n") +
                  skinFolder(QStringLiteral("Huge")));
    EXPECT_TRUE(back_->picture().isNull());
    EXPECT_TRUE(play_->picture().isNull());
}

// Skins' buttons are JPEG pictures; without Qt's JPEG reader every skin would keep the built-in
// buttons without a word.
TEST(SkinPictures, JpegAndBitmapReadersAreInstalled) {
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    EXPECT_TRUE(formats.contains("jpeg"));
    EXPECT_TRUE(formats.contains("bmp"));
}

TEST(BuiltinSkin, HasEveryPictureOfTheSkinAndAKeyedBackground) {
    for (const char* file :
         {"Main.bmp",        "Welcome.jpg",  "Box.jpg",       "Play.jpg",     "PlayR.jpg",
          "Stop.jpg",        "StopR.jpg",    "Record.jpg",    "RecordR.jpg",  "RecordStop.jpg",
          "RecordStopR.jpg", "Settings.jpg", "SettingsR.jpg", "Advanced.jpg", "AdvancedR.jpg",
          "About.jpg",       "AboutR.jpg",   "Up.jpg",        "UpR.jpg",      "Down.jpg",
          "DownR.jpg",       "Exit.jpg",     "ExitR.jpg",     "Minimize.jpg", "MinimizeR.jpg",
          "Close.jpg",       "CloseR.jpg"}) {
        EXPECT_FALSE(skins::builtinPicture(QString::fromLatin1(file)).isNull()) << file;
    }
    // A button and its rollover share a size, so swapping them never moves anything.
    EXPECT_EQ(skins::builtinPicture(QStringLiteral("Play.jpg")).size(),
              skins::builtinPicture(QStringLiteral("PlayR.jpg")).size());
    EXPECT_NE(skins::builtinPicture(QStringLiteral("Play.jpg")).toImage(),
              skins::builtinPicture(QStringLiteral("PlayR.jpg")).toImage());

    const QImage background = skins::builtinPicture(QStringLiteral("Main.bmp")).toImage();
    const long key = skins::colourNumber(background.pixel(0, 0));
    const QRegion region = skins::regionFromPicture(background, key);
    // The outline is not a rectangle, yet covers most of the picture.
    EXPECT_FALSE(region.contains(QPoint(0, 0)));
    EXPECT_FALSE(region.contains(QPoint(background.width() - 2, 2)));
    EXPECT_TRUE(region.contains(QPoint(background.width() / 2, background.height() / 2)));
    // Rounded corners: every row of a corner is a band of its own.
    EXPECT_GT(region.rectCount(), 20);
}

}  // namespace
