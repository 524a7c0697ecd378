/*
 * Gathers logs, settings files and text summaries in one folder under a temporary directory, then
 * has tar pack that folder. WriteDiagnosticsArchive drives it: every member goes through Staging,
 * whose Add scrubs the bytes before they reach the disk, and a failed write ends the staging and
 * prevents the packing. The registry and version summaries both rest on FindControl, so they
 * describe the control by the same lookup. The archive path itself is written last, by SaveFile,
 * once tar has ended with success.
 */
#include "client/workspace/DiagnosticsBundle.h"

#include <algorithm>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include "base/settings/IniFile.h"
#include "client/platform/ProgramFolder.h"
#include "client/platform/SaveFile.h"
#include "client/platform/TelvaneIds.h"
#include "component/Guid.h"
#include "component/Registry.h"

namespace q5::workspace {

namespace {

constexpr int kLogDays = 7;
// The keys of section q5 that SettingsKeysSummary tells of; a key missing from this list does not
// show up in the summary at all.
const char* const kSettingsKeys[] = {"RequestKey",       "TelKey",        "MakerSiteUrl", "MakerName",
                                     "MakerTel",         "HttpTimeoutMs", "CaFile",       "LockMinuteSeconds",
                                     "RendererMemoryMB", "SwitchAnswerMs"};
// Writes members below root_ and remembers the names of those written. The scrubber is held by
// reference and must outlive this object.
class Staging {
  public:
    Staging(QString root, const SecretScrubber& scrubber) : root_(std::move(root)), scrubber_(scrubber) {}

    // A member may contain folders: for Log2/a.log the folder Log2 is made first, since opening a
    // file does not create its folder. A short write counts as a failure, and the name joins
    // members_ only after the write.
    bool Add(const QString& member, const QByteArray& content) {
        const QByteArray scrubbed = scrubber_.Scrub(content);
        const QString path = root_ + QLatin1Char('/') + member;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(scrubbed) != scrubbed.size()) {
            return false;
        }
        members_ << member;
        return true;
    }

    // A source that cannot be opened does not fail the archive. It leaves a short note instead,
    // such as config.ini.missing, so the reader sees that the file was looked for. False comes
    // only from Add, when the staging folder cannot be written.
    bool AddFile(const QString& member, const QString& source) {
        QFile f(source);
        if (!f.open(QIODevice::ReadOnly)) {
            return Add(member + QStringLiteral(".missing"), QByteArrayLiteral("no such file\n"));
        }
        return Add(member, f.readAll());
    }

    const QStringList& members() const { return members_; }

