/*
 * Looks through the command line for --version/-v and --help/-h and gives the text to print. The
 * values of --box and --window are skipped, so a value is never taken for an option.
 */
#include "InformationOptions.h"

QString InformationOptions::answer(const QStringList &arguments, const QString &version)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == "--box" || argument == "--window") {
            // For example, "--window -h" takes "-h" as the window's name, so no help is shown.
            ++i; // its value is an address or a window's name, never an option
            continue;
        }
        // The first match returns at once: "-v -h" gives the version text.
        if (argument == "--version" || argument == "-v")
            return versionText(version);
        if (argument == "--help" || argument == "-h")
            return helpText();
    }
    return {};
}

QString InformationOptions::versionText(const QString &version)
{
    // The program's name, a space, the given version and a newline.
    return "dezavuzavazizirer " + version + '\n';
}

QString InformationOptions::helpText()
{
    // The usage lines name the same options that answer() skips or answers.
    return QStringLiteral(
            "Usage: dezavuzavazizirer [--box HOST[:PORT]] [--window NAME]\n"
            "Operates an amateur-radio transceiver from a distance through its remote box.\n"
            "\n"
            "  --box HOST[:PORT]  use this remote box; the address and control port are kept\n"
            "                     in the settings (HOST may be [IPv6])\n"
            "  --window NAME      show a window at start: settings, remote (the remote box\n"
            "                     settings), cw or about\n"
            "  -h, --help         show this help and exit\n"
            "  -v, --version      show the version and exit\n"
            "\n"
            "Qt's own options, such as -platform NAME, apply as well: -platform offscreen runs it\n"
            "without a display (over ssh, as a service).\n"
            "LOG_LEVEL=10000 in the environment writes a debug log to dezavuzavazizirer.log in the\n"
            "working directory (20000 info, 0 trace).\n"
            "The simulated remote box, remote-box-sim, lets you try the program without a radio.\n");
}
