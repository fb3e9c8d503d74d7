/*
 * Runs a sound server for a test and gives the test tools to play into it, record from it and
 * judge the result. The constructor reads the environment to choose between an existing server, a
 * private PipeWire set or a private pulseaudio daemon. It points PULSE_SERVER at the chosen
 * server, starts each process through startProcess, and polls with pactl until the server answers
 * and the null output "zv_null" is the default. restart, stop and the destructor end the processes
 * in the same player-first order, and the destructor puts PULSE_SERVER back. playTone (sox and
 * paplay), recordMonitor (parec) and the Goertzel-based toneShare and expectToneWave let a test
 * check what was heard or written.
 */
#include "tests/platform/audio/pulse_daemon.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <sys/prctl.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

namespace testing_support {

PulseDaemon::PulseDaemon() {
    // Kept apart from previousServer_ because qgetenv gives an empty array both when the variable
    // is unset and when it is set to empty; the destructor needs to tell the two apart.
    hadServer_ = qEnvironmentVariableIsSet("PULSE_SERVER");
    previousServer_ = qgetenv("PULSE_SERVER");
    external_ = qEnvironmentVariable("ZORVITA_TEST_PULSE_SERVER");
    // An external server wins: the PipeWire setting counts only when no external address is given.
    pipewire_ = external_.isEmpty() &&
                qEnvironmentVariable("ZORVITA_TEST_SOUND_SERVER") == QStringLiteral("pipewire");
    const QString base = dir_.path();
    // Made in every mode, because environment() points HOME and the XDG folders here for each
    // child, pactl included.
    for (const char* sub : {"home", "run", "config", "state"}) {
        QDir(base).mkpath(QString::fromLatin1(sub));
    }
    if (external()) {
        qputenv("PULSE_SERVER", external_.toLocal8Bit());
        if (!waitForAnswer()) {
            error_ = QStringLiteral("the sound server %1 does not answer").arg(external_);
            return;
        }
        ok_ = loadNullSink();
        return;
    }
    // Set in this process before any server starts, so clients in the test reach the private
    // socket; startProcess strips it again for the servers themselves.
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(pulseSocket()));
    if (pipewire_) {
        // The && chains stop at the first failure. pulseaudio loads its null output from its
        // command line, so only PipeWire needs loadNullSink here.
        ok_ = startPipeWire() && waitForAnswer() && loadNullSink();
    } else {
        ok_ = startDaemon() && waitForAnswer();
    }
    if (!ok_) {
        // waitForAnswer sets no message of its own, so a timeout there falls back to this one.
        if (error_.isEmpty()) {
            error_ = QStringLiteral("the sound server did not answer");
        }
        // The folder goes with the test: its logs go into the message.
        const QStringList logs = QDir(base).entryList({QStringLiteral("*.log")}, QDir::Files);
        for (const QString& name : logs) {
            QFile log(QDir(base).filePath(name));
            if (log.open(QIODevice::ReadOnly)) {
                error_ += QStringLiteral("\n--- ") + name + QStringLiteral(":\n") +
                          QString::fromLocal8Bit(log.readAll().right(1500));
            }
        }
    }
}

// pulseaudio is given this path explicitly in startDaemon; for PipeWire the socket is looked for
// under "run", which environment() sets as XDG_RUNTIME_DIR.
QString PulseDaemon::pulseSocket() const {
    return dir_.path() +
           (pipewire_ ? QStringLiteral("/run/pulse/native") : QStringLiteral("/native"));
}

// Output is appended, not truncated, so a restart keeps the earlier run's lines in the same log.
// On a failed start error_ names the program and Qt's reason.
bool PulseDaemon::startProcess(QProcess& process, const QString& program, const QStringList& args,
                               const QString& log) {
    QProcessEnvironment env = environment();
    if (!pipewire_) {
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), dir_.path() + QStringLiteral("/run"));
        env.insert(QStringLiteral("PULSE_STATE_PATH"), dir_.path() + QStringLiteral("/state"));
    }
    // environment() adds the client address; the servers started here get everything but that.
    env.remove(QStringLiteral("PULSE_SERVER"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardOutputFile(dir_.filePath(log), QIODevice::Append);
    // A test that crashes never reaches the destructor: its servers end with it all the same.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process.start(program, args);
    if (!process.waitForStarted(10000)) {
        error_ = program + QStringLiteral(" did not start: ") + process.errorString();
        return false;
    }
    return true;
}

// WirePlumber ends without a session bus, and the test's own bus (if any) is not its to use.
bool PulseDaemon::startPipeWire() {
    if (!startProcess(bus_, QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"),
                       QStringLiteral("--nopidfile"), QStringLiteral("--address=") + busAddress()},
                      QStringLiteral("bus.log")) ||
        !startProcess(pipewireCore_, QStringLiteral("pipewire"), {},
                      QStringLiteral("pipewire.log"))) {
        return false;
    }
    // The core's socket must exist before its clients try it once and give up.
    QElapsedTimer waited;
    waited.start();
    // Polls every 20 ms for up to 10 s. If the socket never appears the code goes on anyway, and
    // the failure then shows up in waitForAnswer.
    while (!QFile::exists(dir_.filePath(QStringLiteral("run/pipewire-0"))) &&
           waited.elapsed() < 10000) {
        QThread::msleep(20);
    }
    return startProcess(sessionManager_, QStringLiteral("wireplumber"), {},
                        QStringLiteral("wireplumber.log")) &&
           startProcess(daemon_, QStringLiteral("pipewire-pulse"), {},
                        QStringLiteral("pipewire-pulse.log"));
}

