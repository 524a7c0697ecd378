#pragma once
// 文件 → 音频设备 with the SIP back-end: the headset (talk) and ring devices of the agent's phone,
// chosen from the ALSA devices found (or typed), kept in the agent's audio.ini for the back-end.
// The headset applies from the next call, the ring device from the next sign-in.

#include <QComboBox>
#include <QDialog>
#include <QPushButton>

namespace q5::workspace {

struct AudioChoice {
    QString headset = QStringLiteral("default");
    QString ring;  // empty: the headset rings
};

// The choice in force: the agent's audio.ini over q5.ini [sip], each key on its own.
AudioChoice ReadAudioChoice();
// Into the agent's audio.ini; false with `problem` when it cannot be written.
bool SaveAudioChoice(const AudioChoice& choice, QString* problem);

class AudioDeviceDialog : public QDialog {
    Q_OBJECT
  public:
    explicit AudioDeviceDialog(QWidget* parent = nullptr);

    QComboBox* Combo1;  // headset
    QComboBox* Combo2;  // ring
    QPushButton* Command1;
    QPushButton* Command2;

  private:
    // A labelled, editable box of devices at `top`.
    QComboBox* DeviceBox(const QString& label, int top);
    void Save();
};

}  // namespace q5::workspace
