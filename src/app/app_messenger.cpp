#include "app/app_messenger.hpp"

namespace ksv {

AppMessengerKey appMessengerKey;

}  // namespace ksv
