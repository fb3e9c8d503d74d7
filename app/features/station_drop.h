#pragma once

#include <QObject>

#include <exception>
#include <functional>

class QWidget;

namespace playlists {
class StationSink;
struct ImportReport;
}  // namespace playlists

namespace app {

// Lets the user drop a station list file, a link to a stream or an address as text onto a
// window: the stations go through the sink, and the report to `done` (which shows it), with
// the error when the sink failed (the station list could not be saved).
class StationDrop final : public QObject {
  public:
    StationDrop(QWidget& target, playlists::StationSink& sink,
                std::function<void(const playlists::ImportReport&, std::exception_ptr)> done);

    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget& target_;
    playlists::StationSink& sink_;
    std::function<void(const playlists::ImportReport&, std::exception_ptr)> done_;
};

}  // namespace app
