/*
 * Replaces the process's Qt message handler while a guard lives and restores the previous one when
 * it goes. The constructor, the destructor and handle share one Watch under a mutex: the previous
 * handler, the exit code, the requested platform and the display messages seen so far. handle
 * passes every message on to the previous handler and collects non-fatal "qt.qpa" messages. On a
 * fatal message it writes the explanation to standard error and ends the process at once.
 */
#include "DisplayGuard.h"

#include <QMutex>
#include <QMutexLocker>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Watch
{
    QtMessageHandler previous = nullptr;
    int exitCode = 1;
    QString platform;
    // The collected display messages, each as "category: message".
    QStringList said;
};

// QBasicMutex can live at namespace scope with no dynamic initialisation.
QBasicMutex watchMutex;
Watch *watch = nullptr;

// The toolkit's display messages come under "qt.qpa" and its sub-categories.
bool isDisplayMessage(const QMessageLogContext &context)
{
    // Comparing six characters matches "qt.qpa" and every sub-category under it, such as
    // "qt.qpa.xcb".
    return context.category && std::strncmp(context.category, "qt.qpa", 6) == 0;
}

bool isDefaultOrX11(const QString &platform)
{
    // An empty name is the toolkit's default, worded like X11 in the explanation.
    return platform.isEmpty() || platform.startsWith(QLatin1String("xcb"));
}

} // namespace

DisplayGuard::DisplayGuard(int exitCode, const QString &platform)
{
    QMutexLocker lock(&watchMutex);
    watch = new Watch{nullptr, exitCode, platform, {}};
    // Done under the lock, so a message handled meanwhile waits until previous is set.
    watch->previous = qInstallMessageHandler(&DisplayGuard::handle);
}

DisplayGuard::~DisplayGuard()
{
    QMutexLocker lock(&watchMutex);
    // Done under the lock, so no handler call can read the Watch while it is freed.
    qInstallMessageHandler(watch->previous);
    delete watch;
    watch = nullptr;
}

QString DisplayGuard::requestedPlatform(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        // Only the two-word form is matched; anything else falls back to QT_QPA_PLATFORM.
        if ((argument == QLatin1String("-platform") || argument == QLatin1String("--platform"))
            && i + 1 < argc)
            return QString::fromLocal8Bit(argv[i + 1]);
    }
    return qEnvironmentVariable("QT_QPA_PLATFORM");
}

QString DisplayGuard::explanation(const QString &platform, const QString &display,
                                  const QStringList &toolkitSaid)
{
    QString missing;
    // For an empty platform with DISPLAY=":0", this gives "the display DISPLAY=:0 cannot be
    // reached".
    if (!isDefaultOrX11(platform))
        missing = QStringLiteral("the display platform \"%1\" could not start").arg(platform);
    else if (display.isEmpty())
        missing = QStringLiteral("there is no display to show it on (DISPLAY is not set)");
    else
        missing = QStringLiteral("the display DISPLAY=%1 cannot be reached").arg(display);

    QString text = QStringLiteral("dezavuzavazizirer: cannot show the panel: %1.\n").arg(missing);
    for (const QString &line : toolkitSaid)
        text += QStringLiteral("The toolkit says: %1\n").arg(line);
    text += QStringLiteral(
            "To run it without a display (over ssh, as a service), start it with "
            "\"-platform offscreen\"\nor with QT_QPA_PLATFORM=offscreen in its environment.\n");
    return text;
}

void DisplayGuard::handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QMutexLocker lock(&watchMutex);
    if (!watch)
        return;
    // The log first, without the lock: whatever it does may not wait for this handler.
    const QtMessageHandler previous = watch->previous;
    lock.unlock();
    if (previous)
        previous(type, context, message);
    lock.relock();
    // The guard may have been destroyed while the lock was released.
    if (!watch)
        return;
    if (type != QtFatalMsg) {
        if (isDisplayMessage(context))
            watch->said.append(QString::fromUtf8(context.category) + ": " + message.trimmed());
        return;
    }
    // The toolkit gives up. Its own advice (reinstalling) does not help here: say what does.
    QStringList said = watch->said;
    // When no display message was collected, the first line of the fatal message stands in its
    // place.
    if (said.isEmpty())
        said.append(message.section(QLatin1Char('\n'), 0, 0));
    const QString text = explanation(watch->platform, qEnvironmentVariable("DISPLAY"), said);
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    // Nothing else may run now: the toolkit is half made, and other threads still work.
    std::_Exit(watch->exitCode);
}
