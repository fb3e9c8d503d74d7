#include "platform/audio/pulse_audio.h"
#include "platform/audio/pulse_shared.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <QByteArray>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

namespace platform {

namespace {

constexpr pa_usec_t kDrainIdleMs = 500;

// The longest pause between two pieces of data of one stream. An output that plays with a long
// buffer feeds its monitor a second or two at a time, so a stop waits that long for the piece that
// holds the last moments: only a pause longer than any the stream has made means it stalled.
class Pauses {
  public:
    // A piece arrived at `now`; the one before at `last` (0 for none).
    void between(pa_usec_t last, pa_usec_t now) {
        if (last != 0 && now - last > longest_) {
            longest_ = now - last;
        }
    }
    pa_usec_t stalledAfter() const { return kDrainIdleMs * PA_USEC_PER_MSEC + longest_; }

  private:
    std::atomic<pa_usec_t> longest_{0};
};
// A source that delivered nothing for three seconds has stalled (data comes every quarter second;
// a busy machine may hold it back for a second or more, which must not be taken for a stall).
// The whole stall is paid once noticed, so a later notice loses nothing.
constexpr pa_usec_t kStallUs = 3000 * PA_USEC_PER_MSEC;
constexpr pa_usec_t kStallTickUs = 100 * PA_USEC_PER_MSEC;

// The 16-bit format of a capture; false, with the error, when the server cannot record it.
bool captureFormat(int channels, int rate, pa_sample_spec* format, pa_channel_map* map,
                   QString* error) {
    *format = {};
    format->format = PA_SAMPLE_S16LE;
    format->rate = static_cast<uint32_t>(rate);
    format->channels = static_cast<uint8_t>(channels);
    *map = {};
    if (channels <= 0 || channels > static_cast<int>(PA_CHANNELS_MAX) || rate <= 0 ||
        !pa_sample_spec_valid(format) ||
        pa_channel_map_init_extend(map, format->channels, PA_CHANNEL_MAP_DEFAULT) == nullptr) {
        *error = QStringLiteral("The sound server cannot record %1 channels at %2 Hz.")
                     .arg(channels)
                     .arg(rate);
        return false;
    }
    return true;
}

// Connects a capture stream to a source (the default one for an empty name) and waits, for a
// bounded time, until it runs. The caller holds the loop's lock. Without latency adjustment the
// source keeps its own timing, so capture starts at once (adjusting a monitor's latency delays its
// first data by a second or more).
bool connectCapture(PulseShared& shared, int timeoutMs, pa_stream* stream, const QString& source,
                    const pa_buffer_attr& attr, QString* error) {
    pa_context* context = shared.context.get();
    const QByteArray sourceName = source.toUtf8();
    if (pa_stream_connect_record(stream, source.isEmpty() ? nullptr : sourceName.constData(), &attr,
                                 PA_STREAM_NOFLAGS) < 0) {
        *error = serverError(context);
        return false;
    }
    const bool answered = shared.waitFor(timeoutMs, [&] {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state) || !shared.contextGood();
    });
    if (pa_stream_get_state(stream) != PA_STREAM_READY) {
        *error = answered ? serverError(context)
                          : QStringLiteral("The sound server did not start the recording in time.");
        return false;
    }
    return true;
}

}  // namespace

struct CaptureStream::Impl {
    std::shared_ptr<PulseShared> shared;
    std::unique_ptr<pa_stream, StreamDeleter> stream;
    CaptureConsumer consumer;
    std::atomic<bool> failed{false};
    std::atomic<std::uint64_t> delivered{0};
    // Set by drain: the bytes up to the moment of stopping, beyond which nothing is delivered.
    std::atomic<std::uint64_t> limit{std::numeric_limits<std::uint64_t>::max()};
    std::uint64_t bytesPerSec = 0;
    pa_usec_t started = 0;
    // An output with nothing to play may stop feeding its monitor (PipeWire suspends it, a null
    // output stops): a tick pays such a stall in silence, so a dropped station's gap stays in the
    // recording. When data last came (0 before the first, which a monitor may hold back for a
    // second or two), and how far behind the clock it was then.
    pa_time_event* tick = nullptr;
    std::atomic<pa_usec_t> lastData{0};
    std::atomic<std::uint64_t> lag{0};
    Pauses pauses;

