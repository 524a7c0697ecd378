#pragma once
// Desktop notifications through the freedesktop notification service on the session bus. Sending
// never waits for the service: a desktop without one simply shows nothing.

#include <QString>

namespace q5 {

// summary and body are plain text: neither is ever read as markup.
void NotifyDesktop(const QString& summary, const QString& body);

}  // namespace q5