QString PulseDaemon::busAddress() const {
    // The bus socket lives in the test's temporary folder, so the bus belongs to this server set
    // alone.
    return QStringLiteral("unix:path=") + dir_.filePath(QStringLiteral("bus"));
}

bool PulseDaemon::startDaemon() {
    // -n skips the default script, so the server loads just the two modules given: the null sink
    // and the unix socket with anonymous access. An idle time of -1 keeps it running with no
    // clients.
    return startProcess(daemon_, QStringLiteral("pulseaudio"),
                        {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                         QStringLiteral("--system=false"), QStringLiteral("--exit-idle-time=-1"),
                         QStringLiteral("--use-pid-file=false"), QStringLiteral("--disallow-exit"),
                         QStringLiteral("--load=module-null-sink sink_name=zv_null"),
                         QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 "
                                        "socket=") +
                             pulseSocket()},
                        QStringLiteral("daemon.log"));
}

// Polls "pactl info" every 100 ms for up to 15 s. For a private server it gives up as soon as
// daemon_ (pipewire-pulse on PipeWire) is no longer running. An external server has no process to
// watch, so it waits the full time.
bool PulseDaemon::waitForAnswer() {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 15000) {
        if (run(QStringLiteral("pactl"), {QStringLiteral("info")})) {
            return true;
        }
        if (!external() && daemon_.state() != QProcess::Running) {
            break;
        }
        QThread::msleep(100);
    }
    return false;
}

// An existing server gets its own null output, the default while the test runs.
bool PulseDaemon::loadNullSink() {
    QByteArray module;
    // pactl prints the new module's index. It is kept trimmed in nullModule_ so the destructor can
    // unload it from an external server.
    if (!run(QStringLiteral("pactl"),
             {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
              QStringLiteral("sink_name=zv_null")},
             &module)) {
        error_ = QStringLiteral("the null output could not be loaded into ") + external_;
        return false;
    }
    nullModule_ = QString::fromLatin1(module.trimmed());
    // PipeWire makes the output's node after the module has answered, and its session manager
    // applies a new default later still: ask until the server reports both as the defaults.
    const QString monitor = sink() + QStringLiteral(".monitor");
    // True only when pactl succeeds and its trimmed answer equals the expected name.
    const auto reports = [this](const QString& what, const QString& name) {
        QByteArray answer;
        return run(QStringLiteral("pactl"), {what}, &answer) &&
               QString::fromUtf8(answer.trimmed()) == name;
    };
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 15000) {
        // Each round sets both defaults and then reads both back. All four calls must succeed in
        // the same round; rounds repeat every 100 ms for up to 15 s.
        if (run(QStringLiteral("pactl"), {QStringLiteral("set-default-sink"), sink()}) &&
            run(QStringLiteral("pactl"), {QStringLiteral("set-default-source"), monitor}) &&
            reports(QStringLiteral("get-default-sink"), sink()) &&
            reports(QStringLiteral("get-default-source"), monitor)) {
            return true;
        }
        QThread::msleep(100);
    }
    error_ = QStringLiteral("the null output could not be made the default");
    return false;
}

bool PulseDaemon::restart(int downMs) {
    // The tone's player goes with its server, whichever it is.
    end(player_);
    if (external()) {
        const QString command = qEnvironmentVariable("ZORVITA_TEST_PULSE_RESTART");
        if (command.isEmpty()) {
            error_ = QStringLiteral("ZORVITA_TEST_PULSE_RESTART names no restart command");
            return false;
        }
        // For an external server the pause comes before the command runs, so it is not a time the
        // server stays away.
        QThread::msleep(static_cast<unsigned long>(downMs));
        if (!run(QStringLiteral("sh"), {QStringLiteral("-c"), command}) || !waitForAnswer()) {
            error_ = QStringLiteral("the sound server did not come back after: ") + command;
            return false;
        }
        return loadNullSink();
    }
    if (pipewire_) {
        // A restart of the pulse server is what its clients see of a PipeWire restart.
        end(daemon_);
        QThread::msleep(static_cast<unsigned long>(downMs));
        return startProcess(daemon_, QStringLiteral("pipewire-pulse"), {},
                            QStringLiteral("pipewire-pulse.log")) &&
               waitForAnswer() && loadNullSink();
    }
    // stop ends every process, the unstarted PipeWire ones included, which end() passes over.
    // startDaemon then loads the null output again from its command line.
    if (!stop()) {
        return false;
    }
    QThread::msleep(static_cast<unsigned long>(downMs));
    return startDaemon() && waitForAnswer();
}