  private:
    QString root_;
    const SecretScrubber& scrubber_;
    QStringList members_;
};

// Logs are named by their day (telvaneYYYYMMDD.log, sockerrYYYYMMDD.log); others go by their time.
bool IsRecentLog(const QFileInfo& file, const QDateTime& now) {
    static const QRegularExpression day(QStringLiteral("(\\d{8})\\.log$"));
    // Today is one of the seven days, hence the minus one: on the 10th the first day kept is the
    // 4th.
    const QDate first = now.date().addDays(-(kLogDays - 1));
    const auto m = day.match(file.fileName());
    // Eight digits that form no calendar date, such as a month 13, give an invalid QDate; the file
    // then goes by its modification time, like one without digits.
    const QDate date = m.hasMatch() ? QDate::fromString(m.captured(1), QStringLiteral("yyyyMMdd")) : QDate();
    return date.isValid() ? date >= first : file.lastModified().date() >= first;
}

// The control's registration as activation finds it: the agent's own file over the machine's (a
// packaged desk has it in the machine's alone).
struct ControlRegistration {
    bool found = false;
    com::ClassRegistration entry;
    com::TypeLibRegistration lib;
    bool libFound = false;
    std::string foundIn;
};

// The type library is looked up by the id in the class entry, so it is asked for only once the
// class is found. Read entry only while found is true, and lib only while libFound is.
ControlRegistration FindControl() {
    ControlRegistration r;
    const com::LayeredClassRegistry registry;
    const auto clsid = com::ParseGuid(q5::telvane::kClassId);
    r.found = clsid && registry.FindClass(*clsid, &r.entry) == com::S_OK;
    r.foundIn = registry.FoundIn();
    r.libFound = r.found && registry.FindTypeLib(r.entry.typeLib, &r.lib) == com::S_OK;
    return r;
}

QString VersionsSummary(const DiagnosticsInput& in) {
    QString out;
    QTextStream s(&out);
    const ControlRegistration r = FindControl();
    // qVersion names the Qt library loaded at run time, QT_VERSION_STR the one compiled against;
    // the two can differ.
    s << "q5: " << in.programVersion << "\n"
      << "Telvane: " << (r.found ? QString::fromStdString(r.entry.version) : QStringLiteral("not registered"))
      << "\n"
      << "OS: " << QSysInfo::prettyProductName() << " (" << QSysInfo::kernelType() << ' '
      << QSysInfo::kernelVersion() << ", " << QSysInfo::currentCpuArchitecture() << ")\n"
      << "Qt: " << qVersion() << " (built with " << QT_VERSION_STR << ")\n"
      << "written: " << in.now.toString(Qt::ISODate) << "\n";
    return out;
}

// tar writes to its standard output, which QProcess collects in memory, so archivePath is not
// touched before tar has succeeded. With -C the paths inside the archive start at rootName, not at
// the temporary folder.
bool Pack(const QString& stagingParent, const QString& rootName, const QString& archivePath, QString* error) {
    QProcess tar;
    // An argument list, never a command line: no name can turn into an option or a command.
    tar.start(QStringLiteral("tar"), {QStringLiteral("-czf"), QStringLiteral("-"), QStringLiteral("-C"),
                                      stagingParent, QStringLiteral("--"), rootName});
    // There is no time limit: the call blocks until tar exits. If tar cannot be started its error
    // output is empty, and errorString supplies the reason.
    if (!tar.waitForStarted() || !tar.waitForFinished(-1) || tar.exitStatus() != QProcess::NormalExit ||
        tar.exitCode() != 0) {
        *error = QStringLiteral("tar: ") + QString::fromLocal8Bit(tar.readAllStandardError()).trimmed() +
                 tar.errorString();
        return false;
    }
    return SaveFile(archivePath, tar.readAllStandardOutput(), base::Privacy::OwnerOnly, error);
}

}  // namespace

QString RegistrySummary() {
    QString out;
    QTextStream s(&out);
    const ControlRegistration r = FindControl();
    // Without a registration the summary lists the agent's registry path and the machine's, to
    // show where one could have been.
    if (!r.found) {
        s << "registry: " << QString::fromStdString(com::ClassRegistry::DefaultPath());
        for (const std::string& machine : com::ClassRegistry::SystemPaths())
            s << ", " << QString::fromStdString(machine);
        s << "\nCLSID\\" << q5::telvane::kClassId << ": not registered\n";
        return out;
    }
    s << "registry: " << QString::fromStdString(r.foundIn) << "\n"
      << "[CLSID\\" << q5::telvane::kClassId << "]\n"
      << "InprocServer32=" << QString::fromStdString(r.entry.modulePath) << "\n"
      << "ProgID=" << QString::fromStdString(r.entry.progId) << "\n"
      << "TypeName=" << QString::fromStdString(r.entry.typeName) << "\n"
      << "ThreadingModel=" << QString::fromStdString(r.entry.threadingModel) << "\n"
      << "Version=" << QString::fromStdString(r.entry.version) << "\n"
      << "TypeLib=" << QString::fromStdString(com::FormatGuid(r.entry.typeLib)) << "\n";
    if (r.libFound) {
        s << "[TypeLib\\" << QString::fromStdString(com::FormatGuid(r.lib.libid)) << "]\n"
          << "Version=" << QString::fromStdString(r.lib.version) << "\n"
          << "Name=" << QString::fromStdString(r.lib.name) << "\n"
          << "Module=" << QString::fromStdString(r.lib.modulePath) << "\n";
    }
    return out;
}

