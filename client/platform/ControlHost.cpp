/*
 * Runs a component-layer control inside a QObject and translates values both ways between QVariant
 * and com::Variant. Create activates the control, hands it a site, opens its window and then
 * connects its events; property access and calls go out by dispatch id, while events come in
 * through the sink to DeliverEvent. The shared state sits in Impl, where a null control means "not
 * created". Close takes all of it down again, and the destructor runs it too.
 */
#include "client/platform/ControlHost.h"

#include <QThread>
#include <QWidget>

#include "client/platform/MessageBoxes.h"
#include "client/platform/QtHostLoop.h"
#include "client/platform/Services.h"
#include "component/Activation.h"
#include "component/ClassInfo.h"
#include "component/ConnectionPoint.h"
#include "component/ControlSite.h"
#include "component/Dispatch.h"
#include "component/EventSink.h"
#include "component/HResult.h"

namespace q5 {

namespace {

// The caller picks the width by the type passed: a short holding 5 goes out as 16-bit, a plain int
// 5 as 32-bit. A type without a case goes out as text, so the double 2.5 becomes "2.5".
com::Variant ToVariant(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Bool:
            return com::Variant(v.toBool());
        case QMetaType::Short:
            return com::Variant(static_cast<int16_t>(v.value<short>()));
        case QMetaType::Int:
            return com::Variant(static_cast<int32_t>(v.toInt()));
        case QMetaType::UnknownType:
            return com::Variant();
        default:
            return com::Variant(v.toString().toStdString());
    }
}

// A type without a case gives an invalid QVariant, even when the call that produced it succeeded.
// By-reference text is copied here, which is why the event sink in Create has to write changes
// back itself.
QVariant FromVariant(const com::Variant& v) {
    switch (v.Type()) {
        case com::VT_I2:
            return QVariant::fromValue<short>(v.I2());
        case com::VT_I4:
            return QVariant(static_cast<int>(v.I4()));
        case com::VT_BOOL:
            return QVariant(v.Bool());
        case com::VT_BSTR:
        case com::VT_BSTR | com::VT_BYREF:
            return QVariant(QString::fromStdString(v.Bstr()));
        default:
            return {};
    }
}

// The unsigned cast keeps a negative failure code at eight digits: -1 reads 0xffffffff.
QString HResultText(com::HRESULT hr) {
    return QStringLiteral("0x%1").arg(static_cast<uint32_t>(hr), 8, 16, QLatin1Char('0'));
}

// Message boxes the control shows on the host's behalf go through the client's box service.
class SiteBoxes : public com::IMessageBoxService {
  public:
    int ShowMessageBox(std::string_view text, std::string_view caption, uint32_t style) override {
        MessageBoxRequest r;
        r.text = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        r.title = QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
        // The icon is in bits 4 to 7 of the style and the button set in bits 0 to 3, so 0x31
        // splits into icon 0x30 and buttons 0x01.
        switch (style & 0xF0) {
            case com::MB_ICONERROR:
                r.icon = MsgIcon::Error;
                break;
            case com::MB_ICONQUESTION:
                r.icon = MsgIcon::Question;
                break;
            case com::MB_ICONWARNING:
                r.icon = MsgIcon::Warning;
                break;
            case com::MB_ICONINFORMATION:
                r.icon = MsgIcon::Information;
                break;
            default:
                break;
        }
        // A button set other than OK/Cancel is shown with Ok alone.
        r.buttons = (style & 0x0F) == com::MB_OKCANCEL ? MsgButtons::OkCancel : MsgButtons::Ok;
        return services().boxes->Show(r) == MsgResult::Ok ? com::IDOK : com::IDCANCEL;
    }
};

// The loop is borrowed from Impl and must outlive the site; the box service lives inside the site
// and goes with it.
class ClientSite final : public com::Object<com::IOleClientSite> {
  public:
    explicit ClientSite(com::IHostLoop* loop) : loop_(loop) {}
    com::IHostLoop* GetHostLoop() override { return loop_; }
    com::IMessageBoxService* GetMessageBoxService() override { return &boxes_; }

  private:
    com::IHostLoop* loop_;
    SiteBoxes boxes_;
};

}  // namespace

struct ControlHost::Impl {
    // loop is declared before the references so that it is destroyed after them, the site's bare
    // pointer to it included.
    explicit Impl(QObject* context) : loop(context) {}
    QtHostLoop loop;
    com::ComPtr<ClientSite> site;
    com::ComPtr<com::IDispatch> control;
    com::ComPtr<com::IOleObject> ole;
    com::ComPtr<com::IDispatch> sink;
    com::EventConnection events;
};

ControlHost::ControlHost(QWidget* owner)
    : QObject(owner), impl_(std::make_unique<Impl>(this)), owner_(owner) {}

ControlHost::~ControlHost() {
    Close();
}

bool ControlHost::isCreated() const {
    return impl_->control != nullptr;
}

