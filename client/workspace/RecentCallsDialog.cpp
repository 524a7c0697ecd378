/*
 * Keeps the call history in a file per account and shows it in a dialog for calling back. OpenFor
 * picks the account's file and fills the list from it; Save and Clear then act on that path, and
 * with no path they touch memory only. The dialog works on its own copy of the entries and hands
 * back the full number of the row the agent opened.
 */
#include "client/workspace/RecentCallsDialog.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QHeaderView>
#include <QSaveFile>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "client/platform/AgentFiles.h"

namespace q5::workspace {

namespace {
const char* const kFileName = "recent-calls.json";
}

void RecentCallsStore::OpenFor(const QString& account) {
    // Opening the same account again keeps the list and any open call. Without a path this
    // shortcut does not apply, so the list is emptied each time.
    if (account == account_ && !path_.isEmpty()) {
        return;
    }
    account_ = account;
    // Must come before the early return and the read: a new account with no file yet would
    // otherwise start with the previous account's calls.
    calls_.Clear();
    path_ = account.isEmpty() ? QString() : AgentFile(account, QString::fromLatin1(kFileName));
    if (path_.isEmpty()) {
        return;
    }
    QFile f(path_);
    if (f.open(QIODevice::ReadOnly)) {
        calls_.Load(RecentCalls::FromJson(f.readAll()));
    }
}

void RecentCallsStore::Save() const {
    if (path_.isEmpty()) {
        return;
    }
    QSaveFile f(path_);
    // QSaveFile writes to a temporary file and commit() puts it in place, so a failed write leaves
    // the earlier file whole. The entries stay in memory either way.
    if (!f.open(QIODevice::WriteOnly) || f.write(calls_.ToJson()) < 0 || !f.commit()) {
        qWarning("q5: the recent calls could not be written to %s", qPrintable(path_));
    }
}

void RecentCallsStore::Clear() {
    calls_.Clear();
    if (!path_.isEmpty()) {
        QFile::remove(path_);
    }
}

// Rows are matched to calls_ by index, so the copy keeps them in step when a call ends while the
// dialog is open. The mask is used while the rows are built and is not kept.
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
    for (const RecentCall& c : calls_) {
        list_->addTopLevelItem(new QTreeWidgetItem(RecentCallColumns(c, mask)));
    }
    list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // A current row lets Enter open the newest call without a selection first.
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
    // Taken from the entry, not the row's text, because the row shows the masked number, which
    // cannot be dialled.
    chosen_ = calls_.at(row).number;
    accept();
}

}  // namespace q5::workspace
