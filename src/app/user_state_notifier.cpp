/*
 * Keeps the signed-in profile that listeners of userStateProvider see. Each change copies the
 * current state, alters some fields and sets the copy back. At start-up the state is first filled
 * from the token repository, then corrected by a user refresh that runs on its own after the step
 * has returned.
 */
#include "app/user_state_notifier.hpp"

#include "app/app_providers.hpp"
#include "platform/http_error.hpp"

namespace ksv {

// Absent texts become empty and an unknown verification counts as false.
ProfileState ProfileState::fromTokenRepository(const TokenRepository& repository) {
    return ProfileState{repository.username().value_or(""), repository.email().value_or(""),
                        repository.isLoggedIn(), repository.emailVerified().value_or(false)};
}

std::string ProfileState::toString() const {
    return "ProfileState(username: " + username + ", email: " + email +
           ", isLoggedIn: " + (isLoggedIn ? "true" : "false") +
           ", isEmailVerified: " + (isEmailVerified ? "true" : "false") + ")";
}

ProfileState UserStateNotifier::build(Ref) { return ProfileState{}; }

// The sync repository provider is to be invalidated here and in markLoggedOut once it exists.
void UserStateNotifier::markLoggedIn(std::string username, std::string email) {
    // isEmailVerified is carried over from the state before; only setEmailVerified changes it
    // afterwards.
    ProfileState next = state();
    next.username = std::move(username);
    next.email = std::move(email);
    next.isLoggedIn = true;
    setState(std::move(next));
}

void UserStateNotifier::setEmailVerified(bool value) {
    ProfileState next = state();
    next.isEmailVerified = value;
    setState(std::move(next));
}

// The user name and e-mail stay in the state; only the flag tells that nobody is signed in.
void UserStateNotifier::markLoggedOut() {
    ProfileState next = state();
    next.isLoggedIn = false;
    setState(std::move(next));
}

const NotifierProvider<UserStateNotifier> userStateProvider("userStateProvider");

Task<void> refreshUserStateAtStartUp(ProviderContainer& container) {
    std::shared_ptr<TokenRepository> repository = co_await container.future(tokenRepositoryProvider);
    if (!repository) co_return;
    container.notifier(userStateProvider).setState(ProfileState::fromTokenRepository(*repository));
    if (!repository->isLoggedIn()) co_return;
    ProviderContainer* scope = &container;
    // The container and repository are passed as parameters, not captured: the lambda object is
    // gone after this statement, while parameters live in the coroutine's frame. The container is
    // held by a bare pointer, so it must outlive the task.
    spawn([](ProviderContainer* c, std::shared_ptr<TokenRepository> r) -> Task<void> {
        try {
            UserInfoModel user = co_await r->refreshUser();
            c->notifier(userStateProvider).setEmailVerified(user.emailVerified);
        } catch (const HttpError& e) {
            if (!e.isNetworkFailure()) c->notifier(userStateProvider).markLoggedOut();
        } catch (const std::exception&) {
            c->notifier(userStateProvider).markLoggedOut();
        }
    }(scope, repository), "refreshing the signed-in user");
    co_return;
}

}  // namespace ksv
