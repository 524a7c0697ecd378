/*
 * Turns a callback into a dispatch object: a fired event arrives at Invoke, which looks up its
 * DISPID in the interface description, passes id, description and arguments to the handler, and
 * returns the handler's status.
 */
#include "component/EventSink.h"

#include "component/Unknown.h"

namespace com {

namespace {

class EventSink final : public Object<IDispatch> {
  public:
    EventSink(const InterfaceInfo* info, EventHandler handler) : info_(info), handler_(std::move(handler)) {}

    const InterfaceInfo* GetTypeInfo() override { return info_; }
    HRESULT GetIDsOfNames(std::string_view name, DISPID* id) override {
        if (!info_)
            return DISP_E_UNKNOWNNAME;
        return LookupDispId(*info_, name, id);
    }
    HRESULT Invoke(DISPID id, uint16_t flags, std::span<const Variant> args, Variant* result) override {
        // A call without the method flag is refused before the result is touched or the handler
        // runs.
        if (!(flags & DISPATCH_METHOD))
            return DISP_E_MEMBERNOTFOUND;
        // Cleared here because the handler has no way to return a value.
        if (result)
            *result = Variant();
        if (!handler_)
            return S_OK;
        return handler_(id, info_ ? info_->FindMember(id) : nullptr, args);
    }

  private:
    const InterfaceInfo* info_;
    EventHandler handler_;
};

}  // namespace

ComPtr<IDispatch> MakeEventSink(const InterfaceInfo* eventInterface, EventHandler handler) {
    return ComPtr<IDispatch>(MakeObject<EventSink>(eventInterface, std::move(handler)).Get());
}

}  // namespace com
