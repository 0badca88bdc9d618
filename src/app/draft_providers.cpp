/*
 * Defines the two application-wide providers for the task and plan drafts.
 */
#include "app/draft_providers.hpp"

namespace ksv {

const NotifierProvider<TempTaskNotifier> tempTaskProvider("tempTaskProvider");
const NotifierProvider<TempPlanNotifier> tempPlanProvider("tempPlanProvider");

}  // namespace ksv
