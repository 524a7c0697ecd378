#pragma once
// Short sounds (the keypad's click).

#include <QPointer>
#include <QString>
#include <map>
#include <vector>

class QSoundEffect;

namespace q5 {

class ISound {
  public:
    virtual ~ISound() = default;
    // Plays a wave file below the program folder ("Bmp/beep.wav") without waiting; false when it
    // cannot be played or the name leaves the folder.
    virtual bool Play(const QString& fileName) = 0;
};

// Plays through Qt Multimedia on the desktop's sound server; silent where there is no output.
class DesktopSound : public ISound {
  public:
    bool Play(const QString& fileName) override;

  private:
    // One effect a file, loaded once: the keypad clicks it on every key.
    std::map<QString, QPointer<QSoundEffect>> effects_;
};

class RecordingSound : public ISound {
  public:
    bool Play(const QString& fileName) override {
        played.push_back(fileName);
        return true;
    }
    std::vector<QString> played;
};

}  // namespace q5
