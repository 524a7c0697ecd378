/*
 * Covers the start of a Qt program: checking its command line, printing usage, quieting default
 * logs and translating Qt's own texts. Ask AsksForHelp before UnknownArguments, which lists --help
 * like any other argument. Both stop at --webEngineArgs, since what follows it is meant for Qt
 * WebEngine.
 */
#include "base/qt/ProgramStart.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QTranslator>
#include <cstdio>
#include <cstring>

namespace q5::base {

bool AsksForHelp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--webEngineArgs") == 0)
            return false;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    }
    return false;
}

QStringList UnknownArguments(int argc, char** argv) {
    QStringList unknown;
    for (int i = 1; i < argc && std::strcmp(argv[i], "--webEngineArgs") != 0; ++i)
        unknown << QString::fromLocal8Bit(argv[i]);
    return unknown;
}

void PrintUsage(const char* usage) {
    std::fputs(usage, stdout);
}

void RefuseArguments(const char* program, const QStringList& unknown, const char* usage) {
    std::fprintf(stderr, "%s: unknown option %s\n%s", program, qPrintable(unknown.join(QLatin1Char(' '))),
                 usage);
}

void QuietDefaultLogs() {
    // Rules set here give way to QT_LOGGING_RULES and QT_LOGGING_CONF.
    QLoggingCategory::setFilterRules(
        QStringLiteral("qt.webenginecontext.info=false\nqt.qpa.*.warning=false\nqt.qpa.*.info=false"));
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // A level already in the variable is kept; otherwise "--foo" becomes "--foo --log-level=3".
    // WebEngine reads the variable as it starts, so this must run earlier.
    if (!flags.contains("--log-level")) {
        flags += flags.isEmpty() ? "--log-level=3" : " --log-level=3";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
}

QTranslator* InstallQtTranslation(QCoreApplication& app) {
    // The standard buttons of Qt's own dialogs read 确定/取消, like the rest of the workstation.
    auto* qt = new QTranslator(&app);
    if (!qt->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(qt)) {
        // The translator is already a child of app; deleting it also detaches it, so app does not
        // free it again.
        delete qt;
        qWarning("Qt's Chinese translation (qtbase_zh_CN) not found: standard buttons stay in English");
        return nullptr;
    }
    return qt;
}

}  // namespace q5::base
