/*
 * Defines the two process-wide keys, which start without host, text or listener.
 */
#include "app/app_messenger.hpp"

namespace ksv {

AppMessengerKey appMessengerKey;
AppNoticeKey appNoticeKey;

}  // namespace ksv
