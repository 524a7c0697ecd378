#include "client/platform/QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace q5 {

QTranslator* InstallQtTranslation(QCoreApplication& app) {
    // The standard buttons of Qt's own dialogs read 确定/取消, like the rest of the workstation.
    auto* qt = new QTranslator(&app);
    if (!qt->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(qt)) {
        delete qt;
        qWarning("Qt's Chinese translation (qtbase_zh_CN) not found: standard buttons stay in English");
        return nullptr;
    }
    return qt;
}

}  // namespace q5