    // What a reconnection needs to open the same capture again.
    QString clientName;
    QString source;
    pa_sample_spec format{};
    pa_channel_map map{};
    pa_buffer_attr attr{};
    int timeoutMs = 0;
    int reconnectLimitMs = CaptureStream::kReconnectLimitMs;

    // The keeper thread waits for the stream's loss and connects again.
    std::thread keeper;
    std::mutex mutex;
    std::condition_variable wake;
    bool lost = false;
    bool ending = false;
    // The stream is connected: its failure is a loss (and no more its failing to start).
    std::atomic<bool> live{false};
    // While the gap is paid in silence the new stream's data waits in its buffer.
    std::atomic<bool> holding{false};
    std::atomic<int> reconnections{0};
    QString failure;

    ~Impl() {
        {
            const std::lock_guard lock(mutex);
            ending = true;
        }
        wake.notify_all();
        if (keeper.joinable()) {
            keeper.join();
        }
        closeStream();
    }

    // Opens the stream on `shared` and waits until it runs.
    bool open(const QString& sourceName, QString* error) {
        LoopLock lock(shared->loop.get());
        pa_context* context = shared->context.get();
        stream.reset(pa_stream_new(context, "Recording", &format, &map));
        if (!stream) {
            *error = serverError(context);
            return false;
        }
        pa_stream* s = stream.get();
        pa_stream_set_state_callback(s, &Impl::onState, this);
        pa_stream_set_read_callback(s, &Impl::onRead, this);
        if (!connectCapture(*shared, timeoutMs, s, sourceName, attr, error)) {
            pa_stream_set_read_callback(s, nullptr, nullptr);
            pa_stream_set_state_callback(s, nullptr, nullptr);
            stream.reset();
            return false;
        }
        live = true;
        tick = pa_context_rttime_new(context, pa_rtclock_now() + kStallTickUs, &Impl::onTick, this);
        return true;
    }

    void closeStream() {
        if (!shared) {
            return;
        }
        LoopLock lock(shared->loop.get());
        live = false;
        if (tick != nullptr) {
            pa_threaded_mainloop_get_api(shared->loop.get())->time_free(tick);
            tick = nullptr;
        }
        if (stream) {
            pa_stream_set_read_callback(stream.get(), nullptr, nullptr);
            pa_stream_set_state_callback(stream.get(), nullptr, nullptr);
            stream.reset();
        }
    }

    void startKeeper() {
        keeper = std::thread([this] { keep(); });
    }

