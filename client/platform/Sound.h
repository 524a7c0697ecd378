#pragma once
// Short sounds (the keypad's click).

#include <QString>
#include <vector>

namespace q5 {

class ISound {
  public:
    virtual ~ISound() = default;
    // Plays a wave file below the program folder ("Bmp/beep.wav") without waiting; false when it
    // cannot be played or the name leaves the folder.
    virtual bool Play(const QString& fileName) = 0;
};

// Plays through aplay when the desktop has it, else the desktop's beep.
class DesktopSound : public ISound {
  public:
    bool Play(const QString& fileName) override;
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
