#include "client/session/frmSetup.h"

#include <QFile>

#include "client/platform/Clock.h"
#include "client/platform/NormalWindowState.h"
#include "client/platform/ProgramFolder.h"
#include "client/platform/SaveFile.h"
#include "client/platform/Services.h"
#include "client/session/MainWindowLink.h"
#include "client/session/SubMain.h"

using namespace q5;

namespace q5 {
bool WriteLockIni(int minutes) {
    const QString path = SettingsFileToWrite(kLockFile);
    if (minutes == 0)
        return !QFile::exists(path) || QFile::remove(path);
    return SaveFile(path, QByteArray::number(minutes) + "\r\n", base::AgentFilesPrivacy());
}
}  // namespace q5

frmSetup::frmSetup(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    KeepInNormalState(this);
    setWindowTitle(QStringLiteral("锁屏时间设置"));
    setFixedSize(300, 230);
    QRadioButton** options[] = {&Option1, &Option2, &Option3, &Option4, &Option5};
    const char* captions[] = {"10分钟不操作锁屏", "20分钟不操作锁屏", "30分钟不操作锁屏", "60分钟不操作锁屏",
                              "不锁屏"};
    for (int i = 0; i < 5; ++i) {
        *options[i] = new QRadioButton(QString::fromUtf8(captions[i]), this);
        (*options[i])->setGeometry(60, 15 + 30 * i, 200, 24);
    }
    Command1 = new QPushButton(QStringLiteral("保  存"), this);
    Command1->setGeometry(50, 180, 90, 30);
    Command1->setDefault(true);
    Command2 = new QPushButton(QStringLiteral("取 消"), this);
    Command2->setGeometry(160, 180, 90, 30);
    Command2->setAutoDefault(false);
    connect(Command1, &QPushButton::clicked, this, &frmSetup::Save);
    connect(Command2, &QPushButton::clicked, this, &QDialog::reject);  // Esc as well

    MainWindowLink* main = LoadedMainWindow();
    const short current = main ? main->lockInt : 0;
    if (main)
        main->isRefresh = false;
    switch (current) {
        case 10:
            Option1->setChecked(true);
            break;
        case 20:
            Option2->setChecked(true);
            break;
        case 30:
            Option3->setChecked(true);
            break;
        case 60:
            Option4->setChecked(true);
            break;
        default:
            Option5->setChecked(true);
            break;
    }
}

void frmSetup::Save() {
    const QRadioButton* options[] = {Option1, Option2, Option3, Option4, Option5};
    const int periods[] = {10, 20, 30, 60, 0};
    int period = 0;
    for (int i = 0; i < 5; ++i)
        if (options[i]->isChecked())
            period = periods[i];
    WriteLockIni(period);  // a file that cannot be written or deleted is skipped
    // Stores the time of saving with the new period, so that the two belong together. Without a
    // main window just the file changes.
    if (MainWindowLink* main = LoadedMainWindow()) {
        main->lasttime = services().clock->Now();
        main->lockInt = static_cast<short>(period);
    }
    accept();
}
