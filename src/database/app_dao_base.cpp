/*
 * Forwards each table getter of the data-access base to the database that the object was made
 * with; the bodies are here because the header only forward-declares AppDatabase, and calling its
 * members needs the full type.
 */
#include "database/app_dao_base.hpp"

#include "database/app_database.hpp"

namespace ksv {

// db_ comes from a reference and is never reseated. AppDatabase builds its data-access objects
// inside its own constructor, so the base constructor only stores the address; these getters are
// for use afterwards.
const PlanPackagesTable& AppDaoBase::planPackages() const { return db_->planPackages(); }
const PlanCategoriesTable& AppDaoBase::planCategories() const { return db_->planCategories(); }
const TaskProgressSituationsTable& AppDaoBase::taskProgressSituations() const { return db_->taskProgressSituations(); }
const PlanInfosTable& AppDaoBase::planInfos() const { return db_->planInfos(); }
const PlanStateInDaysTable& AppDaoBase::planStateInDays() const { return db_->planStateInDays(); }
const IndependentTasksTable& AppDaoBase::independentTasks() const { return db_->independentTasks(); }
const PotentialTasksTable& AppDaoBase::potentialTasks() const { return db_->potentialTasks(); }
const EventsInDayTable& AppDaoBase::eventsInDay() const { return db_->eventsInDay(); }
const GlobalOrdersTable& AppDaoBase::globalOrders() const { return db_->globalOrders(); }
const TaskProgressLogsTable& AppDaoBase::taskProgressLogs() const { return db_->taskProgressLogs(); }
const DevicesTable& AppDaoBase::devices() const { return db_->devices(); }
const ClippingCategoriesTable& AppDaoBase::clippingCategories() const { return db_->clippingCategories(); }
// The reference is passed on without a copy, so it must not be used after the table object it
// names is gone.
const ClippingItemsTable& AppDaoBase::clippingItems() const { return db_->clippingItems(); }

}  // namespace ksv
