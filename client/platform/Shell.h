#pragma once
// Starting programs of the program folder and opening addresses in the desktop's browser.

#include <QString>
#include <QUrl>
#include <vector>

namespace q5 {

class IShell {
  public:
    virtual ~IShell() = default;
    // Starts ProgramFolder() + fileName detached, without arguments. fileName is a plain file name.
    virtual bool StartProgram(const QString& fileName) = 0;
    // Opens an http(s) address in the desktop's default browser.
    virtual bool OpenUrl(const QString& url) = 0;
    // Hands a page's link of a scheme the browser leaves to the desktop (mailto:, tel: ...) to the
    // desktop's opener.
    virtual bool OpenOutside(const QUrl& url) = 0;
};

class QtShell : public IShell {
  public:
    bool StartProgram(const QString& fileName) override;
    bool OpenUrl(const QString& url) override;
    bool OpenOutside(const QUrl& url) override;
};

// Records the requests instead of acting on the desktop.
class RecordingShell : public IShell {
  public:
    bool StartProgram(const QString& fileName) override;
    bool OpenUrl(const QString& url) override;
    bool OpenOutside(const QUrl& url) override;
    std::vector<QString> started;
    std::vector<QString> opened;
    std::vector<QString> openedOutside;
    bool result = true;
};

}  // namespace q5
