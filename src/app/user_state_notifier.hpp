// The state behind userStateProvider: starts signed out and empty; start-up replaces it with the
// token repository's, the account screens move it between signed in and out.
#pragma once

#include "app/profile_state.hpp"
#include "platform/provider.hpp"

namespace ksv {

class ProviderContainer;

class UserStateNotifier : public Notifier<ProfileState> {
public:
    ProfileState build(Ref ref) override;
    void markLoggedIn(std::string username, std::string email);
    void setEmailVerified(bool value);
    void markLoggedOut();
};

extern const NotifierProvider<UserStateNotifier> userStateProvider;

// The start-up step: the state from the token repository (when there is one), then, while
// signed in, the user refreshed without waiting for it. A network failure leaves the state; any
// other failure marks it signed out.
Task<void> refreshUserStateAtStartUp(ProviderContainer& container);

}  // namespace ksv
