#pragma once
// Hosts an ActiveX-style control of the component layer on a Qt window: creates it by class id
// (ProgID as fallback), gives it a client site whose host loop is the Qt event loop, creates its
// window, and calls it by dispatch id. Events of the control arrive on the UI thread.

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>

class QWidget;

namespace q5 {

class ControlHost : public QObject {
    Q_OBJECT
  public:
    // Handler of one event: dispatch id and arguments in natural order. A by-reference argument
    // arrives as a QString; a change the handler makes to it goes back to the control.
    using EventHandler = std::function<void(int dispid, QVariantList& args)>;

    explicit ControlHost(QWidget* owner);
    ~ControlHost() override;

    // Creates the control and its window. False with errorText() when it cannot be created.
    bool Create(const QString& classId, const QString& progId);
    bool isCreated() const;
    QString errorText() const { return error_; }

    // Values cross as QVariant: QString <-> text, int <-> 32-bit, short <-> 16-bit, bool <-> BOOL.
    bool PutProperty(int dispid, const QVariant& value);
    QVariant GetProperty(int dispid, bool* ok = nullptr);
    QVariant Call(int dispid, const QVariantList& args = {}, bool* ok = nullptr);

    void SetEventHandler(EventHandler handler) { handler_ = std::move(handler); }

    // Releases the control (before the owner window goes away).
    void Close();

  signals:
    // Emitted after the handler for every event of the control.
    void controlEvent(int dispid, const QVariantList& args);

  private:
    friend class ControlEventSink;
    void DeliverEvent(int dispid, QVariantList& args);

    struct Impl;
    std::unique_ptr<Impl> impl_;
    QWidget* owner_;
    QString error_;
    EventHandler handler_;
};

}  // namespace q5
