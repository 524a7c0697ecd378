#pragma once
// The PC's network adapters, as far as the login needs them.

#include <QString>

namespace q5 {

class INetworkAdapters {
  public:
    virtual ~INetworkAdapters() = default;
    // MAC of the first adapter that is up, not loopback and has an IPv4 address, as upper-case
    // hex pairs joined by "-" ("00-1A-2B-3C-4D-5E"); empty when there is none.
    virtual QString FirstAdapterMac() const = 0;
};

class SystemNetworkAdapters : public INetworkAdapters {
  public:
    QString FirstAdapterMac() const override;
};

class FixedNetworkAdapters : public INetworkAdapters {
  public:
    explicit FixedNetworkAdapters(QString mac) : mac_(std::move(mac)) {}
    QString FirstAdapterMac() const override { return mac_; }

  private:
    QString mac_;
};

}  // namespace q5