QString SettingsKeysSummary(const QStringList& q5IniLayers) {
    // The note about a missing q5.ini is only a heading; the keys are still listed below it.
    const bool none = std::none_of(q5IniLayers.begin(), q5IniLayers.end(),
                                   [](const QString& layer) { return QFileInfo::exists(layer); });
    const q5::base::SettingsFile ini = q5::base::SettingsFile::Read(LocalPaths(q5IniLayers));
    QString out = none ? QStringLiteral("(no q5.ini)\n") : QString();
    for (const char* key : kSettingsKeys) {
        const bool set = ini.Value("q5", key).has_value();
        out += QLatin1String(key) + (set ? QStringLiteral(": set\n") : QStringLiteral(": not set\n"));
    }
    return out;
}

QString FolderChecksums(const QString& folder) {
    QStringList lines;
    const QDir base(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        QCryptographicHash sha(QCryptographicHash::Sha256);
        // A file that cannot be opened, or not read to its end, is listed as unreadable; it is
        // neither dropped nor given the checksum of a part.
        const bool read = f.open(QIODevice::ReadOnly) && sha.addData(&f);
        // The path is filled in last because a file name may itself contain something like %1,
        // which a later arg would replace.
        lines << QStringLiteral("%1 %2  %3")
                     .arg(f.size())
                     .arg(read ? QString::fromLatin1(sha.result().toHex()) : QStringLiteral("unreadable"))
                     .arg(base.relativeFilePath(path));
    }
    lines.sort();
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// settingsLayers is called without a check and must be set. logFolder needs its trailing slash
// because Log2 and Log3 are appended to it directly.
DiagnosticsResult WriteDiagnosticsArchive(const DiagnosticsInput& in, const QString& archivePath) {
    DiagnosticsResult result;
    // Removes itself and the staged copies when the function returns, on the failure paths too.
    QTemporaryDir temp;
    if (!temp.isValid()) {
        result.error = temp.errorString();
        return result;
    }
    const QString rootName =
        QStringLiteral("q5-diagnostics-") + in.now.toString(QStringLiteral("yyyyMMdd-hhmmss"));
    // Declared before staging, which keeps a reference to it when the input brings no scrubber.
    const SecretScrubber nothingKnown;
    Staging staging(temp.path() + QLatin1Char('/') + rootName, in.scrubber ? *in.scrubber : nothingKnown);
    bool ok = true;
    for (const char* logs : {"Log2", "Log3"}) {
        const QDir dir(in.logFolder + QLatin1String(logs));
        for (const QFileInfo& file : dir.entryInfoList(QDir::Files, QDir::Name)) {
            if (IsRecentLog(file, in.now)) {
                ok = ok && staging.AddFile(QLatin1String(logs) + QLatin1Char('/') + file.fileName(),
                                           file.absoluteFilePath());
            }
        }
    }
    for (const char* name : {"config.ini", "pbxtype.ini", "lock.ini"}) {
        // The agent's own layer under its name, the administrator's below it in a folder.
        const QStringList layers = in.settingsLayers(name);
        for (qsizetype i = 0; i < layers.size(); ++i) {
            // With two layers, index 0 becomes administrator/config.ini and index 1 config.ini; a
            // single layer goes to the top. Under one shared name the second would overwrite the
            // first.
            const QString folder = i + 1 < layers.size() ? QStringLiteral("administrator/") : QString();
            ok = ok && staging.AddFile(folder + QLatin1String(name), layers[i]);
        }
    }
    ok = ok && staging.Add(QStringLiteral("q5.ini-keys.txt"),
                           SettingsKeysSummary(in.settingsLayers("q5.ini")).toUtf8());
    ok = ok && staging.Add(QStringLiteral("registry.txt"), RegistrySummary().toUtf8());
    ok = ok && staging.Add(QStringLiteral("versions.txt"), VersionsSummary(in).toUtf8());
    ok = ok && staging.Add(QStringLiteral("files.txt"), FolderChecksums(in.programFolder).toUtf8());
    if (!ok) {
        result.error = QStringLiteral("诊断信息无法写入临时文件夹");
        return result;
    }
    if (!Pack(temp.path(), rootName, archivePath, &result.error)) {
        return result;
    }
    // Filled only after the packing, so a failed result lists no members.
    for (const QString& m : staging.members()) {
        result.members << rootName + QLatin1Char('/') + m;
    }
    result.ok = true;
    return result;
}

}  // namespace q5::workspace
