#include "client/workspace/AudioDeviceDialog.h"

#include <QLabel>

#include "base/platform/FileLayout.h"
#include "base/settings/IniFile.h"
#include "client/platform/AudioDevices.h"
#include "client/platform/MessageBoxes.h"
#include "client/platform/NormalWindowState.h"
#include "client/platform/PlainText.h"
#include "client/platform/ProgramFolder.h"
#include "client/platform/Services.h"
#include "contract/BackendIds.h"

namespace q5::workspace {

namespace {

// A key of section [sip] in settings file `name`, read through its layers.
QString SipKey(const char* name, const char* key) {
    const q5::base::SettingsFile file = q5::base::SettingsFile::Read(LocalPaths(SettingsLayers(name)));
    return QString::fromStdString(file.Value("sip", key).value_or("")).trimmed();
}

// A device's entry: its name, and ALSA's words for it.
void Fill(QComboBox* box, const std::vector<AudioDevice>& devices, bool playback, const QString& current) {
    for (const AudioDevice& d : devices) {
        if (playback ? d.playback : (d.playback && d.capture))
            box->addItem(
                d.description.isEmpty() ? d.name : d.name + QStringLiteral("  (") + d.description + ')',
                d.name);
    }
    const int at = box->findData(current);
    if (at >= 0) {
        box->setCurrentIndex(at);
    } else if (!current.isEmpty()) {
        box->insertItem(0, current, current);  // typed earlier, or not plugged in now
        box->setCurrentIndex(0);
    }
}

QString Chosen(const QComboBox* box) {
    const QString typed = box->currentText().trimmed();
    const int at = box->findText(typed);
    return at >= 0 ? box->itemData(at).toString() : typed.section(QLatin1Char(' '), 0, 0);
}

}  // namespace

AudioChoice ReadAudioChoice() {
    AudioChoice choice;
    for (const char* file : {"q5.ini", hostedapi::kSipAudioChoiceFile}) {
        if (const QString headset = SipKey(file, "AudioDevice"); !headset.isEmpty())
            choice.headset = headset;
        if (const QString ring = SipKey(file, "RingDevice"); !ring.isEmpty())
            choice.ring = ring;
    }
    return choice;
}

bool SaveAudioChoice(const AudioChoice& choice, QString* problem) {
    const std::string path = SettingsFileToWrite(hostedapi::kSipAudioChoiceFile).toStdString();
    const mode_t mode = base::NewFileMode(base::AgentFilesPrivacy());
    if (q5::base::WriteProfileString(path, "sip", "AudioDevice", choice.headset.toStdString(), mode) &&
        q5::base::WriteProfileString(path, "sip", "RingDevice", choice.ring.toStdString(), mode))
        return true;
    *problem = QString::fromStdString(path);
    return false;
}

AudioDeviceDialog::AudioDeviceDialog(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    KeepInNormalState(this);
    setObjectName(QStringLiteral("frmAudio"));
    setWindowTitle(QStringLiteral("音频设备设置"));
    setFixedSize(460, 200);
    const AudioChoice current = ReadAudioChoice();
    const std::vector<AudioDevice> devices = AlsaDevices();
    Combo1 = DeviceBox(QStringLiteral("通话设备(耳机):"), 20);
    Fill(Combo1, devices, false, current.headset);
    Combo2 = DeviceBox(QStringLiteral("振铃设备:"), 65);
    Combo2->addItem(QStringLiteral("与通话设备相同"), QString());
    Fill(Combo2, devices, true, current.ring);
    auto* note = new PlainLabel(QStringLiteral("通话设备下一次来电起生效，振铃设备下次登录起生效"), this);
    note->setGeometry(20, 105, 420, 24);
    Command1 = new QPushButton(QStringLiteral("保  存"), this);
    Command1->setGeometry(120, 150, 90, 30);
    Command1->setDefault(true);
    Command2 = new QPushButton(QStringLiteral("取 消"), this);
    Command2->setGeometry(250, 150, 90, 30);
    Command2->setAutoDefault(false);
    connect(Command1, &QPushButton::clicked, this, &AudioDeviceDialog::Save);
    connect(Command2, &QPushButton::clicked, this, &QDialog::reject);
}

QComboBox* AudioDeviceDialog::DeviceBox(const QString& label, int top) {
    auto* caption = new PlainLabel(label, this);
    caption->setGeometry(20, top, 110, 26);
    auto* box = new QComboBox(this);
    box->setEditable(true);  // a device not plugged in now can be named too
    box->setGeometry(130, top, 310, 26);
    box->setAccessibleName(label);
    caption->setBuddy(box);
    return box;
}

void AudioDeviceDialog::Save() {
    AudioChoice choice{Chosen(Combo1), Chosen(Combo2)};
    if (choice.headset.isEmpty())
        choice.headset = QStringLiteral("default");
    QString problem;
    if (!SaveAudioChoice(choice, &problem)) {
        services().boxes->Show({QStringLiteral("音频设备设置不能保存：") + problem,
                                QStringLiteral("音频设备设置"), MsgIcon::Error});
        return;
    }
    accept();
}

}  // namespace q5::workspace