    // Waits for losses; after each one connects again with a growing pause between tries, finds
    // the source again (by name, else the default output's monitor) and pays the time without
    // sound in silence. Gives up when the server is not back within reconnectLimitMs.
    void keep() {
        for (;;) {
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return lost || ending; });
                if (ending) {
                    return;
                }
                lost = false;
            }
            // The dead connection is let go here, never on its own loop's thread.
            closeStream();
            const ServerReturn back =
                awaitServer(mutex, wake, ending, reconnectLimitMs,
                            [this](int remainingMs) { return reconnect(remainingMs); });
            if (back == ServerReturn::Ending) {
                return;
            }
            if (back == ServerReturn::NotBack) {
                const std::lock_guard lock(mutex);
                failure = serverNotBackMessage(reconnectLimitMs);
                failed = true;
                return;
            }
        }
    }

    bool reconnect(int remainingMs) {
        QString error;
        auto next = connectPulse(clientName, std::min(timeoutMs, remainingMs), &error);
        if (!next) {
            return false;
        }
        closeStream();
        shared = std::move(next);
        holding = true;
        bool opened = open(source, &error);
        if (!opened) {
            PulseClient client(shared, timeoutMs);
            DefaultSink sink;
            opened = client.defaultSink(&sink, &error) && open(sink.monitorSource, &error);
        }
        if (!opened) {
            holding = false;
            return false;
        }
        // Only the time without sound becomes silence, so the recording's length stays true to
        // time; the new stream's data waits meanwhile.
        const std::uint64_t expected = (pa_rtclock_now() - started) * bytesPerSec / PA_USEC_PER_SEC;
        const std::uint64_t frame = pa_frame_size(&format);
        const std::uint64_t have = delivered;
        if (expected > have) {
            deliverSilence(static_cast<std::size_t>((expected - have) / frame * frame));
        }
        // The new stream's first data may be held back like any first data.
        lag = 0;
        lastData = 0;
        holding = false;
        ++reconnections;
        return true;
    }

    static void onState(pa_stream* s, void* self) {
        auto* impl = static_cast<Impl*>(self);
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(s)) && impl->live.exchange(false)) {
            {
                const std::lock_guard lock(impl->mutex);
                impl->lost = true;
            }
            impl->wake.notify_all();
        }
        signalLoop(impl->shared->loop.get());
    }

    static void onRead(pa_stream* s, std::size_t, void* self) {
        auto* impl = static_cast<Impl*>(self);
        if (impl->holding) {
            return;
        }
        for (;;) {
            const void* data = nullptr;
            std::size_t bytes = 0;
            if (pa_stream_peek(s, &data, &bytes) < 0) {
                return;
            }
            if (bytes == 0) {
                return;
            }
            if (data != nullptr) {
                const std::size_t n = impl->allowed(bytes);
                impl->consumer(static_cast<const char*>(data), n);
                impl->delivered += n;
                impl->noteData();
            } else {
                impl->deliverSilence(bytes);
            }
            if (pa_stream_drop(s) < 0) {
                return;
            }
        }
    }

    void noteData() {
        const pa_usec_t now = pa_rtclock_now();
        pauses.between(lastData, now);
        const std::uint64_t expected = owedBy(now);
        const std::uint64_t have = delivered;
        lag = expected > have ? expected - have : 0;
        lastData = now;
    }

    std::uint64_t owedBy(pa_usec_t now) const {
        return now > started ? (now - started) * bytesPerSec / PA_USEC_PER_SEC : 0;
    }

    // Pays in silence the time the source has been stalled, keeping the lag it had before.
    void payStall(pa_usec_t now, pa_usec_t stalledFor) {
        const pa_usec_t last = lastData;
        if (holding || last == 0 || now - last < stalledFor) {
            return;
        }
        const std::uint64_t frame = pa_frame_size(&format);
        const std::uint64_t expected = owedBy(now);
        const std::uint64_t have = delivered + lag;
        if (expected > have) {
            deliverSilence(static_cast<std::size_t>((expected - have) / frame * frame));
        }
    }

    static void onTick(pa_mainloop_api*, pa_time_event* e, const struct timeval*, void* self) {
        auto* impl = static_cast<Impl*>(self);
        const pa_usec_t now = pa_rtclock_now();
        impl->payStall(now, kStallUs);
        pa_context_rttime_restart(impl->shared->context.get(), e, now + kStallTickUs);
    }

    // How much of `bytes` falls before the stopping moment.
    std::size_t allowed(std::size_t bytes) const {
        const std::uint64_t have = delivered;
        const std::uint64_t end = limit;
        return have >= end ? 0
                           : static_cast<std::size_t>(std::min<std::uint64_t>(bytes, end - have));
    }

    // A hole in the capture (the server dropped data) becomes silence, so lengths stay true to
    // time.
    void deliverSilence(std::size_t bytes) {
        static const std::array<char, 4096> zeros{};
        bytes = allowed(bytes);
        while (bytes > 0) {
            const std::size_t n = std::min(bytes, zeros.size());
            consumer(zeros.data(), n);
            delivered += n;
            bytes -= n;
        }
    }
};

CaptureStream::CaptureStream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
CaptureStream::~CaptureStream() = default;

