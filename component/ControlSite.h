// Embedding a control: the site the host gives it and the control's side of activation.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "component/HostLoop.h"
#include "component/Unknown.h"

namespace com {

// Message box styles and answers with their Windows values.
inline constexpr uint32_t MB_OK = 0x0;
inline constexpr uint32_t MB_OKCANCEL = 0x1;
inline constexpr uint32_t MB_YESNO = 0x4;
inline constexpr uint32_t MB_ICONERROR = 0x10;
inline constexpr uint32_t MB_ICONQUESTION = 0x20;
inline constexpr uint32_t MB_ICONWARNING = 0x30;
inline constexpr uint32_t MB_ICONINFORMATION = 0x40;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Modal message boxes shown on the host's behalf (a test answers them without a screen).
class IMessageBoxService {
  public:
    // Called on the host thread; returns the button pressed (IDOK ...).
    virtual int ShowMessageBox(std::string_view text, std::string_view caption, uint32_t style) = 0;

  protected:
    ~IMessageBoxService() = default;
};

// What the host gives a control it embeds.
struct IOleClientSite : IUnknown {
    static constexpr IID kIid = MakeGuid("{6E2B3C1A-5F0D-4E58-9A47-2C8B1D3E7F60}");
    using Base = IUnknown;

    // The host's UI loop; it outlives the control's window. Never null.
    virtual IHostLoop* GetHostLoop() = 0;
    // nullptr when the host offers none (the control then uses its own dialogs or logs).
    virtual IMessageBoxService* GetMessageBoxService() = 0;
};

inline constexpr int32_t OLEIVERB_PRIMARY = 0;
inline constexpr int32_t OLEIVERB_PROPERTIES = -7;

// The control's side of embedding. All calls on the host thread.
struct IOleObject : IUnknown {
    static constexpr IID kIid = MakeGuid("{8A4F2E61-0C3B-4D7E-B5A9-6F1E2D3C4B50}");
    using Base = IUnknown;

    // The control keeps a reference; nullptr releases it.
    virtual HRESULT SetClientSite(IOleClientSite* site) = 0;
    virtual HRESULT GetClientSite(IOleClientSite** site) = 0;
    // The host activates the control: it creates its window on the site's loop and reads its
    // settings. E_UNEXPECTED without a site.
    virtual HRESULT CreateControlWindow() = 0;
    // Messages still queued are discarded, not delivered.
    virtual HRESULT DestroyControlWindow() = 0;
    // Destroys the window and releases the site; the host's last call before Release.
    virtual HRESULT Close() = 0;
    // OLEIVERB_PROPERTIES opens the property page; other verbs may give E_NOTIMPL.
    virtual HRESULT DoVerb(int32_t verb) = 0;
};

// The property pages a control lists, by class id.
struct ISpecifyPropertyPages : IUnknown {
    static constexpr IID kIid = MakeGuid("{B196B28B-BAB4-101A-B69C-00AA00341D07}");
    using Base = IUnknown;

    virtual HRESULT GetPages(std::vector<CLSID>* pages) = 0;
};

}  // namespace com
