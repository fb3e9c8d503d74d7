#pragma once

#include <QString>

#include <vector>

namespace platform {

class Registry;

// Numbers of the errors a failed change raises.
inline constexpr long kErrSettingsUnreadable = 30001;  // the file exists but cannot be read
inline constexpr long kErrSettingsBusy = 30002;        // another program kept the store busy
inline constexpr long kErrSettingsNotSaved = 30003;    // writing the file failed

// The settings store shared by both programs: text values addressed by application, section and
// key. An absent key reads as empty text; writing creates what is missing; nothing is deleted.
class SettingsStore {
  public:
    explicit SettingsStore(Registry& registry) : registry_(registry) {}

    QString GetSetting(const QString& appName, const QString& section, const QString& key) const;
    // Throws platform::Error (one of the numbers above, a description for the user) when the
    // value could not be saved; the store's file is then as it was.
    void SaveSetting(const QString& appName, const QString& section, const QString& key,
                     const QString& value);

    struct Setting {
        QString section;
        QString key;
        QString value;
    };
    // Saves every setting as one change of the store: one wait for another program at most, and
    // all of them saved or none. Throws as SaveSetting does.
    void SaveSettings(const QString& appName, const std::vector<Setting>& settings);
    // The same without waiting: kErrSettingsBusy at once while another program holds the store,
    // for a caller on the window's thread that tries again from a timer.
    void SaveSettingsNow(const QString& appName, const std::vector<Setting>& settings);

  private:
    void saveSettings(const QString& appName, const std::vector<Setting>& settings, int waitMs);

    Registry& registry_;
};

}  // namespace platform
