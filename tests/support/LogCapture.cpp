/*
 * Puts Collect in the chain of Qt message handlers for the lifetime of a LogCapture. Lines go into
 * g_lines under g_mutex.
 */
#include "tests/support/LogCapture.h"

#include <mutex>

namespace q5::test {

namespace {
// Qt has one message handler for the process: one capture at a time.
std::mutex g_mutex;
QStringList* g_lines = nullptr;
QtMessageHandler g_previous = nullptr;

void Collect(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    {
        std::lock_guard lock(g_mutex);
        // A message already under way on another thread can get here after the destructor has
        // cleared g_lines; it is then only forwarded.
        if (g_lines)
            g_lines->append(text);
    }
    if (g_previous)
        g_previous(type, context, text);
}
}  // namespace

LogCapture::LogCapture() {
    std::lock_guard lock(g_mutex);
    g_lines = new QStringList;
    g_previous = qInstallMessageHandler(Collect);
}

LogCapture::~LogCapture() {
    // Unhooked before the list is deleted, so new messages stop arriving first.
    qInstallMessageHandler(g_previous);
    std::lock_guard lock(g_mutex);
    delete g_lines;
    g_lines = nullptr;
}

QStringList LogCapture::Lines() const {
    std::lock_guard lock(g_mutex);
    // Returns a copy, so LineContaining can search it without holding the lock.
    return *g_lines;
}

QString LogCapture::LineContaining(const QString& part) const {
    for (const QString& line : Lines())
        if (line.contains(part))
            return line;
    return {};
}

}  // namespace q5::test
