#pragma once
// What q5 and the updater do first, alike: their command line and Qt's own Chinese texts.

#include <QStringList>

class QCoreApplication;
class QTranslator;

namespace q5::base {

// --help or -h among the arguments (before the QApplication exists: it needs no display).
bool AsksForHelp(int argc, char** argv);

// The arguments left once Qt has taken its own (-platform, -display, -style ...) and what follows
// --webEngineArgs (the browser engine's): each is refused. argv as QApplication left it.
QStringList UnknownArguments(int argc, char** argv);

// The usage on stdout for --help (the caller exits 0), or on stderr after the refused arguments
// (the caller exits 2).
void PrintUsage(const char* usage);
void RefuseArguments(const char* program, const QStringList& unknown, const char* usage);

// Unless the user set them, Qt's and the browser engine's own chatter stays off the log (the
// engine's start-up dump, the platform plugin's warnings, Chromium's messages below fatal):
// QT_LOGGING_RULES and a --log-level in QTWEBENGINE_CHROMIUM_FLAGS, when set, still rule.
void QuietDefaultLogs();

// Installs Qt's own Chinese texts (standard buttons 确定/取消), owned by app; nullptr when they are
// not installed on this machine (said on stderr).
QTranslator* InstallQtTranslation(QCoreApplication& app);

}  // namespace q5::base