bool ControlHost::Create(const QString& classId, const QString& progId) {
    // A repeated call keeps the running control and ignores the new ids.
    if (isCreated())
        return true;
    error_.clear();
    // Preset so that a class id that does not parse counts as a failure and still gets its try by
    // ProgID.
    com::HRESULT hr = com::REGDB_E_CLASSNOTREG;
    if (auto clsid = com::ParseGuid(classId.toStdString()))
        hr = com::CoCreateInstance(*clsid, &impl_->control);
    if (com::FAILED(hr) && !progId.isEmpty()) {
        com::CLSID byName{};
        // An unknown ProgID leaves hr from the class id attempt, so the error text reports that
        // one.
        if (com::SUCCEEDED(com::CLSIDFromProgID(progId.toStdString(), &byName)))
            hr = com::CoCreateInstance(byName, &impl_->control);
    }
    if (com::FAILED(hr)) {
        error_ = QStringLiteral("control %1 cannot be created (%2): %3")
                     .arg(classId, HResultText(hr), QString::fromStdString(com::LastActivationError()));
        impl_->control = nullptr;
        return false;
    }
    impl_->site = com::MakeObject<ClientSite>(&impl_->loop);
    if (com::SUCCEEDED(com::QueryInterface(impl_->control.Get(), &impl_->ole))) {
        // The site goes in before the window is created, so the control can already reach the loop
        // and the boxes while it builds its window.
        impl_->ole->SetClientSite(impl_->site.Get());
        // From here on a failure only fills error_: the control stays and Create returns true.
        hr = impl_->ole->CreateControlWindow();
        if (com::FAILED(hr))
            error_ = QStringLiteral("control window not created (%1)").arg(HResultText(hr));
    }
    if (const com::InterfaceInfo* source = com::DefaultSourceOf(impl_->control.Get())) {
        // The sink captures this host, so the events must be disconnected before the host is gone.
        impl_->sink = com::MakeEventSink(
            source, [this](com::DISPID id, const com::MemberInfo*, std::span<const com::Variant> args) {
                QVariantList list;
                for (const com::Variant& a : args)
                    list << FromVariant(a);
                // The variants in args are only good during this call, so text can go back only
                // when the handler runs right here. From another thread a copy of the list is
                // queued; with this host as context, Qt drops it if the host is destroyed first.
                if (QThread::currentThread() == thread()) {
                    DeliverEvent(id, list);
                    // A handler may change a text passed by reference; it goes back to the control.
                    for (size_t i = 0; i < args.size(); ++i)
                        if (std::string* target = args[i].BstrRef())
                            *target = list.value(int(i)).toString().toStdString();
                } else {
                    QMetaObject::invokeMethod(
                        this, [this, id, list]() mutable { DeliverEvent(id, list); }, Qt::QueuedConnection);
                }
                return com::S_OK;
            });
        hr = impl_->events.Connect(impl_->control.Get(), source->iid, impl_->sink.Get());
        if (com::FAILED(hr))
            error_ = QStringLiteral("events of the control not connected (%1)").arg(HResultText(hr));
    }
    return true;
}

void ControlHost::DeliverEvent(int dispid, QVariantList& args) {
    if (handler_)
        handler_(dispid, args);
    // Listeners see the arguments as the handler left them.
    emit controlEvent(dispid, args);
}

bool ControlHost::PutProperty(int dispid, const QVariant& value) {
    if (!isCreated())
        return false;
    return com::SUCCEEDED(com::PutProperty(impl_->control.Get(), dispid, ToVariant(value)));
}

QVariant ControlHost::GetProperty(int dispid, bool* ok) {
    com::Variant v;
    // ok tells a failed read from a property whose value converts to an invalid QVariant.
    const bool done = isCreated() && com::SUCCEEDED(com::GetProperty(impl_->control.Get(), dispid, &v));
    if (ok)
        *ok = done;
    return done ? FromVariant(v) : QVariant();
}

QVariant ControlHost::Call(int dispid, const QVariantList& args, bool* ok) {
    if (!isCreated()) {
        if (ok)
            *ok = false;
        return {};
    }
    // The control works on converted copies, so only the result comes back to the caller.
    std::vector<com::Variant> converted;
    for (const QVariant& a : args)
        converted.push_back(ToVariant(a));
    com::Variant result;
    const com::HRESULT hr = impl_->control->Invoke(dispid, com::DISPATCH_METHOD, converted, &result);
    if (ok)
        *ok = com::SUCCEEDED(hr);
    return com::SUCCEEDED(hr) ? FromVariant(result) : QVariant();
}

void ControlHost::Close() {
    // Events go first, so that closing the control no longer reaches the handler. The control is
    // closed while its site still exists, and the loop is shut last, which also stops tasks
    // already queued. The destructor repeats all this after an explicit Close, so each step has to
    // bear a second run.
    impl_->events.Disconnect();
    if (impl_->ole) {
        impl_->ole->Close();
        impl_->ole = nullptr;
    }
    impl_->control = nullptr;
    impl_->sink = nullptr;
    impl_->site = nullptr;
    impl_->loop.Shutdown();
}

}  // namespace q5