bool CaptureStream::failed() const {
    return impl_->failed;
}

QString CaptureStream::failure() const {
    const std::lock_guard lock(impl_->mutex);
    return impl_->failure;
}

int CaptureStream::reconnections() const {
    return impl_->reconnections;
}

// A monitor holds its data back for as long as its output may still rewrite it (up to a couple of
// seconds on some outputs). Waiting for that tail keeps the end of a recording. The server hands
// data over a fragment at a time (a quarter of a second on PipeWire), so what comes after the
// moment of stopping is left out: the recording is as long as the time it ran.
void CaptureStream::drain(int maxWaitMs) {
    const pa_usec_t now = pa_rtclock_now();
    const pa_usec_t end = now + static_cast<pa_usec_t>(maxWaitMs) * PA_USEC_PER_MSEC;
    const std::uint64_t frame = pa_frame_size(&impl_->format);
    const std::uint64_t expected =
        (now - impl_->started) * impl_->bytesPerSec / PA_USEC_PER_SEC / frame * frame;
    impl_->limit = expected;
    const pa_usec_t idle = impl_->pauses.stalledAfter();
    std::uint64_t seen = impl_->delivered;
    pa_usec_t lastGrowth = now;
    while (!impl_->failed && seen < expected) {
        const pa_usec_t t = pa_rtclock_now();
        // A source whose data stopped flowing (its output was suspended) has no tail to wait for:
        // the time up to the stop is silence.
        if (t >= end || (seen > 0 && t - lastGrowth >= idle)) {
            LoopLock lock(impl_->shared->loop.get());
            impl_->lag = 0;
            impl_->payStall(now, 0);
            return;
        }
        stopPause();
        const std::uint64_t nowSeen = impl_->delivered;
        if (nowSeen != seen) {
            seen = nowSeen;
            lastGrowth = pa_rtclock_now();
        }
    }
}

PulseClient::PulseClient(std::shared_ptr<PulseShared> shared, int timeoutMs, QString clientName)
    : shared_(std::move(shared)), timeoutMs_(timeoutMs), clientName_(std::move(clientName)) {}

PulseClient::~PulseClient() {
    // Streams may keep the context alive: the watcher must not outlive its client.
    watchSources({});
}

void PulseClient::watchSources(std::function<void()> changed) {
    LoopLock lock(shared_->loop.get());
    pa_context* context = shared_->context.get();
    const bool watching = static_cast<bool>(changed);
    shared_->sourcesChanged = std::move(changed);
    if (!watching) {
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
        return;
    }
    const auto onEvent = [](pa_context*, pa_subscription_event_type_t, std::uint32_t, void* self) {
        auto* shared = static_cast<PulseShared*>(self);
        if (shared->sourcesChanged) {
            shared->sourcesChanged();
        }
    };
    pa_context_set_subscribe_callback(context, onEvent, shared_.get());
    // Nobody waits for the answer: events simply start arriving.
    const OperationPtr op(
        pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SOURCE, nullptr, nullptr));
}

std::unique_ptr<PulseClient> PulseClient::connect(const QString& clientName, int timeoutMs,
                                                  QString* error) {
    auto shared = connectPulse(clientName, timeoutMs, error);
    if (!shared) {
        return nullptr;
    }
    return std::unique_ptr<PulseClient>(new PulseClient(std::move(shared), timeoutMs, clientName));
}

bool PulseClient::listSources(std::vector<AudioSource>* sources, QString* error) {
    std::vector<CaptureSourceInfo> details;
    if (!listSourceDetails(&details, error)) {
        return false;
    }
    sources->clear();
    for (CaptureSourceInfo& d : details) {
        sources->push_back({std::move(d.name), std::move(d.description), d.isMonitor});
    }
    return true;
}

