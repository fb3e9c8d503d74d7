#include "schedule/AlarmStore.h"

#include "platform/registry/settings_store.h"

namespace schedule {

namespace {

const QString kApp = QStringLiteral("Zorvita");
const QString kSection = QStringLiteral("Alarm");

}  // namespace

AlarmSetting loadAlarmSetting(const platform::SettingsStore& settings) {
    const auto get = [&](const char* key) {
        return settings.GetSetting(kApp, kSection, QLatin1String(key));
    };
    AlarmSetting s;
    s.time = QTime::fromString(get("Time"), QStringLiteral("HH:mm"));
    bool ok = false;
    const int weekdays = get("Weekdays").toInt(&ok);
    s.weekdays = ok && weekdays >= 0 && weekdays <= 0x7f ? weekdays : 0;
    s.station = get("Station");
    s.url = get("Url");
    // An alarm with an impossible time or no station never rings, rather than ringing wrongly.
    s.enabled = get("Enabled") == QStringLiteral("1") && s.time.isValid() && !s.url.isEmpty();
    return s;
}

void saveAlarmSetting(platform::SettingsStore& settings, const AlarmSetting& setting) {
    settings.SaveSetting(kApp, kSection, QStringLiteral("Enabled"),
                         setting.enabled ? QStringLiteral("1") : QStringLiteral("0"));
    settings.SaveSetting(kApp, kSection, QStringLiteral("Time"),
                         setting.time.toString(QStringLiteral("HH:mm")));
    settings.SaveSetting(kApp, kSection, QStringLiteral("Weekdays"),
                         QString::number(setting.weekdays));
    settings.SaveSetting(kApp, kSection, QStringLiteral("Station"), setting.station);
    settings.SaveSetting(kApp, kSection, QStringLiteral("Url"), setting.url);
}

}  // namespace schedule
