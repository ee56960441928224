#pragma once

// What Qt itself says on the terminal. Qt's libraries warn about things that
// are no concern of the user and that the program cannot change: a session
// without a runtime folder, a machine without a sound server (playback is
// then silent, as intended), a platform plugin's limits. Such warnings are
// dropped; everything else reaches stderr as Qt writes it: every critical and
// fatal message, and the program's own warnings.
//
// Install once, at the very start of main, before the application object.

#include <QByteArray>
#include <QLatin1StringView>
#include <QRegularExpression>
#include <QString>
#include <QtGlobal>

#include <cstdio>

namespace app {

// Whether a message is one of Qt's own warnings: a message of a "qt.*"
// logging category, or of the default category in Qt's own wording ("QClass:
// ...", "QClass::member: ...", and the few that name no class).
inline bool IsQtInternalWarning(QtMsgType type, const char *category, const QString &text)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        return false;
    if (category && QLatin1StringView(category).startsWith(QLatin1StringView("qt.")))
        return true;
    static const QRegularExpression qtClass(QStringLiteral("^Q[A-Z][A-Za-z0-9]*(::[A-Za-z0-9_]+)?(\\(\\))?:"));
    if (qtClass.match(text).hasMatch())
        return true;
    for (const char *wording : {"Broken filename passed to function", "PulseAudioService:", "This plugin does not support"})
        if (text.startsWith(QLatin1StringView(wording)))
            return true;
    return false;
}

inline void InstallQtMessageFilter()
{
    static QtMessageHandler qtHandler = nullptr;
    qtHandler = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
        if (IsQtInternalWarning(type, context.category, text))
            return;
        if (qtHandler)
            qtHandler(type, context, text);
        else
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    });
}

} // namespace app