bool PulseClient::defaultSink(DefaultSink* sink, QString* error) {
    struct Query {
        pa_threaded_mainloop* loop;
        QString text;
        bool finished = false;
    } query{shared_->loop.get(), {}};
    const auto onServer = [](pa_context*, const pa_server_info* info, void* self) {
        auto* q = static_cast<Query*>(self);
        if (info != nullptr && info->default_sink_name != nullptr) {
            q->text = QString::fromUtf8(info->default_sink_name);
        }
        q->finished = true;
        signalLoop(q->loop);
    };
    const auto onSink = [](pa_context*, const pa_sink_info* info, int eol, void* self) {
        auto* q = static_cast<Query*>(self);
        if (eol == 0 && info->monitor_source_name != nullptr) {
            q->text = QString::fromUtf8(info->monitor_source_name);
        }
        if (eol != 0) {
            q->finished = true;
            signalLoop(q->loop);
        }
    };
    LoopLock lock(shared_->loop.get());
    pa_context* context = shared_->context.get();
    if (!shared_->await(pa_context_get_server_info(context, onServer, &query), query.finished,
                        timeoutMs_, error)) {
        return false;
    }
    if (query.text.isEmpty()) {
        *error = QStringLiteral("The sound server has no default output.");
        return false;
    }
    const QString sinkName = query.text;
    query.text.clear();
    query.finished = false;
    if (!shared_->await(pa_context_get_sink_info_by_name(context, sinkName.toUtf8().constData(),
                                                         onSink, &query),
                        query.finished, timeoutMs_, error)) {
        return false;
    }
    if (query.text.isEmpty()) {
        *error = QStringLiteral("The default output \"%1\" has no monitor.").arg(sinkName);
        return false;
    }
    *sink = {sinkName, query.text};
    return true;
}

std::unique_ptr<CaptureStream> PulseClient::record(const QString& source, int channels, int rate,
                                                   int latencyMs, CaptureConsumer consumer,
                                                   QString* error, int reconnectLimitMs) {
    auto impl = std::make_unique<CaptureStream::Impl>();
    if (!captureFormat(channels, rate, &impl->format, &impl->map, error)) {
        return nullptr;
    }
    impl->shared = shared_;
    impl->consumer = std::move(consumer);
    impl->clientName = clientName_;
    impl->source = source;
    impl->timeoutMs = timeoutMs_;
    impl->reconnectLimitMs = reconnectLimitMs;
    impl->attr.maxlength = static_cast<uint32_t>(-1);
    impl->attr.tlength = static_cast<uint32_t>(-1);
    impl->attr.prebuf = static_cast<uint32_t>(-1);
    impl->attr.minreq = static_cast<uint32_t>(-1);
    impl->attr.fragsize = static_cast<uint32_t>(
        pa_usec_to_bytes(static_cast<pa_usec_t>(latencyMs) * PA_USEC_PER_MSEC, &impl->format));
    if (!impl->open(source, error)) {
        return nullptr;
    }
    impl->bytesPerSec = pa_bytes_per_second(&impl->format);
    {
        LoopLock lock(shared_->loop.get());
        impl->started = pa_rtclock_now();
    }
    impl->startKeeper();
    return std::make_unique<CaptureStream>(std::move(impl));
}

// The recorder engine's side of the client: sources with their ports and volumes, and captures
// that are read at the reader's own pace.

namespace {

struct SuccessWait {
    pa_threaded_mainloop* loop;
    bool finished = false;
    bool ok = false;

