#pragma once
// The recent-calls list as the agent sees it, and its file in the agent's own folder.

#include <QDialog>
#include <QString>
#include <functional>

#include "client/workspace/RecentCalls.h"

class QTreeWidget;

namespace q5::workspace {

// The list kept in one file per agent: loaded at sign-in, written after every call. Holds numbers
// and times only.
class RecentCallsStore {
  public:
    // An empty account keeps the list in memory only (nobody signed in).
    void OpenFor(const QString& account);
    RecentCalls& calls() { return calls_; }
    const RecentCalls& calls() const { return calls_; }
    void Save() const;
    void Clear();
    QString path() const { return path_; }

  private:
    RecentCalls calls_;
    QString account_;
    QString path_;
};

// Opening a row (double-click or Enter) accepts the dialog with that row's number.
class RecentCallsDialog : public QDialog {
    Q_OBJECT
  public:
    RecentCallsDialog(const RecentCalls& calls, std::function<QString(const QString&)> mask,
                      QWidget* parent = nullptr);

    QTreeWidget* list() const { return list_; }
    // The number of the opened row, once the dialog was accepted.
    QString chosenNumber() const { return chosen_; }

  private:
    void OpenRow(int row);

    QTreeWidget* list_ = nullptr;
    QList<RecentCall> calls_;
    QString chosen_;
};

}  // namespace q5::workspace
