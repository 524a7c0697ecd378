#include "client/platform/BrowserComposition.h"

#include <QCoreApplication>
#include <QQuickWindow>

namespace q5 {

void PrepareBrowserComposition() {
    // The engine wants its contexts shared with the application's when it does use GL.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

}  // namespace q5
