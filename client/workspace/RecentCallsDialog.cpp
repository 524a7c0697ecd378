/*
 * Loads and saves one agent's recent calls as a JSON file, and shows a list of calls from which a
 * row can be picked. OpenFor() sets the path the other store methods depend on; while it is empty
 * they touch memory only. A file that reads back damaged is copied aside before a later Save() can
 * replace it. The dialog works on its own copy of the entries and hands back one number.
 */
#include "client/workspace/RecentCallsDialog.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "client/platform/AgentFiles.h"
#include "client/platform/SaveFile.h"

namespace q5::workspace {

namespace {

const char* const kFileName = "recent-calls.json";
const QLatin1String kDamagedSuffix(".damaged");
// A list of 50 entries takes a few KiB; this is room enough to step over a runaway entry and keep
// the ones after it.
constexpr qint64 kFileBytes = 16 * 1024 * 1024;

// Keeps the damaged file beside the list, once: the first damaged copy stays until the list is
// cleared.
void KeepDamaged(const QString& path, int kept) {
    const QString copy = path + kDamagedSuffix;
    QString where;
    // QFile::copy() would not overwrite an existing copy either; the check tells this case from a
    // failed copy, so the log names the right one.
    if (QFile::exists(copy)) {
        where = QStringLiteral("an earlier damaged copy stays in ") + copy;
    } else if (QFile::copy(path, copy)) {
        base::MakePrivate(QFile::encodeName(copy).toStdString());
        where = QStringLiteral("the file is kept as ") + copy;
    } else {
        where = QStringLiteral("it could not be kept as ") + copy;
    }
    qWarning("q5: %s is damaged: %d entries read, the rest left out; %s", qPrintable(path), kept,
             qPrintable(where));
}

}  // namespace

void RecentCallsStore::OpenFor(const QString& account) {
    // The same account again keeps the list in memory, which may hold calls not yet written. With
    // no path the list starts afresh each time.
    if (account == account_ && !path_.isEmpty()) {
        return;
    }
    account_ = account;
    // The previous list is dropped, not written, so its Save() has to come before the switch.
    calls_.Clear();
    path_ = account.isEmpty() ? QString() : AgentFile(account, QString::fromLatin1(kFileName));
    if (path_.isEmpty()) {
        return;
    }
    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly)) {
        return;
    }
    const RecentCalls::ReadBack stored = RecentCalls::FromJson(f.read(kFileBytes));
    calls_.Load(stored.calls);
    if (stored.damaged) {
        KeepDamaged(path_, static_cast<int>(stored.calls.size()));
    }
}

void RecentCallsStore::Save() const {
    QString error;
    // Whole numbers of whom the agent called: the agent's alone in either layout.
    if (!path_.isEmpty() && !SaveFile(path_, calls_.ToJson(), base::Privacy::OwnerOnly, &error)) {
        qWarning("q5: the recent calls could not be written to %s: %s", qPrintable(path_), qPrintable(error));
    }
}

void RecentCallsStore::Clear() {
    calls_.Clear();
    if (!path_.isEmpty()) {
        QFile::remove(path_);
        // The copy holds numbers too; with it gone, KeepDamaged() can keep a new one.
        QFile::remove(path_ + kDamagedSuffix);
    }
}

RecentCallsDialog::RecentCallsDialog(const RecentCalls& calls, std::function<QString(const QString&)> mask,
                                     QWidget* parent)
    : QDialog(parent), calls_(calls.calls()) {
    setObjectName(QStringLiteral("RecentCalls"));
    setWindowTitle(QStringLiteral("最近通话"));
    auto* layout = new QVBoxLayout(this);
    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("RecentCallsList"));
    list_->setAccessibleName(QStringLiteral("最近通话"));
    list_->setAccessibleDescription(QStringLiteral("双击或按回车键回拨"));
    list_->setRootIsDecorated(false);
    list_->setHeaderLabels(RecentCallHeaders());
    // Rows follow the order of calls_, so a row's index is also the entry's index; sorting the
    // widget would break OpenRow().
    for (const RecentCall& c : calls_) {
        list_->addTopLevelItem(new QTreeWidgetItem(RecentCallColumns(c, mask)));
    }
    list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    if (!calls_.isEmpty()) {
        list_->setCurrentItem(list_->topLevelItem(0));
    }
    // Enter on a row and a double-click both open it (itemActivated).
    connect(list_, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { OpenRow(list_->indexOfTopLevelItem(item)); });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(list_);
    layout->addWidget(buttons);
    resize(560, 380);
}

void RecentCallsDialog::OpenRow(int row) {
    if (row < 0 || row >= calls_.size()) {
        return;
    }
    // Set before accept(), so whoever acts on the accepted signal already finds the number, in
    // full and not masked.
    chosen_ = calls_.at(row).number;
    accept();
}

}  // namespace q5::workspace
