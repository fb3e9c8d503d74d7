#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace testing_support {

// A private sound server for one test: its own runtime folder and socket, one null output
// "zv_null" (whose monitor is the default source). PULSE_SERVER points this process at it while
// it lives; it is stopped by its own process id.
//
// With ZORVITA_TEST_SOUND_SERVER=pipewire the private server is PipeWire with WirePlumber and its
// pulse server (on a private session bus of its own, which WirePlumber needs), the null output
// loaded into it as a module; restart() restarts the pulse server, stop() ends them all.
//
// With ZORVITA_TEST_PULSE_SERVER set (a server address, e.g. PipeWire's pulse server) that server
// is used instead: the null output is loaded into it as a module and unloaded at the end, and
// restart() runs the shell command in ZORVITA_TEST_PULSE_RESTART (without one it fails, and tests
// that need it skip).
class PulseDaemon {
  public:
    PulseDaemon();
    ~PulseDaemon();
    PulseDaemon(const PulseDaemon&) = delete;
    PulseDaemon& operator=(const PulseDaemon&) = delete;

    static constexpr int kMonitorRate = 44100;

    bool ok() const { return ok_; }
    // Whether the server is one that was there before (ZORVITA_TEST_PULSE_SERVER).
    bool external() const { return !external_.isEmpty(); }
    // Whether the private server is PipeWire's (ZORVITA_TEST_SOUND_SERVER=pipewire).
    bool pipewire() const { return pipewire_; }
    // Ends the server and starts it again on the same address with the null output; returns once
    // it answers. `downMs`: how long it stays away (the private daemon only).
    bool restart(int downMs);
    // Ends the private daemon for good (false for an existing server, which is never stopped).
    bool stop();
    QString sink() const { return QStringLiteral("zv_null"); }
    // The process that speaks the pulse protocol (pipewire-pulse on PipeWire).
    qint64 pid() const { return daemon_.processId(); }
    // Records the sink's monitor (mono, kMonitorRate) for `ms`, keeping this process's event loop
    // running meanwhile: what is being heard may come from this process.
    std::vector<short> recordMonitor(int ms) const;
    const QString& error() const { return error_; }
    QString folder() const { return dir_.path(); }

    // Plays a sine tone of the given frequency into the null output for `seconds`, and returns
    // once the server plays it. The player asks for `latencyMs` of buffer; 0 leaves it the
    // player's default (two seconds), with which the output feeds its monitor in pieces that long,
    // as it does for most players.
    bool playTone(int frequency, int seconds, int latencyMs = 200);

  private:
    bool startDaemon();
    bool startPipeWire();
    bool startProcess(QProcess& process, const QString& program, const QStringList& args,
                      const QString& log);
    static void end(QProcess& process);
    bool waitForAnswer();
    bool loadNullSink();
    QProcessEnvironment environment() const;
    QString pulseSocket() const;
    QString busAddress() const;
    bool run(const QString& program, const QStringList& args, QByteArray* output = nullptr) const;

    QTemporaryDir dir_;
    QProcess daemon_;
    // PipeWire's own processes, ended in reverse order: the bus, pipewire, wireplumber.
    QProcess bus_;
    QProcess pipewireCore_;
    QProcess sessionManager_;
    bool pipewire_ = false;
    QProcess player_;
    QByteArray previousServer_;
    QString external_;
    QString nullModule_;
    bool hadServer_ = false;
    bool ok_ = false;
    QString error_;
};

// The share of a signal's power at one frequency (near 1 for a pure tone of that frequency),
// measured over the frames given (interleaved 16-bit samples, first channel).
double toneShare(const QByteArray& pcm, int channels, int rate, double frequency);
double toneShare(const std::vector<short>& mono, double frequency, int rate);

// Checks that the file is a canonical 16-bit stereo WAVE at the rate, as long as `seconds` within
// 5 %, whose middle holds a 1 kHz tone; returns the seconds it holds.
double expectToneWave(const QString& path, int rate, double seconds);

}  // namespace testing_support