    static void onDone(pa_context*, int success, void* self) {
        auto* w = static_cast<SuccessWait*>(self);
        w->ok = success != 0;
        w->finished = true;
        signalLoop(w->loop);
    }
};

PortKind portKind(int type) {
    switch (type) {
        case PA_DEVICE_PORT_TYPE_MIC:
        case PA_DEVICE_PORT_TYPE_HEADSET:
        case PA_DEVICE_PORT_TYPE_HANDSET:
            return PortKind::Microphone;
        case PA_DEVICE_PORT_TYPE_LINE:
            return PortKind::Line;
        case PA_DEVICE_PORT_TYPE_AUX:
            return PortKind::Auxiliary;
        case PA_DEVICE_PORT_TYPE_SPDIF:
        case PA_DEVICE_PORT_TYPE_HDMI:
            return PortKind::Digital;
        case PA_DEVICE_PORT_TYPE_PHONE:
            return PortKind::Telephone;
        case PA_DEVICE_PORT_TYPE_ANALOG:
            return PortKind::Analog;
        default:
            return PortKind::Other;
    }
}

class PulledStream final : public PulledCapture {
  public:
    std::shared_ptr<PulseShared> shared;
    std::unique_ptr<pa_stream, StreamDeleter> stream;
    std::function<void()> wake;
    std::atomic<bool> streamFailed{false};
    std::atomic<std::uint64_t> taken{0};
    std::uint64_t bytesPerSec = 0;
    pa_sample_spec format{};
    pa_usec_t started = 0;
    std::size_t wakeBytes = 0;
    // The part of the server's last fragment that did not fit the reader's room (loop lock).
    QByteArray staged;
    // When the server last handed data over.
    std::atomic<pa_usec_t> lastArrival{0};
    Pauses pauses;
    // Set by drain: the bytes up to the moment of stopping, beyond which read() gives nothing, and
    // the part of them that never came, which read() gives as silence once the stream's data is
    // read.
    std::atomic<std::uint64_t> limit{std::numeric_limits<std::uint64_t>::max()};
    std::atomic<std::uint64_t> tailSilence{0};

    ~PulledStream() override {
        LoopLock lock(shared->loop.get());
        if (stream) {
            pa_stream_set_read_callback(stream.get(), nullptr, nullptr);
            pa_stream_set_state_callback(stream.get(), nullptr, nullptr);
            stream.reset();
        }
    }

    // Data stays in the stream's buffer until the reader takes it: only tell the reader, once a
    // piece of the size it reads is there (each wake-up costs a trip to the reader's thread).
    static void onRead(pa_stream*, std::size_t readable, void* self) {
        auto* impl = static_cast<PulledStream*>(self);
        const pa_usec_t now = pa_rtclock_now();
        impl->pauses.between(impl->lastArrival.exchange(now), now);
        if (readable + static_cast<std::size_t>(impl->staged.size()) >= impl->wakeBytes) {
            impl->wake();
        }
    }

