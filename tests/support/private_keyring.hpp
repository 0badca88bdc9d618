// A private D-Bus session bus for one test process, optionally with an unlocked
// gnome-keyring-daemon serving the Secret Service on it, so keyring tests never touch the
// desktop's own keyring. Both daemons are this object's children and end with it.
//
// libsecret and GDBus keep the session bus of the process once they have used it, so a process
// gets one PrivateKeyring, made before the first keyring call (ctest runs each test case in a
// process of its own).
#pragma once

#include <filesystem>
#include <string>

namespace ksv::test {

class PrivateKeyring {
public:
    // `withSecretService` false: a bus on which nobody provides the Secret Service.
    explicit PrivateKeyring(bool withSecretService = true);
    ~PrivateKeyring();
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;

    const std::string& busAddress() const { return address_; }

private:
    int busPid_ = 0;
    int keyringPid_ = 0;
    std::string address_;
};

}  // namespace ksv::test
