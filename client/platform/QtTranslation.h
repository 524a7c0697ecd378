#pragma once
// Qt's own Chinese texts, for q5 and the updater alike.

class QCoreApplication;
class QTranslator;

namespace q5 {

// Installs Qt's own Chinese texts (standard buttons 确定/取消), owned by app; nullptr when they are
// not installed on this machine (said on stderr).
QTranslator* InstallQtTranslation(QCoreApplication& app);

}  // namespace q5
