// The test registrar (sim/sip's Kamailio) started at once, its start a test failure when it fails.
#pragma once

#include <gtest/gtest.h>

#include "sim/sip/SipRegistrar.h"

namespace q5sip::test {

using sipsim::TlsIdentity;

class Registrar : public sipsim::SipRegistrar {
  public:
    Registrar(std::filesystem::path folder, Users users, std::optional<TlsIdentity> tls = std::nullopt,
              Phones phones = {})
        : SipRegistrar(std::move(folder), std::move(users), std::move(tls)) {
        UsePhones(std::move(phones));
        Start();
    }
    void Start() {
        const std::string problem = SipRegistrar::Start();
        ASSERT_TRUE(problem.empty()) << problem;
    }
};

}  // namespace q5sip::test
