#include "app/features/station_lists_feature.h"

#include "app/features/station_drop.h"
#include "app/frm_fm.h"
#include "app/main_menu.h"
#include "platform/ui/message_box.h"
#include "platform/ui/report_error.h"
#include "playlists/station_import.h"
#include "playlists/station_list.h"

#include <QFileDialog>

namespace app {

namespace {

const QString kListFilter = QStringLiteral(
    "Station lists (*.m3u8 *.m3u *.pls *.xspf);;M3U8 (*.m3u8);;PLS (*.pls);;XSPF (*.xspf);;"
    "All files (*)");

QString defaultImportFile(QWidget* parent) {
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Import Stations"), QString(),
                                        kListFilter);
}

QString defaultExportFile(QWidget* parent) {
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Export Stations"),
                                        QStringLiteral("stations.m3u8"), kListFilter);
}

}  // namespace

StationListsFeature::StationListsFeature(FrmFM& window,
                                         std::function<QList<playlists::Station>()> stations,
                                         Dialogs dialogs)
    : window_(window), stations_(std::move(stations)), dialogs_(std::move(dialogs)) {
    if (!dialogs_.chooseImportFile) {
        dialogs_.chooseImportFile = defaultImportFile;
    }
    if (!dialogs_.chooseExportFile) {
        dialogs_.chooseExportFile = defaultExportFile;
    }
    window_.mainMenu().addFeature(QStringLiteral("Export Stations…"), [this] { exportStations(); });
}

void StationListsFeature::enableImport(playlists::StationSink& sink) {
    sink_ = &sink;
    window_.mainMenu().addFeature(QStringLiteral("Import Stations…"), [this] { importStations(); });
    new StationDrop(window_, sink,
                    [this](const playlists::ImportReport& done, std::exception_ptr failure) {
                        platform::trapErrors(window_.boxes(), [&] {
                            if (failure) {
                                std::rethrow_exception(failure);
                            }
                            report(done);
                        });
                    });
}

void StationListsFeature::importStations() {
    const QString path = dialogs_.chooseImportFile(&window_);
    if (!path.isEmpty() && sink_ != nullptr) {
        platform::trapErrors(window_.boxes(), [&] { report(playlists::importFile(path, *sink_)); });
    }
}

void StationListsFeature::exportStations() {
    const QString path = dialogs_.chooseExportFile(&window_);
    if (path.isEmpty()) {
        return;
    }
    const QString error = playlists::writeStationListFile(path, stations_());
    if (!error.isEmpty()) {
        window_.boxes().show(error, platform::MsgExclamation, platform::kAppTitle);
    }
}

void StationListsFeature::report(const playlists::ImportReport& done) {
    window_.boxes().show(done.message(),
                         done.added > 0 ? platform::MsgInformation : platform::MsgExclamation,
                         platform::kAppTitle);
}

}  // namespace app
