#pragma once

#include <QString>

// Where the programs find the files they ship with and where they put the files they write.
// Decided once at start and handed to the subsystems. In an application folder the user can
// write (the build folder, an install under the home folder) all three are that folder, as the
// program was designed; in one the user cannot write (a package under /usr) the written files go
// to the per-user folders instead.
struct AppFolders {
    // Everything in the one folder. Implicit, so a folder given where folders are asked for means
    // the design's single application folder.
    AppFolders(const QString& folder);
    AppFolders(QString shipped, QString data, QString recordings);

    // Whether the written files go to per-user folders.
    bool perUser() const { return data != shipped; }

    // The application folder: the programs, the encoder library, the start sound, the shipped
    // station file and the shipped skins; the required-files check looks here.
    QString shipped;
    // The station file, the downloaded update, the hidden capture files and recordings recovered
    // from them, and the skins the user adds (under "Skins").
    QString data;
    // The recordings of the Record button and of the advanced recorder.
    QString recordings;
};

// The folders for an application folder the user can (writable) or cannot write, given the
// per-user data and music folders. For a folder that cannot be written, the shipped station file
// is copied into the data folder when the user has none yet, and a music folder that could not be
// made gives way to the data folder. Without a data folder everything stays in the application
// folder, where writing then fails with the usual messages.
AppFolders PrepareAppFolders(const QString& applicationFolder, bool writable,
                             const QString& userData, const QString& userMusic);

// Start-up's choice: probes whether the user can write the application folder and makes the
// per-user folders (UserDataFolder(), UserMusicFolder()) only when they are needed.
AppFolders ChooseAppFolders(const QString& applicationFolder);