    static void onState(pa_stream* s, void* self) {
        auto* impl = static_cast<PulledStream*>(self);
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(s))) {
            impl->streamFailed = true;
            impl->wake();
        }
        signalLoop(impl->shared->loop.get());
    }

    std::size_t read(char* into, std::size_t max) override {
        LoopLock lock(shared->loop.get());
        const std::uint64_t before = taken;
        max = static_cast<std::size_t>(
            std::min<std::uint64_t>(max, before < limit ? limit - before : 0));
        std::size_t done = 0;
        const auto fromStaged = std::min<std::size_t>(max, static_cast<std::size_t>(staged.size()));
        std::memcpy(into, staged.constData(), fromStaged);
        staged.remove(0, static_cast<qsizetype>(fromStaged));
        done += fromStaged;
        while (done < max && stream && PA_STREAM_IS_GOOD(pa_stream_get_state(stream.get()))) {
            const void* data = nullptr;
            std::size_t bytes = 0;
            if (pa_stream_peek(stream.get(), &data, &bytes) < 0) {
                streamFailed = true;
                break;
            }
            if (bytes == 0) {
                break;
            }
            const std::size_t n = std::min(bytes, max - done);
            // A hole in the capture (the server dropped data) becomes silence, so lengths stay
            // true to time.
            if (data != nullptr) {
                std::memcpy(into + done, data, n);
                staged.append(static_cast<const char*>(data) + n,
                              static_cast<qsizetype>(bytes - n));
            } else {
                std::memset(into + done, 0, n);
                staged.append(static_cast<qsizetype>(bytes - n), '\0');
            }
            done += n;
            if (pa_stream_drop(stream.get()) < 0) {
                streamFailed = true;
                break;
            }
        }
        const std::size_t silence =
            static_cast<std::size_t>(std::min<std::uint64_t>(max - done, tailSilence));
        std::memset(into + done, 0, silence);
        tailSilence -= silence;
        done += silence;
        taken += done;
        return done;
    }

    std::size_t available() override {
        LoopLock lock(shared->loop.get());
        std::size_t n = static_cast<std::size_t>(staged.size());
        if (stream && PA_STREAM_IS_GOOD(pa_stream_get_state(stream.get()))) {
            const std::size_t readable = pa_stream_readable_size(stream.get());
            if (readable != static_cast<std::size_t>(-1)) {
                n += readable;
            }
        }
        return n;
    }

    bool failed() const override { return streamFailed; }

    // A monitor holds its data back for as long as its output may still rewrite it, and an output
    // that plays with a long buffer hands it over a second or two at a time: waiting for that tail
    // keeps the end of a recording. What comes after the moment of stopping is left out, and a
    // tail that never comes (the source stalled) is silence, so the recording is as long as the
    // time it ran.
    void drain(int maxWaitMs) override {
        const pa_usec_t now = pa_rtclock_now();
        const pa_usec_t end = now + static_cast<pa_usec_t>(maxWaitMs) * PA_USEC_PER_MSEC;
        const std::uint64_t frame = pa_frame_size(&format);
        const std::uint64_t expected =
            (now - started) * bytesPerSec / PA_USEC_PER_SEC / frame * frame;
        limit = expected;
        const pa_usec_t idle = pauses.stalledAfter();
        std::uint64_t seen = taken + available();
        pa_usec_t lastGrowth = now;
        while (!streamFailed && seen < expected) {
            const pa_usec_t t = pa_rtclock_now();
            // Before its first data a monitor may hold everything back: only the bound ends that
            // wait, and a capture into which nothing came stays empty.
            if (t >= end || (seen > 0 && t - lastGrowth >= idle)) {
                tailSilence = seen > 0 ? expected - seen : 0;
                return;
            }
            stopPause();
            const std::uint64_t nowSeen = taken + available();
            if (nowSeen != seen) {
                seen = nowSeen;
                lastGrowth = pa_rtclock_now();
            }
        }
    }
};

}  // namespace

bool PulseClient::isConnected() const {
    LoopLock lock(shared_->loop.get());
    return shared_->contextGood();
}

bool PulseClient::listSourceDetails(std::vector<CaptureSourceInfo>* sources, QString* error) {
    struct Listing {
        pa_threaded_mainloop* loop;
        std::vector<CaptureSourceInfo> found;
        bool finished = false;
        bool failed = false;
    } listing{shared_->loop.get(), {}};
    const auto onSource = [](pa_context*, const pa_source_info* info, int eol, void* self) {
        auto* l = static_cast<Listing*>(self);
        if (eol == 0) {
            CaptureSourceInfo source;
            source.index = info->index;
            source.name = QString::fromUtf8(info->name);
            source.description = QString::fromUtf8(info->description ? info->description : "");
            source.isMonitor = info->monitor_of_sink != PA_INVALID_INDEX;
            for (std::uint32_t i = 0; i < info->n_ports; ++i) {
                const pa_source_port_info* port = info->ports[i];
                source.ports.push_back(
                    {QString::fromUtf8(port->name),
                     QString::fromUtf8(port->description ? port->description : port->name),
                     portKind(port->type)});
            }
            if (info->active_port != nullptr) {
                source.activePort = QString::fromUtf8(info->active_port->name);
            }
            source.channels = info->volume.channels;
            source.volume = info->volume.channels > 0 ? info->volume.values[0] : 0;
            l->found.push_back(std::move(source));
            return;
        }
        l->failed = eol < 0;
        l->finished = true;
        signalLoop(l->loop);
    };
    LoopLock lock(shared_->loop.get());
    if (!shared_->await(pa_context_get_source_info_list(shared_->context.get(), onSource, &listing),
                        listing.finished, timeoutMs_, error)) {
        return false;
    }
    if (listing.failed) {
        *error = serverError(shared_->context.get());
        return false;
    }
    std::sort(
        listing.found.begin(), listing.found.end(),
        [](const CaptureSourceInfo& a, const CaptureSourceInfo& b) { return a.index < b.index; });
    *sources = std::move(listing.found);
    return true;
}