// SIGTERM first, then a kill after 5 s, with up to 5 s more to reap. Processes that never started
// or have already ended are skipped.
void PulseDaemon::end(QProcess& process) {
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
}

bool PulseDaemon::stop() {
    if (external()) {
        return false;
    }
    // Clients go before servers: player, pulse server, wireplumber, pipewire, then the bus.
    for (QProcess* p : {&player_, &daemon_, &sessionManager_, &pipewireCore_, &bus_}) {
        end(*p);
    }
    return true;
}

PulseDaemon::~PulseDaemon() {
    // A private server takes its module down with it, so only an external one has the module
    // removed.
    if (external() && !nullModule_.isEmpty()) {
        run(QStringLiteral("pactl"), {QStringLiteral("unload-module"), nullModule_});
    }
    for (QProcess* p : {&player_, &daemon_, &sessionManager_, &pipewireCore_, &bus_}) {
        end(*p);
    }
    // Restores the exact earlier state: the old value, even an empty one, or no variable at all.
    if (hadServer_) {
        qputenv("PULSE_SERVER", previousServer_);
    } else {
        qunsetenv("PULSE_SERVER");
    }
}

QProcessEnvironment PulseDaemon::environment() const {
    const QString base = dir_.path();
    // Children get HOME and the XDG folders inside the temporary folder, so they read and write
    // there and not in the user's folders.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), base + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), base + QStringLiteral("/run"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), base + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), base + QStringLiteral("/state"));
    env.insert(QStringLiteral("PULSE_SERVER"),
               external() ? external_ : QStringLiteral("unix:") + pulseSocket());
    if (pipewire_) {
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress());
    }
    return env;
}

