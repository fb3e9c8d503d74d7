// The folders' layers as docs/architecture.md's layer table gives them: a folder may include
// headers of its own layer and of the layers below, never of a layer above.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kSourceDir = QStringLiteral(ZORVITA_SOURCE_DIR);

// Top-level folders that hold no program source of a layer.
const QStringList kNotLayered = {QStringLiteral("tests"), QStringLiteral("bench"),
                                 QStringLiteral("cmake"), QStringLiteral("docs"),
                                 QStringLiteral("scripts")};

// The layer of each folder, from the table under "### The layer table": rows
// "| <number> | `folder/`, `folder/` | ... |", the lowest layer first.
QMap<QString, int> readLayerTable(const QString& architecture) {
    QFile file(architecture);
    QMap<QString, int> layers;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return layers;
    }
    const QString text = QString::fromUtf8(file.readAll());
    const qsizetype start = text.indexOf(QStringLiteral("### The layer table"));
    if (start < 0) {
        return layers;
    }
    static const QRegularExpression row(QStringLiteral(R"(^\|\s*(\d+)\s*\|([^|]*)\|)"),
                                        QRegularExpression::MultilineOption);
    static const QRegularExpression folder(QStringLiteral("`([a-z0-9_-]+)/`"));
    const qsizetype end = text.indexOf(QStringLiteral("\n#"), start + 4);
    const QString table = text.mid(start, end < 0 ? -1 : end - start);
    for (auto rows = row.globalMatch(table); rows.hasNext();) {
        const QRegularExpressionMatch r = rows.next();
        for (auto names = folder.globalMatch(r.captured(2)); names.hasNext();) {
            layers.insert(names.next().captured(1), r.captured(1).toInt());
        }
    }
    return layers;
}

// Every include of a folder above the including one, as "file:line includes folder/...".
QStringList upwardIncludes(const QString& root, const QMap<QString, int>& layers) {
    static const QRegularExpression include(QStringLiteral(R"(^\s*#\s*include\s*"([a-z0-9_-]+)/)"));
    QStringList found;
    for (auto it = layers.cbegin(); it != layers.cend(); ++it) {
        QDirIterator files(root + QLatin1Char('/') + it.key(),
                           {QStringLiteral("*.h"), QStringLiteral("*.hpp"), QStringLiteral("*.cpp"),
                            QStringLiteral("*.in")},
                           QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
                continue;
            }
            int lineNumber = 0;
            while (!file.atEnd()) {
                ++lineNumber;
                const QString line = QString::fromUtf8(file.readLine());
                const QRegularExpressionMatch m = include.match(line);
                const QString target = m.captured(1);
                if (m.hasMatch() && layers.value(target, 0) > it.value()) {
                    found << QStringLiteral("%1:%2 includes %3/")
                                 .arg(QDir(root).relativeFilePath(path))
                                 .arg(lineNumber)
                                 .arg(target);
                }
            }
        }
    }
    return found;
}

// Top-level folders with C++ sources that the table does not place.
QStringList unplacedFolders(const QString& root, const QMap<QString, int>& layers) {
    QStringList unplaced;
    const QStringList folders = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : folders) {
        if (layers.contains(name) || kNotLayered.contains(name) || name.startsWith(u'.') ||
            name.startsWith(QStringLiteral("build"))) {
            continue;
        }
        QDirIterator sources(root + QLatin1Char('/') + name,
                             {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                             QDirIterator::Subdirectories);
        if (sources.hasNext()) {
            unplaced << name;
        }
    }
    return unplaced;
}

void writeFile(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

TEST(LayerTable, NoFolderIncludesAHeaderOfAFolderAboveIt) {
    const QMap<QString, int> layers =
        readLayerTable(kSourceDir + QStringLiteral("/docs/architecture.md"));
    ASSERT_FALSE(layers.isEmpty()) << "docs/architecture.md has no layer table";
    EXPECT_EQ(upwardIncludes(kSourceDir, layers), QStringList());
    EXPECT_EQ(unplacedFolders(kSourceDir, layers), QStringList())
        << "every source folder needs a row in the layer table of docs/architecture.md";
}

TEST(LayerTable, PlacesTheSessionBetweenTheWindowAndTheSubsystems) {
    const QMap<QString, int> layers =
        readLayerTable(kSourceDir + QStringLiteral("/docs/architecture.md"));
    EXPECT_LT(layers.value(QStringLiteral("platform")), layers.value(QStringLiteral("stations")));
    EXPECT_LT(layers.value(QStringLiteral("playback")), layers.value(QStringLiteral("session")));
    EXPECT_LT(layers.value(QStringLiteral("session")), layers.value(QStringLiteral("app")));
}

// The check itself, on a tree made for it: an include upwards is named with its place, one
// sideways or downwards is not, and a folder the table does not know is named.
TEST(LayerTable, FindsAnIncludeOfAHigherFolderAndAnUnplacedFolder) {
    QTemporaryDir dir;
    const QString root = dir.path();
    writeFile(root + QStringLiteral("/docs/architecture.md"),
              "# Layers\n\n### The layer table\n\n| layer | folders |\n|---|---|\n"
              "| 1 | `platform/` |\n| 2 | `session/`, `news/` |\n| 3 | `app/` |\n\n## Next\n"
              "| 9 | `platform/` |\n");
    writeFile(root + QStringLiteral("/platform/ui/box.cpp"),
              "#include \"platform/ui/box.h\"\n\n#include \"app/frm_fm.h\"\n");
    writeFile(
        root + QStringLiteral("/session/radio.cpp"),
        "#include \"news/client.h\"\n#include \"platform/ui/box.h\"\n  # include \"app/x.h\"\n");
    writeFile(root + QStringLiteral("/app/main.cpp"), "#include \"session/radio.h\"\n");
    writeFile(root + QStringLiteral("/songs/songs.h"), "#pragma once\n");

    const QMap<QString, int> layers =
        readLayerTable(root + QStringLiteral("/docs/architecture.md"));
    EXPECT_EQ(layers.value(QStringLiteral("platform")), 1) << "rows after the table do not count";
    EXPECT_EQ(layers.value(QStringLiteral("news")), 2);
    QStringList found = upwardIncludes(root, layers);
    found.sort();
    EXPECT_EQ(found, QStringList({QStringLiteral("platform/ui/box.cpp:3 includes app/"),
                                  QStringLiteral("session/radio.cpp:3 includes app/")}));
    EXPECT_EQ(unplacedFolders(root, layers), QStringList({QStringLiteral("songs")}));
}

}  // namespace
