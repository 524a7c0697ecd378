/*
 * Finds the MAC in two steps: one pass over the system's list gathers hardware addresses and IPv4
 * use by adapter name, then the names are tried in the order they first appeared.
 */
#include "client/platform/NetworkAdapters.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <QStringList>
#include <map>
#include <string>
#include <vector>

namespace q5 {

QString SystemNetworkAdapters::FirstAdapterMac() const {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return {};
    // getifaddrs lists the link-layer entry and the IPv4 entry of one adapter separately.
    std::vector<std::string> order;
    std::map<std::string, QString> macs;
    std::map<std::string, bool> usable;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || !a->ifa_name)
            continue;
        const std::string name = a->ifa_name;
        if (!macs.count(name) && !usable.count(name))
            order.push_back(name);
        const bool up = (a->ifa_flags & IFF_UP) && !(a->ifa_flags & IFF_LOOPBACK);
        if (a->ifa_addr->sa_family == AF_PACKET) {
            const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
            // Hardware addresses of another length are passed over, so such an adapter is never
            // chosen.
            if (ll->sll_halen == 6) {
                QStringList pairs;
                for (int i = 0; i < 6; ++i)
                    pairs << QStringLiteral("%1").arg(ll->sll_addr[i], 2, 16, QLatin1Char('0')).toUpper();
                macs[name] = pairs.join(QLatin1Char('-'));
            }
        } else if (a->ifa_addr->sa_family == AF_INET && up) {
            usable[name] = true;
        }
    }
    freeifaddrs(list);
    // Walks order and not a map, which would sort by name: if wlan0 is listed before eth0 and both
    // qualify, wlan0 wins.
    for (const std::string& name : order)
        if (usable.count(name) && macs.count(name))
            return macs[name];
    return {};
}

}  // namespace q5
