#include "client/platform/Sound.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

#include "client/platform/ProgramFolder.h"

namespace q5 {

bool DesktopSound::Play(const QString& fileName) {
    const QString path = ProgramFolder() + fileName;
    if (!IsBelowProgramFolder(fileName) || !QFileInfo::exists(path))
        return false;
    QPointer<QSoundEffect>& effect = effects_[path];
    if (!effect) {
        // The application owns the effects: they go before the audio back-end does.
        effect = new QSoundEffect(QCoreApplication::instance());
        effect->setSource(QUrl::fromLocalFile(path));
    }
    // Queued until the sound is loaded; with no sound output it stays silent.
    effect->play();
    return true;
}

}  // namespace q5