bool PulseClient::setSourcePort(const QString& source, const QString& port, QString* error) {
    SuccessWait wait{shared_->loop.get()};
    LoopLock lock(shared_->loop.get());
    if (!shared_->await(pa_context_set_source_port_by_name(
                            shared_->context.get(), source.toUtf8().constData(),
                            port.toUtf8().constData(), &SuccessWait::onDone, &wait),
                        wait.finished, timeoutMs_, error)) {
        return false;
    }
    if (!wait.ok) {
        *error = serverError(shared_->context.get());
    }
    return wait.ok;
}

bool PulseClient::setSourceVolume(const QString& source, int channels, std::uint32_t volume,
                                  QString* error) {
    pa_cvolume levels;
    if (channels <= 0 || channels > static_cast<int>(PA_CHANNELS_MAX) ||
        pa_cvolume_set(&levels, static_cast<unsigned>(channels), volume) == nullptr) {
        *error = QStringLiteral("The source has no channels to set.");
        return false;
    }
    SuccessWait wait{shared_->loop.get()};
    LoopLock lock(shared_->loop.get());
    if (!shared_->await(pa_context_set_source_volume_by_name(shared_->context.get(),
                                                             source.toUtf8().constData(), &levels,
                                                             &SuccessWait::onDone, &wait),
                        wait.finished, timeoutMs_, error)) {
        return false;
    }
    if (!wait.ok) {
        *error = serverError(shared_->context.get());
    }
    return wait.ok;
}

std::unique_ptr<PulledCapture> PulseClient::recordPulled(const QString& source, int channels,
                                                         int rate, int wakeBytes,
                                                         std::function<void()> wake,
                                                         QString* error) {
    pa_sample_spec sampleFormat;
    pa_channel_map map;
    if (!captureFormat(channels, rate, &sampleFormat, &map, error)) {
        return nullptr;
    }
    auto impl = std::make_unique<PulledStream>();
    impl->shared = shared_;
    impl->wake = std::move(wake);
    impl->wakeBytes = wakeBytes > 0 ? static_cast<std::size_t>(wakeBytes) : 0;
    LoopLock lock(shared_->loop.get());
    pa_context* context = shared_->context.get();
    if (!shared_->contextGood()) {
        *error = QStringLiteral("The connection to the sound server was lost.");
        return nullptr;
    }
    impl->stream.reset(pa_stream_new(context, "Recording", &sampleFormat, &map));
    if (!impl->stream) {
        *error = serverError(context);
        return nullptr;
    }
    pa_stream* stream = impl->stream.get();
    pa_stream_set_state_callback(stream, &PulledStream::onState, impl.get());
    pa_stream_set_read_callback(stream, &PulledStream::onRead, impl.get());
    pa_buffer_attr attr{};
    // The largest buffer the server allows: a reader that falls behind finds its data waiting.
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(-1);
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    // The server's own piece size: smaller pieces cost the server more and gain the reader nothing,
    // who is woken per ring entry anyway.
    attr.fragsize = static_cast<uint32_t>(-1);
    if (!connectCapture(*shared_, timeoutMs_, stream, source, attr, error)) {
        return nullptr;
    }
    impl->started = pa_rtclock_now();
    impl->bytesPerSec = pa_bytes_per_second(&sampleFormat);
    impl->format = sampleFormat;
    return impl;
}

int countCaptureSources(int timeoutMs) {
    QString error;
    const auto client = PulseClient::connect(QStringLiteral("Zorvita"), timeoutMs, &error);
    std::vector<AudioSource> sources;
    if (!client || !client->listSources(&sources, &error)) {
        return 0;
    }
    return static_cast<int>(sources.size());
}

}  // namespace platform
