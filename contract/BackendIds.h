// The hosted back-ends this system ships, as pbxtype.ini's hostedclsid names them.
#pragma once

#include "component/Guid.h"

namespace hostedapi {

// libq5sip.so, the SIP back-end on baresip.
inline constexpr const char* kSipBackendClsidText = "{6F0C2B1E-8A4D-4E57-9B3C-2D7E5A1F4C88}";
inline constexpr com::CLSID kSipBackendClsid = com::MakeGuid(kSipBackendClsidText);
inline constexpr const char* kSipBackendProgId = "Q5Sip.CTISrv.1";
// The agent's own sound devices for it, chosen in q5 and read by the back-end: this file in the
// agent's settings folder, section [sip], keys AudioDevice and RingDevice, over q5.ini's.
inline constexpr const char* kSipAudioChoiceFile = "audio.ini";

}  // namespace hostedapi
