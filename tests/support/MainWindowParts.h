#pragma once
// The loaded main window's parts by their form names (their object names), as the desktop tests
// and the agent's screen reader find them, and the agent's own ways of typing and clicking on them.
// A fixture that runs a main window takes them in beside its test class.

#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QTimer>

#include "ClientTestSupport.h"
#include "client/platform/PictureButton.h"
#include "client/workspace/TabbedBrowser.h"
#include "client/workspace/WorkspaceWidgets.h"

namespace q5::test {

class MainWindowParts {
  public:
    template <class T = QWidget>
    T& Part(const char* name) const {
        return FormPart<T>(Form(), QString::fromLatin1(name));
    }
    q5::PictureButton& Button(const char* name) const { return Part<q5::PictureButton>(name); }
    QLabel& StatusLine() const { return Part<QLabel>("Label1"); }
    QLineEdit& NumberBox() const { return Part<QLineEdit>("txtTel"); }
    q5::StatusPanels& StatusBar() const { return Part<q5::StatusPanels>("StatusBar1"); }
    QString PanelText(q5::StatusPanels::Panel panel) const { return StatusBar().panelText(panel); }
    q5::TabbedBrowser& Browser() const { return Part<q5::TabbedBrowser>("TABWeb1"); }
    QTimer& Timer() const { return Part<QTimer>("Timer1"); }
    q5::DialKeypad& Keypad() const { return Part<q5::DialKeypad>("Frame1"); }
    // Notice box 1 (tasks), 2 (missed calls) or 3 (messages).
    q5::NoticeBox& Notice(int box) const;

    // Types a number into the number box as the agent does: over whatever it held (empty: cleared).
    void TypeNumber(const QString& number) const;
    // Clicks a label (a notice, a status panel) where the agent would: in its middle.
    static void ClickOn(QWidget& w);
    // The text written on the picture a button shows now.
    static QString PictureText(const q5::PictureButton& button);

  private:
    // The loaded main window (frmMain::instance()).
    const QObject& Form() const;
};

}  // namespace q5::test
