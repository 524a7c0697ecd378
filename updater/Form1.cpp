#include "updater/Form1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QScreen>
#include <QVBoxLayout>

#include "updater/ClientConfig.h"
#include "updater/StagedProgram.h"

namespace upgrade {

namespace {

const QString kNotFound = "没有找到最新的升级文件";
const QString kDone = "自动升级完成!";
const QString kDoneTitle = "恭喜";

// After a download was accepted every failure says the same thing first: the old program is
// still in place and starts again when the window closes. The details of a refused certificate or
// redirect are for the administrator and go to the log only.
struct FailureText {
    ProgramUpdate::Outcome outcome;
    const char* text;
    bool showDetail;
};
constexpr FailureText kFailureTexts[] = {
    {ProgramUpdate::Outcome::CertificateRefused, "服务器证书不被信任", false},
    {ProgramUpdate::Outcome::RedirectedElsewhere, "服务器把升级文件转到了其他服务器，已拒绝下载。", false},
    {ProgramUpdate::Outcome::CannotWrite, "无法写入新的程序文件，原程序未改动。", true},
    {ProgramUpdate::Outcome::Incomplete, "升级文件下载不完整，原程序未改动。", true},
    {ProgramUpdate::Outcome::NotExecutable, "升级文件不是本机可运行的程序，原程序未改动。", true},
    {ProgramUpdate::Outcome::ChecksumMismatch, "升级文件校验值不符，原程序未改动。", true},
    {ProgramUpdate::Outcome::ChecksumMissing, "服务器没有提供升级文件的校验值，原程序未改动。", true},
    {ProgramUpdate::Outcome::ChecksumUnavailable, "无法取得升级文件的校验值，原程序未改动。", true},
    {ProgramUpdate::Outcome::Cancelled, "升级已取消，原程序未改动。", true},
};

const FailureText* failureEntry(ProgramUpdate::Outcome outcome) {
    for (const FailureText& entry : kFailureTexts)
        if (entry.outcome == outcome)
            return &entry;
    return nullptr;
}

QString failureText(ProgramUpdate::Outcome outcome, const QString& detail = {}) {
    const FailureText* entry = failureEntry(outcome);
    if (!entry)
        return {};
    const QString text = QString::fromUtf8(entry->text);
    return entry->showDetail && !detail.isEmpty() ? text + "\n" + detail : text;
}

void warn(QWidget* parent, const QString& text) {
    QMessageBox::warning(parent, QApplication::applicationName(), text);
}

}  // namespace

Form1::Form1(const Form1Setup& setup, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      programFolder_(setup.programFolder),
      starter_(setup.starter),
      update_(setup.programFolder + "q5",
              UpdaterSettings::read(UpdaterSettings::fileIn(setup.programFolder))) {
    exeName = "q5";
    programFile_ = programFolder_ + exeName;
    buildWindow();
    Timer1->setInterval(setup.labelInterval);
    Timer1->start();

    if (setup.ender)
        setup.ender->endClients(programFile_);
    for (const QString& stale : StagedProgram::removeStale(programFile_))
        qInfo("upgrade: removed %s, left by an updater that did not finish", qPrintable(stale));
    QCoreApplication::processEvents();

    const QString configFile = programFolder_ + "config.ini";
    if (QFile::exists(configFile)) {
        const DownloadAddress address = downloadAddress(readServerAddress(configFile), exeName);
        downUrl = address.url;
        configProblem_ = address.error;
        if (!downUrl.isEmpty())
            isRestart = false;
    }

    connect(cmdGET, &QPushButton::clicked, this, &Form1::startDownload);
    connect(Command1, &QPushButton::clicked, this, &Form1::close);
    connect(Timer1, &QTimer::timeout, this, &Form1::refreshLabel);
    connect(&update_, &ProgramUpdate::accepted, this, &Form1::onAccepted);
    connect(&update_, &ProgramUpdate::blockWritten, this, &Form1::onBlockWritten);
    // Queued: the messages open their own event loop, which must not run inside the download's
    // network handlers.
    connect(&update_, &ProgramUpdate::finished, this, &Form1::onFinished, Qt::QueuedConnection);
}

void Form1::buildWindow() {
    setObjectName("Form1");
    setWindowTitle(" Q5自动升级程序");

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setAccessibleName("升级进度");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    Label1 = new QLabel("0K/0K", this);
    Label1->setObjectName("Label1");

    cmdGET = new QPushButton("开始升级", this);
    cmdGET->setObjectName("cmdGET");
    cmdGET->setAccessibleName("开始升级");
    Command1 = new QPushButton("取  消", this);
    Command1->setObjectName("Command1");
    Command1->setAccessibleName("取消");
    // Enter activates the focused button as it does in a dialog; Space does anyway.
    for (QPushButton* button : {cmdGET, Command1}) {
        button->setAutoDefault(true);
        button->setFocusPolicy(Qt::StrongFocus);
    }
    cmdGET->setDefault(true);
    setTabOrder(cmdGET, Command1);

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdGET);
    buttons->addWidget(Command1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ProgressBar1);
    layout->addWidget(Label1);
    layout->addLayout(buttons);

    setFixedSize(360, 120);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    cmdGET->setFocus();
}

void Form1::startDownload() {
    if (downUrl.isEmpty()) {
        if (!configProblem_.isEmpty())
            warn(this, configProblem_);
        return;
    }
    update_.start(QUrl(downUrl));
}

void Form1::refreshLabel() {
    Label1->setText(QString("%1K/%2K").arg(doneBytes / 1024).arg(totalBytes / 1024));
}

void Form1::onAccepted(qint32 total) {
    totalBytes = total;
    doneBytes = 0;
    ProgressBar1->setRange(0, std::max(total, 1));
    ProgressBar1->setValue(0);
    isRestart = true;
}

void Form1::onBlockWritten(qint32 done) {
    doneBytes = done;
    // The bar cannot show steps finer than a thousandth; moving it for every block of a large
    // file would cost a fifth of the download's time.
    if (done == totalBytes || done - ProgressBar1->value() >= totalBytes / 1000)
        ProgressBar1->setValue(done);
}

void Form1::onFinished(ProgramUpdate::Outcome outcome, const QString& detail) {
    refreshLabel();
    switch (outcome) {
        case ProgramUpdate::Outcome::Installed:
            QMessageBox::information(this, kDoneTitle, kDone);
            close();
            return;
        case ProgramUpdate::Outcome::RequestFailed:
            // A transfer error before anything was accepted shows nothing: the agent may simply
            // try again. The administrator still finds the reason in the log.
            return;
        case ProgramUpdate::Outcome::NotFound:
            warn(this, kNotFound);
            return;
        default:
            // The closing path already tells the agent about a cancel.
            if (closing_)
                return;
            warn(this, failureText(outcome, detail));
            return;
    }
}

void Form1::closeEvent(QCloseEvent* event) {
    if (closing_) {
        event->accept();
        return;
    }
    closing_ = true;
    const bool wasWriting = update_.running() && isRestart;
    update_.cancel();
    if (wasWriting)
        warn(this, failureText(ProgramUpdate::Outcome::Cancelled));
    if (isRestart)
        restartClient();
    event->accept();
}

void Form1::restartClient() {
    if (starter_ && !starter_->start(programFile_))
        warn(this, "无法启动客户端程序: " + programFile_);
}

}  // namespace upgrade