// Blocks for up to 10 s and kills the child on timeout. A program that never starts also ends up
// returning false. Only stdout is captured, and success means a normal exit with code 0.
bool PulseDaemon::run(const QString& program, const QStringList& args, QByteArray* output) const {
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(program, args);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    if (output != nullptr) {
        *output = p.readAllStandardOutput();
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool PulseDaemon::playTone(int frequency, int seconds, int latencyMs) {
    const QString file = dir_.filePath(QStringLiteral("tone.wav"));
    // Writes a 48 kHz, stereo, 16-bit sine at half volume, overwriting tone.wav on each call.
    if (!run(QStringLiteral("sox"),
             {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"),
              QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"),
              file, QStringLiteral("synth"), QString::number(seconds), QStringLiteral("sine"),
              QString::number(frequency), QStringLiteral("vol"), QStringLiteral("0.5")})) {
        return false;
    }
    player_.setProcessEnvironment(environment());
    // A generous buffer: on a busy machine a short one runs dry and puts gaps in the tone.
    QStringList args{QStringLiteral("--device=zv_null"), file};
    if (latencyMs > 0) {
        args.prepend(QStringLiteral("--latency-msec=%1").arg(latencyMs));
    }
    player_.start(QStringLiteral("paplay"), args);
    if (!player_.waitForStarted(10000)) {
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    // Playing counts as soon as any sink input is listed, not only this player's. The list is
    // checked every 50 ms for up to 10 s.
    while (waited.elapsed() < 10000) {
        QByteArray inputs;
        if (run(QStringLiteral("pactl"),
                {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")},
                &inputs) &&
            !inputs.trimmed().isEmpty()) {
            // Let the first fragments reach the output before anyone listens.
            QThread::msleep(200);
            return true;
        }
        QThread::msleep(50);
    }
    return false;
}

double toneShare(const QByteArray& pcm, int channels, int rate, double frequency) {
    const auto* samples = reinterpret_cast<const std::int16_t*>(pcm.constData());
    const auto frames =
        static_cast<std::size_t>(pcm.size()) / 2 / static_cast<std::size_t>(channels);
    if (frames == 0) {
        return 0;
    }
    // Radians per sample: 1000 Hz at 48000 gives 2π/48 ≈ 0.131.
    const double w = 2 * M_PI * frequency / rate;
    const double coeff = 2 * std::cos(w);
    double s1 = 0;
    double s2 = 0;
    double power = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double x = samples[i * static_cast<std::size_t>(channels)] / 32768.0;
        power += x * x;
        const double s0 = x + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double n = static_cast<double>(frames);
    // Squared magnitude of the filter's output. The max with 0 guards against rounding below zero,
    // and 2|X|/n recovers the sine's peak amplitude.
    const double magnitude2 = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    const double amplitude = 2 * std::sqrt(std::max(magnitude2, 0.0)) / n;
    const double meanSquare = power / n;
    return meanSquare > 0 ? (amplitude * amplitude / 2) / meanSquare : 0;
}

std::vector<short> PulseDaemon::recordMonitor(int ms) const {
    QProcess rec;
    rec.setProcessEnvironment(environment());
    rec.start(QStringLiteral("parec"),
              {QStringLiteral("--device=zv_null.monitor"), QStringLiteral("--raw"),
               QStringLiteral("--format=s16le"),
               QStringLiteral("--rate=") + QString::number(kMonitorRate),
               QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=50")});
    if (!rec.waitForStarted(5000)) {
        return {};
    }
    // Bytes for ms of mono 16-bit audio, with the multiply done first in qsizetype: 1000 ms gives
    // 1000·44100/1000·2 = 88200.
    const qsizetype wanted = static_cast<qsizetype>(ms) * kMonitorRate / 1000 * 2;
    QByteArray data;
    QElapsedTimer clock;
    clock.start();
    // Keeps the event loop turning between reads, and stops at the wanted size or ms + 5000 ms.
    // Data read after terminate can make the result longer than asked, and a timeout can make it
    // shorter.
    while (data.size() < wanted && clock.elapsed() < ms + 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
        data += rec.readAllStandardOutput();
    }
    rec.terminate();
    rec.waitForFinished(5000);
    data += rec.readAllStandardOutput();
    // An odd trailing byte is dropped.
    std::vector<short> samples(static_cast<size_t>(data.size()) / 2);
    if (!samples.empty()) {
        std::memcpy(samples.data(), data.constData(), samples.size() * 2);
    }
    return samples;
}

double toneShare(const std::vector<short>& mono, double frequency, int rate) {
    // Wraps without copying; the vector outlives the call. Note that this overload takes frequency
    // before rate.
    return toneShare(QByteArray::fromRawData(reinterpret_cast<const char*>(mono.data()),
                                             static_cast<qsizetype>(mono.size() * 2)),
                     1, rate, frequency);
}

namespace {

// Little-endian read of four bytes; the caller must ensure at+3 is in range. The quint8 casts stop
// char sign extension, and the top byte is widened to quint32 before shifting into bit 31.
quint32 le32(const QByteArray& b, int at) {
    return static_cast<quint8>(b[at]) | static_cast<quint8>(b[at + 1]) << 8 |
           static_cast<quint8>(b[at + 2]) << 16 |
           static_cast<quint32>(static_cast<quint8>(b[at + 3])) << 24;
}

}  // namespace

double expectToneWave(const QString& path, int rate, double seconds) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray wav = file.readAll();
    // A failed open reads nothing and lands here, so every check below sees at least the 44-byte
    // header.
    if (wav.size() <= 44) {
        ADD_FAILURE() << "no sound in " << path.toStdString();
        return 0;
    }
    EXPECT_EQ(wav.left(4), QByteArray("RIFF"));
    EXPECT_EQ(le32(wav, 4), static_cast<quint32>(wav.size() - 8));
    EXPECT_EQ(wav.mid(8, 8), QByteArray("WAVEfmt "));
    EXPECT_EQ(le32(wav, 16), 16u);
    // One read checks two 16-bit fields: format 1 (PCM) and 2 channels. The read at 32 likewise
    // checks block align 4 and 16 bits per sample.
    EXPECT_EQ(le32(wav, 20), 1u | 2u << 16);
    EXPECT_EQ(le32(wav, 24), static_cast<quint32>(rate));
    EXPECT_EQ(le32(wav, 28), static_cast<quint32>(rate * 4));
    EXPECT_EQ(le32(wav, 32), 4u | 16u << 16);
    EXPECT_EQ(wav.mid(36, 4), QByteArray("data"));
    const quint32 data = le32(wav, 40);
    EXPECT_EQ(data, static_cast<quint32>(wav.size() - 44));
    // Bytes over rate·4. For 3 s at 48000 the data is 576000 bytes, giving 3.0 s with a tolerance
    // of ±0.15 s.
    const double recorded = data / (rate * 4.0);
    EXPECT_NEAR(recorded, seconds, seconds * 0.05);
    // The middle second holds the tone and little else.
    const QByteArray middle = wav.mid(44 + static_cast<int>(data / 4 / 4 * 4), rate * 4);
    EXPECT_GT(toneShare(middle, 2, rate, 1000), 0.8);
    // 3000 Hz works as a probe for other content: a clean 1 kHz tone leaves almost nothing there.
    EXPECT_LT(toneShare(middle, 2, rate, 3000), 0.05);
    return recorded;
}

}  // namespace testing_support
