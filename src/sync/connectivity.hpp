// The platform's network connectivity as lists of connection kinds (GIO's network monitor), and
// the hooks that move the sync connection with it: some network up sets the connection
// connected; no network first stores "sync_server_reachable" false, then sets it disconnected.
// These hooks start no pass; the program's wiring asks for one when the network comes back.
#pragma once

#include <string_view>
#include <vector>

#include "model/enum_info.hpp"
#include "platform/async_value.hpp"
#include "platform/provider.hpp"
#include "platform/task.hpp"

namespace ksv {

class PreferenceStore;
class SyncStateNotifier;

// `none` means that no network is available.
KSV_ENUM(ConnectivityKind, wifi, ethernet, mobile, vpn, other, none);

using ConnectivityList = std::vector<ConnectivityKind>;

inline constexpr std::string_view kSyncServerReachableKey = "sync_server_reachable";

// The current list at the first listener, then a list on every change the monitor reports.
extern const StreamProvider<ConnectivityList> connectivityProvider;

// What GIO's monitor tells: no network available gives [none], any network [other] (the monitor
// does not name the medium).
ConnectivityList connectivityFromMonitor(bool networkAvailable);

Task<void> handleConnectivityChange(SyncStateNotifier& state, PreferenceStore& preferences, ConnectivityList kinds);
// A provider value: a list is handled as above; loading or an error (which carry no list)
// change nothing.
Task<void> handleConnectivityValue(SyncStateNotifier& state, PreferenceStore& preferences,
                                   AsyncValue<ConnectivityList> value);

}  // namespace ksv
