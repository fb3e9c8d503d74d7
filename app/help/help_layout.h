#pragma once

// Where things are on the recording-help picture. The picture is drawn at build time from these
// places, and the window puts its controls on the same places.
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

namespace app::help {

inline constexpr QSize kPictureSize(480, 470);
// The keyboard's keys, in two columns under the recording help.
inline constexpr QRect kKeysArea(14, 282, 452, 130);
// The bare check box sits on the picture's own "do not show again" text.
inline constexpr QRect kChkShow(22, 436, 13, 13);
inline constexpr QRect kDoNotShowText(40, 432, 220, 20);
inline constexpr QRect kImgOpen(280, 240, 186, 30);
inline constexpr QRect kImgEmail(280, 428, 74, 26);
inline constexpr QRect kPicClose(448, 8, 22, 22);

inline const QString kDoNotShowCaption = QStringLiteral("Do not show this message again");
inline const QString kTitle = QStringLiteral("How to record on this computer");
inline const QString kKeysHeading = QStringLiteral("Keyboard");

// The help text, a paragraph a line.
inline QStringList helpParagraphs() {
    return {
        QStringLiteral("The Record button saves what you hear as an MP3 file. What it hears is "
                       "set by the box \"Record only this player's sound\" in the settings panel:"),
        QStringLiteral("Ticked (the default): only this player's own sound, taken before the "
                       "system volume. The player's own volume slider applies; other programs "
                       "and system sounds are not recorded."),
        QStringLiteral("Unticked: whatever the sound card plays, taken from the monitor of the "
                       "default output. Other programs' sound is recorded too."),
        QStringLiteral("To record from another source, open the desktop's volume control "
                       "(pavucontrol), go to its Recording tab while a recording runs, and "
                       "choose the source for Zorvita there."),
    };
}

// A key of the main window (or of this window) and what it does. The README shows the same table.
struct KeyHelp {
    QString keys;
    QString action;
};

inline QList<KeyHelp> keyboardHelp() {
    return {
        {QStringLiteral("Space"), QStringLiteral("Play or stop the station")},
        {QStringLiteral("Enter"), QStringLiteral("In the station list: play it")},
        {QStringLiteral("Ctrl+R"), QStringLiteral("Record or stop recording")},
        {QStringLiteral("Ctrl+F"), QStringLiteral("Find Stations")},
        {QStringLiteral("Ctrl+,"), QStringLiteral("Settings")},
        {QStringLiteral("Ctrl+M"), QStringLiteral("Minimise")},
        {QStringLiteral("Ctrl+Q"), QStringLiteral("Close")},
        {QStringLiteral("F1"), QStringLiteral("Open the help window")},
        {QStringLiteral("Menu, Shift+F10"), QStringLiteral("The main menu")},
        {QStringLiteral("Tab, Shift+Tab"), QStringLiteral("Next or previous control")},
        {QStringLiteral("Space, Enter"), QStringLiteral("Press the focused button")},
        {QStringLiteral("Esc"), QStringLiteral("Close the help window")},
    };
}

// The whole text of the window, for screen readers: the help, then the keys a line each.
inline QString helpText() {
    QStringList lines = helpParagraphs();
    lines << kKeysHeading + QLatin1Char(':');
    for (const KeyHelp& k : keyboardHelp()) {
        lines << k.keys + QStringLiteral(": ") + k.action;
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace app::help
