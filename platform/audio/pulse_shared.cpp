#include "platform/audio/pulse_shared.h"

#include "platform/audio/pulse_audio.h"

#include <thread>

namespace platform {

std::shared_ptr<PulseShared> connectPulse(const QString& clientName, int timeoutMs,
                                          QString* error) {
    auto shared = std::make_shared<PulseShared>();
    shared->loop.reset(pa_threaded_mainloop_new());
    if (!shared->loop) {
        *error = QStringLiteral("The sound client could not start its event loop.");
        return nullptr;
    }
    pa_threaded_mainloop* loop = shared->loop.get();
    shared->context.reset(
        pa_context_new(pa_threaded_mainloop_get_api(loop), clientName.toUtf8().constData()));
    if (!shared->context) {
        *error = QStringLiteral("The sound client could not be created.");
        return nullptr;
    }
    pa_context* context = shared->context.get();
    pa_context_set_state_callback(context, &onContextState, loop);
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        *error = QStringLiteral("No sound server is reachable: ") + serverError(context);
        return nullptr;
    }
    if (pa_threaded_mainloop_start(loop) < 0) {
        *error = QStringLiteral("The sound client could not start its event loop.");
        return nullptr;
    }
    bool ready = false;
    {
        LoopLock lock(loop);
        const bool answered = shared->waitFor(timeoutMs, [&] {
            const pa_context_state_t state = pa_context_get_state(context);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        });
        ready = pa_context_get_state(context) == PA_CONTEXT_READY;
        if (!ready) {
            *error = answered
                         ? QStringLiteral("No sound server is reachable: ") + serverError(context)
                         : QStringLiteral("The sound server did not answer within %1 ms.")
                               .arg(timeoutMs);
        }
    }
    if (!ready) {
        return nullptr;
    }
    return shared;
}

ServerReturn awaitServer(std::mutex& mutex, std::condition_variable& wake, const bool& ending,
                         int limitMs, const std::function<bool(int remainingMs)>& attempt) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    auto pause = std::chrono::milliseconds(100);
    for (;;) {
        {
            std::unique_lock lock(mutex);
            const auto until = std::min(std::chrono::steady_clock::now() + pause, limit);
            if (wake.wait_until(lock, until, [&ending] { return ending; })) {
                return ServerReturn::Ending;
            }
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= limit) {
            return ServerReturn::NotBack;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(limit - now).count();
        if (attempt(static_cast<int>(std::max<long long>(1, left)))) {
            return ServerReturn::Back;
        }
        pause = std::min(pause * 2, std::chrono::milliseconds(1000));
    }
}

QString serverNotBackMessage(int limitMs) {
    return QStringLiteral("The sound server went away and was not back within %1 seconds.")
        .arg(limitMs / 1000);
}

namespace {
thread_local std::function<void()> whileStopping;
}  // namespace

void setWhileStopping(std::function<void()> work) {
    whileStopping = std::move(work);
}

void stopPause() {
    if (whileStopping) {
        whileStopping();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace platform
