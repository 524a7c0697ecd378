#pragma once
// Collects the program's log lines (qWarning and the others, from any thread) while it lives, and
// still lets them through to the handler before it.

#include <QString>
#include <QStringList>

namespace q5::test {

class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList Lines() const;
    // The first line that holds part, or empty text.
    QString LineContaining(const QString& part) const;
    bool Contains(const QString& part) const { return !LineContaining(part).isNull(); }
};

}  // namespace q5::test
